/*
 * Pending_Video_Reset replaces the record with an empty one, dropping every recorded step.
 */
#include "device/control/Pending_Video.h"

PendingVideoStandIn Pending_Video;

void Pending_Video_Reset() {
    Pending_Video = PendingVideoStandIn{};
}

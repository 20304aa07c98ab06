/*
 * Defines the shared call record; reset swaps in a default-built one.
 */
#include "device/video/Pending_Picture.h"

PendingPictureStandIn Pending_Picture;

void Pending_Picture_Reset() { Pending_Picture = PendingPictureStandIn{}; }

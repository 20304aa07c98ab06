#pragma once
// The record of calls that tests read. Every function that once stood in
// here is real now; the record stays empty unless a test's hook writes into
// it, and `observer`, when set, sees each entry as it is written.

#include <functional>
#include <string>

#include "device/video/StandInRecord.h"

struct PendingPictureStandIn {
    StandInRecord calls{Stand_In_Record_Limit};
    std::function<void(const std::string&)> observer;
};
extern PendingPictureStandIn Pending_Picture;

// Back to the start state.
void Pending_Picture_Reset();

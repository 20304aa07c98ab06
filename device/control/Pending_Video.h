#pragma once
// The record of the poll loop's steps that tests read; the tests' board
// hooks write into it.

#include "device/video/StandInRecord.h"

struct PendingVideoStandIn {
    StandInRecord calls{Stand_In_Record_Limit};
};
extern PendingVideoStandIn Pending_Video;

// Back to the start state.
void Pending_Video_Reset();

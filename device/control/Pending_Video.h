#pragma once
// The record of the poll loop's steps that tests read; the tests' board
// hooks write into it.

#include <string>
#include <vector>

struct PendingVideoStandIn {
    std::vector<std::string> calls;
};
extern PendingVideoStandIn Pending_Video;

// Back to the start state.
void Pending_Video_Reset();

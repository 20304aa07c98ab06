#pragma once
// Stand-ins for the window calculations whose unit is not in the tree yet.
// Each keeps the real name and signature, so its callers stay as they are
// when the real function replaces it, and does nothing but record its call.
//
// Tests read the order of calls from Pending_Video.

#include <string>
#include <vector>

// ---- windows
void calc_input_window_init(int ch);
void calc_display_window_p2();

// The calls the stand-ins saw ("calc_input_window_init(0)", ...), in order.
struct PendingVideoStandIn {
    std::vector<std::string> calls;
};
extern PendingVideoStandIn Pending_Video;

// Back to the start state.
void Pending_Video_Reset();

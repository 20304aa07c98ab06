#include "device/control/Pending_Video.h"

#include "device/video/Pending_Picture.h"

PendingVideoStandIn Pending_Video;

namespace {

void record(const char* name, int argument) {
    Pending_Video.calls.push_back(Stand_In_Call(name, {argument}));
}

}  // namespace

void calc_input_window_init(int ch) { record("calc_input_window_init", ch); }

void calc_display_window_p2() { record("calc_display_window_p2", 0); }

void Pending_Video_Reset() {
    Pending_Video = PendingVideoStandIn{};
}

#include "device/video/Build_Picture.h"

#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

namespace {

constexpr int kInterruptClear = 0x177404;
constexpr int kInterruptStatus = 0x177C04;
constexpr int kOutputVsync = 0x04;
constexpr int kFramePolls = 150;
constexpr int kFramePollUs = 100;

}  // namespace

void wait1_povs() {
    write_ZORV(kInterruptClear, 0xF4, 0);
    for (int i = 0; i < kFramePolls; ++i) {
        if ((read_ZORV(kInterruptStatus, 0) & kOutputVsync) != 0) return;
        board::SleepUs(kFramePollUs);
    }
}

void wait1_pivs(int ch) {
    if (ch != 0 && ch != 1) return;
    const int mask = 0xF0 | (1 << ch);
    write_ZORV(kInterruptClear, mask, 0);
    for (int i = 0; i < kFramePolls; ++i) {
        if ((read_ZORV(kInterruptStatus, 0) & mask) == mask) return;
        board::SleepUs(kFramePollUs);
    }
}

/*
 * Bounded polling of chip state. wait1_povs and wait1_pivs write kInterruptFlagControl, then poll
 * kInterruptFlags up to 150 times 100 us apart (about 15 ms), returning as soon as their bits are
 * set. wait_chip_status polls any register once per millisecond against the platform clock.
 */
#include "device/video/Chip_Wait.h"

#include <cstdint>

#include "device/video/RegisterMap.h"
#include "device/video/ZORxioctl.h"
#include "platform/Clock.h"
#include "platform/board/Board.h"

namespace {

constexpr int kOutputVsync = 0x04;
constexpr int kFramePolls = 150;
constexpr int kFramePollUs = 100;
constexpr int kStatusPollUs = 1000;

}  // namespace

void wait1_povs() {
    write_ZORV(kInterruptFlagControl, 0xF4, 0);
    for (int i = 0; i < kFramePolls; ++i) {
        if ((read_ZORV(kInterruptFlags, 0) & kOutputVsync) != 0) return;
        board::SleepUs(kFramePollUs);
    }
}

void wait1_pivs(int ch) {
    if (ch != 0 && ch != 1) return;
    // Channel 0 needs bit 0x01 and channel 1 bit 0x02, each together with all of 0xF0.
    const int mask = 0xF0 | (1 << ch);
    write_ZORV(kInterruptFlagControl, mask, 0);
    for (int i = 0; i < kFramePolls; ++i) {
        if ((read_ZORV(kInterruptFlags, 0) & mask) == mask) return;
        board::SleepUs(kFramePollUs);
    }
}

int wait_chip_status(int address, int channel, int mask, int expected, int boundMs) {
    const std::uint64_t start = platform::CurrentClock().NowUs();
    // The register is tested before the time, so a bound of zero or less still checks once and
    // then returns 0.
    const std::uint64_t bound = boundMs > 0 ? static_cast<std::uint64_t>(boundMs) * 1000 : 0;
    for (;;) {
        if ((read_ZORV(address, channel) & mask) == expected) return 1;
        if (platform::CurrentClock().NowUs() - start >= bound) return 0;
        board::SleepUs(kStatusPollUs);
    }
}

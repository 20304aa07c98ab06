/*
 * Checks that a VirtualClock installed through ScopedClock makes sleeps advance its time at once
 * and report each new time to its advance hook, that the previous clock returns when the scope
 * ends, and that SystemClock sleeps at least as long as asked.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(VirtualClock, SleepsAdvanceTimeAndScopedInstallRestores) {
    platform::Clock* before = &platform::CurrentClock();
    {
        platform::VirtualClock virt;
        platform::ScopedClock scope(virt);
        const auto start = platform::NowMs();
        platform::SleepMs(100000);  // a 100 s time-out passes at once
        EXPECT_EQ(platform::NowMs() - start, 100000u);
        std::uint64_t seen = 0;
        virt.SetOnAdvance([&](std::uint64_t now) { seen = now; });
        platform::SleepUs(100);
        EXPECT_EQ(seen, virt.NowUs());
    }
    EXPECT_EQ(&platform::CurrentClock(), before);
}

TEST(SystemClock, SleepWaitsAtLeastTheTimeAsked) {
    platform::SystemClock sys;
    const auto start = sys.NowUs();
    sys.SleepUs(2000);
    EXPECT_GE(sys.NowUs() - start, 2000u);
}

}  // namespace

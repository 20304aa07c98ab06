// A long run of the poll loop on the virtual clock: frames arriving every
// 40 ms, timer ticks, input changes. Everything the program and the
// simulated board record stays within its bound and keeps the newest
// entries.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "device/control/MAIN.h"
#include "tests/device/control/CommandFixture.h"

namespace {

class FlatMemoryTest : public CommandFixture {};

TEST_F(FlatMemoryTest, ALongRunKeepsEveryRecordWithinItsBound) {
    constexpr std::size_t kLogLimit = 300;
    sim->SetLogLimit(kLogLimit);
    clock.SetOnAdvance([this](std::uint64_t) { sim->AdvanceTimer(); });

    // A query, a scaling change (a rebuild) and a port choice that
    // re-identifies layer 0, in turn.
    const std::string frames[3] = {Frame(0x69, 0x23, 1, 2, 3), Frame(0x6C, 0x02, 3),
                                   Frame(0x6B, 0x02, 1)};
    const char* inputs[2] = {"720p50", "1080p60"};
    constexpr int kPasses = 500;  // 20 s of frames every 40 ms, and the ticks between them
    for (int pass = 0; pass < kPasses; ++pass) {
        if (pass % 100 == 0) {
            ASSERT_TRUE(sim->SetInput(pass / 100 % 2, inputs[pass / 200 % 2]));
        }
        Type(frames[pass % 3] + "\r\n");
        ASSERT_EQ(Main_Loop_Pass(), 0);
        clock.AdvanceMs(40);
        TakeOutput();
    }
    const std::uint64_t lastPassUs = clock.NowUs();
    Type(frames[0] + "\r\n");
    ASSERT_EQ(Main_Loop_Pass(), 0);
    clock.SetOnAdvance(nullptr);

    EXPECT_EQ(sim->ChipLog().size(), kLogLimit);
    EXPECT_LE(sim->NodeLog().size(), kLogLimit);
    EXPECT_LE(sim->Commands().size(), kLogLimit);
    // The newest entries are the ones kept.
    EXPECT_GT(sim->ChipLog().front().timeUs, lastPassUs - 2'000'000);
}

TEST_F(FlatMemoryTest, ABoardWithoutLogsRecordsNothing) {
    sim->SetLogLimit(0);
    Type(Frame(0x6C, 0x02, 3) + "\r\n");
    Time_Up = 1;
    ASSERT_EQ(Main_Loop_Pass(), 0);
    EXPECT_TRUE(sim->ChipLog().empty());
    EXPECT_TRUE(sim->NodeLog().empty());
}

}  // namespace

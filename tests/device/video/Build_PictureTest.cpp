#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SimulatedBoardFixture.h"
#include "device/video/Build_Picture.h"

namespace {

constexpr std::uint32_t kClear = 0x177404;
constexpr std::uint32_t kStatus = 0x177C04;

class FrameWaits : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        sim_->SetPeriodicBits(kStatus, 0x07, 0);  // no frame syncs unless a case scripts them
    }

    int StatusReads() const {
        int reads = 0;
        for (const auto& access : sim_->ChipLog()) reads += !access.write && access.Address() == kStatus ? 1 : 0;
        return reads;
    }

    std::vector<std::uint32_t> ClearWrites() const {
        std::vector<std::uint32_t> values;
        for (const auto& access : sim_->ChipWrites()) {
            if (access.Address() == kClear) values.push_back(access.value);
        }
        return values;
    }
};

TEST_F(FrameWaits, EndAtTheStatusBitOrAtTheBound) {
    struct Case {
        const char* name;
        int channel;  // -1: output sync wait
        std::vector<std::uint32_t> status;
        std::uint32_t clear;
        int reads;
    };
    const Case cases[] = {
        {"output sync at once", -1, {0x04}, 0xF4, 1},
        {"output sync on the fourth poll", -1, {0, 0x03, 0xF0, 0x04}, 0xF4, 4},
        {"output sync never", -1, {}, 0xF4, 150},
        {"input sync ch 0 needs every bit of its mask", 0, {0x01, 0xF0, 0xF1}, 0xF1, 3},
        {"input sync ch 1", 1, {0xF2}, 0xF2, 1},
        {"input sync of the other channel is not enough", 1, {0xF1, 0xF1}, 0xF2, 150},
    };
    for (const auto& c : cases) {
        sim_->ClearLogs();
        sim_->ScriptReads(kStatus, c.status);
        const std::uint64_t start = clock_.NowUs();
        if (c.channel < 0) {
            wait1_povs();
        } else {
            wait1_pivs(c.channel);
        }
        EXPECT_EQ(StatusReads(), c.reads) << c.name;
        EXPECT_EQ(clock_.NowUs() - start, std::uint64_t(c.reads == 150 ? 150 : c.reads - 1) * 100) << c.name;
        EXPECT_EQ(ClearWrites(), std::vector<std::uint32_t>{c.clear}) << c.name;
        sim_->ScriptReads(kStatus, {});
    }
}

TEST_F(FrameWaits, StaleSyncIsClearedBeforeWaiting) {
    sim_->SetRegister(kStatus, 0x04);
    wait1_povs();
    EXPECT_EQ(StatusReads(), 150);
}

TEST_F(FrameWaits, SimulatedFrameSyncEndsTheWait) {
    sim_->SetPeriodicBits(kStatus, 0x07, 5000);
    const std::uint64_t start = clock_.NowUs();
    wait1_povs();
    EXPECT_EQ(clock_.NowUs() - start, 5000u);
    EXPECT_EQ(StatusReads(), 51);
}

TEST_F(FrameWaits, ChannelOutsideZeroAndOneWaitsForNothing) {
    wait1_pivs(2);
    wait1_pivs(-1);
    EXPECT_TRUE(sim_->ChipLog().empty());
}

TEST_F(FrameWaits, WaitsGoThroughChannelZeroBanks) {
    write_ZORV(0x071201, 0, 1);  // leave channel 1's copy of bank 7 selected
    sim_->ClearLogs();
    sim_->ScriptReads(kStatus, {0x04});
    wait1_povs();
    const auto& log = sim_->ChipLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].IsBankSelect());
    EXPECT_EQ(log[0].value, 0x17u);
}

}  // namespace

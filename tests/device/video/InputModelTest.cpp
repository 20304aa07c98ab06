// The simulated board's input signals: what the chip's measurement reads for
// them, and the input-change flags a change raises.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SimulatedBoardFixture.h"
#include "device/video/ZORxioctl.h"

namespace {

using board::SimulatedBoard;

constexpr std::uint32_t kFlags = 0x177C04;

TEST(InputModelOptions, EachChannelTakesItsNamedInput) {
    const struct {
        const char* inputs;
        int hCount0, hCount1;  // 0: no signal
    } cases[] = {
        {"1080p60,none", 2843, 0}, {"none,720p50", 0, 5119}, {" 720p50 , 1080p60 ", 5119, 2843},
        {"1080p60", 2843, 0},      {"", 0, 0},               {",1080p60", 0, 2843},
    };
    for (const auto& c : cases) {
        SimulatedBoard::Options options;
        options.inputs = c.inputs;
        SimulatedBoard sim(options);
        EXPECT_EQ(sim.Input(0).hCount, c.hCount0) << c.inputs;
        EXPECT_EQ(sim.Input(1).hCount, c.hCount1) << c.inputs;
        EXPECT_EQ(sim.Input(0).present, c.hCount0 != 0) << c.inputs;
        // An input given at start is no change.
        EXPECT_EQ(sim.Register(kFlags) & 0xF0, 0u) << c.inputs;
    }
    EXPECT_FALSE(SimulatedBoard::NamedInput("1080p61"));
}

class InputModel : public SimulatedBoardTest {};

TEST_F(InputModel, ChangesRaiseTheChannelsFlagsOnlyWhenTheSignalDiffers) {
    ASSERT_TRUE(sim_->SetInput(1, "720p50"));
    EXPECT_EQ(sim_->Register(kFlags) & 0xF0, 0xA0u);
    sim_->SetRegister(kFlags, 0);
    ASSERT_TRUE(sim_->SetInput(1, "720p50"));
    EXPECT_EQ(sim_->Register(kFlags) & 0xF0, 0u);
    EXPECT_FALSE(sim_->SetInput(0, "bogus"));
    EXPECT_FALSE(sim_->SetInput(2, "720p50"));
    EXPECT_EQ(sim_->Register(kFlags) & 0xF0, 0u);
    sim_->RaiseInputChangeFlags(0);
    EXPECT_EQ(sim_->Register(kFlags) & 0xF0, 0x50u);
    // Writing ones to the clear register takes them down.
    write_ZORV(0x177804, 0x50, 0);
    EXPECT_EQ(sim_->Register(kFlags) & 0xF0, 0u);
}

TEST_F(InputModel, MeasurementReadsFollowTheSignal) {
    ASSERT_TRUE(sim_->SetInput(0, "1080i60"));
    ASSERT_TRUE(sim_->SetInput(1, "576p50"));
    std::vector<int> fields;
    for (int i = 0; i < 4; ++i) fields.push_back(read_ZORV(0x1A0A02, 0));
    EXPECT_EQ(fields, (std::vector<int>{562, 563, 562, 563}));  // one field per read
    const struct {
        int address;
        int value;
    } cases[] = {
        {0x1A0802, 5688}, {0x1A2101, 2}, {0x1A2402, 180}, {0x1A2602, 19},  // channel 0
        {0x1A0E02, 6143}, {0x1A1002, 625}, {0x1A2D01, 2}, {0x1A3002, 120}, {0x1A3202, 43},
        {0x1A0801, 5688 & 0xFF},  // byte by byte, as the text console reads
    };
    for (const auto& c : cases) EXPECT_EQ(read_ZORV(c.address, 0), c.value) << std::hex << c.address;

    // The probe sees a positive sync, inverted by bits 3 (horizontal) and 4
    // (vertical) of the channel's input sync control.
    const struct {
        int channel, inversion, h, v;
    } probes[] = {{0, 0x00, 64, 64}, {0, 0x08, 0, 64}, {0, 0x18, 0, 0}, {1, 0x00, 0, 0}, {1, 0x18, 64, 64}};
    for (const auto& p : probes) {
        write_ZORV(0x070901, p.inversion, p.channel);
        const int base = p.channel == 0 ? 0x1A1402 : 0x1A1802;
        EXPECT_EQ(read_ZORV(base, 0), p.h) << p.channel << " " << p.inversion;
        EXPECT_EQ(read_ZORV(base + 0x200, 0), p.v) << p.channel << " " << p.inversion;
    }

    sim_->SetInput(1, SimulatedBoard::InputSignal{});
    for (int address : {0x1A0E02, 0x1A1002, 0x1A1802, 0x1A1A02, 0x1A2D01, 0x1A3002}) {
        EXPECT_EQ(read_ZORV(address, 0), 0) << std::hex << address;
    }
    // Registers of the bank outside the measurement are plain storage.
    write_ZORV(0x1A2802, 0x1234, 0);
    EXPECT_EQ(read_ZORV(0x1A2802, 0), 0x1234);
}

}  // namespace

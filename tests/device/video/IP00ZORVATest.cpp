// The chip bring-up on the simulated board, checked by its landmarks: the
// order of its steps, the reset pulse and its pause, the synthesiser
// frequencies, key values of the fixed register set, the DDR3 start
// sequence and the state it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "device/video/IP00ZORVA.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/video/SimulatedBoardFixture.h"

namespace {

using Trace = std::vector<std::string>;

// The words that program 27 MHz and 48 MHz.

class BringUpTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        ZORxioctl_Reset();  // the bring-up opens the chip itself
        sim_->ClearLogs();
        sim_->SetWriteHook([this](std::uint8_t bank, std::uint8_t reg, std::uint8_t width, std::uint32_t value) {
            const std::uint32_t address = (std::uint32_t{bank} << 16) | (std::uint32_t{reg} << 8) | width;
            // Channel 1's copy of a bank is 11 banks further.
            const std::uint32_t own = bank >= 11 && bank < 0x17 ? address - (11u << 16) : address;
            const std::string ch = "(" + std::to_string(own == address ? 0 : 1) + ")";
            if (address == 0x000701) Note("reset " + std::to_string(value));
            if (address == 0x171201 && (value & 0x10) != 0 && !pin20Out_) {
                pin20Out_ = true;
                Note("pin 20 output");
            }
            if (address == 0x0B0804 && !fixReg_) {
                fixReg_ = true;
                Note("frame map");
            }
            if (address == 0x000601) Note(value == 0 ? "ddr3 0" : "ddr3 41");
            if (address == 0x000102 && value == 0x4040) Note("lut load");
            if (address == 0x177404) Note("interrupt control " + std::to_string(value));
            // Board set-up and clocks: pin 30 (LVDS enable) and pin 24 (first
            // synthesiser pin) made outputs, the genlock detection's first
            // register, the synthesiser words as the pins clock them in, the
            // first register of each PLL step and of output 1's timing.
            if (address == 0x171301) {
                const std::uint32_t added = value & ~direction3_;
                direction3_ = value;
                if ((added & 0x40) != 0) Note("LVDS_IO_Init()");
                if ((added & 0x01) != 0) Note("InitICS307M()");
            }
            if (address == 0x171901 || address == 0x171A01) ClockPins(address == 0x171901 ? 2 : 3, value);
            if (address == 0x011C01) Once("genlock_GPIO_Init()");
            if (address == 0x004501) Once("set_clock()");
            if (address == 0x010A02) Once("set_output()");
            if (address == 0x004B01) Once("set_clock_p2()");
            // The first register each step writes on its channel.
            if (own == 0x092401 && value == 0) Note("set_ip_lut_L7_EP23" + ch);
            if (own == 0x033B02 && value == 0x3C00) Note("set_gamma1_tbl7" + ch);
            if (own == 0x034102 && value == 0x3C00) Note("set_gamma2_tbl7" + ch);
            if (own == 0x055802) Note("set_color" + ch);
            if (own == 0x054B01) Note("set_clrm" + ch);
        });
    }

    // Clock time of the first write of a register with a value.
    std::uint64_t WriteTime(std::uint32_t address, std::uint32_t value) const {
        for (const auto& w : sim_->ChipWrites()) {
            if (w.Address() == address && w.value == value) return w.timeUs;
        }
        ADD_FAILURE() << std::hex << address << " = " << value << " not written";
        return 0;
    }

    // A step that writes its landmark more than once counts once.
    void Note(const std::string& step) {
        if (trace_.empty() || trace_.back() != step) trace_.push_back(step);
    }

    void Once(const std::string& step) {
        if (std::find(trace_.begin(), trace_.end(), step) == trace_.end()) Note(step);
    }

    // The synthesisers' serial lines (clock, data, strobe pins): each takes
    // the data line on a rising clock and its word when its strobe rises
    // after 24 bits.
    void ClockPins(int group, std::uint32_t value) {
        const std::uint64_t mask = std::uint64_t{0xFF} << (8 * group);
        const std::uint64_t before = pins_;
        pins_ = (pins_ & ~mask) | (std::uint64_t{value & 0xFF} << (8 * group));
        const auto level = [](std::uint64_t pins, int pin) { return ((pins >> pin) & 1) != 0; };
        constexpr int kWiring[3][3] = {{23, 24, 25}, {23, 24, 26}, {27, 28, 29}};
        for (int s = 0; s < 3; ++s) {
            const auto [clockPin, dataPin, strobePin] = kWiring[s];
            if (!level(before, clockPin) && level(pins_, clockPin)) {
                shift_[s] = (shift_[s] << 1) | (level(pins_, dataPin) ? 1u : 0u);
                ++bits_[s];
            }
            if (level(before, strobePin) && !level(pins_, strobePin)) bits_[s] = 0;
            if (!level(before, strobePin) && level(pins_, strobePin) && bits_[s] >= 24) {
                char text[40];
                std::snprintf(text, sizeof text, "synthesiser %d word %06X", s, shift_[s] & 0xFFFFFFu);
                Note(text);
            }
        }
    }

    Trace trace_;
    std::uint32_t direction3_ = 0;
    std::uint64_t pins_ = 0;
    std::uint32_t shift_[3] = {};
    int bits_[3] = {};
    bool pin20Out_ = false;
    bool fixReg_ = false;
};

TEST_F(BringUpTest, StepsRunInTheirOrder) {
    IP00ZORVA_Init();
    const Trace expected = {"reset 1",
                            "reset 0",
                            "pin 20 output",
                            "LVDS_IO_Init()",
                            "InitICS307M()",
                            "genlock_GPIO_Init()",
                            "synthesiser 0 word 333E21",
                            "synthesiser 1 word 333E21",
                            "synthesiser 2 word 33C8BB",
                            "set_clock()",
                            "frame map",
                            "lut load",
                            "set_ip_lut_L7_EP23(0)",
                            "set_ip_lut_L7_EP23(1)",
                            "ddr3 0",
                            "ddr3 41",
                            "set_output()",
                            "set_gamma1_tbl7(0)",
                            "set_gamma1_tbl7(1)",
                            "set_gamma2_tbl7(0)",
                            "set_gamma2_tbl7(1)",
                            "set_clock_p2()",
                            "set_color(0)",
                            "set_color(1)",
                            "set_clrm(0)",
                            "set_clrm(1)",
                            "interrupt control 0"};
    EXPECT_EQ(trace_, expected);
}

TEST_F(BringUpTest, TheChipIsResetFirstAndGivenHalfASecond) {
    IP00ZORVA_Init();
    const auto log = sim_->ChipWrites();
    ASSERT_GE(log.size(), 4u);
    EXPECT_TRUE(log[0].IsBankSelect());
    EXPECT_EQ(log[0].value, 0u);
    EXPECT_EQ(log[1].Address(), 0x000701u);
    EXPECT_EQ(log[1].value, 1u);
    EXPECT_EQ(log[2].Address(), 0x000701u);
    EXPECT_EQ(log[2].value, 0u);
    EXPECT_GE(log[3].timeUs - log[2].timeUs, 500000u);
    // The last write releases the interrupt-flag control.
    EXPECT_EQ(log.back().Address(), 0x177404u);
    EXPECT_EQ(log.back().value, 0u);
    // Nothing on the I2C buses: the HDMI chips and the front FPGA keep their
    // power-on settings.
    EXPECT_TRUE(sim_->I2cLog().empty());
}

TEST_F(BringUpTest, FrameMapAndFixedValuesOfBothChannels) {
    IP00ZORVA_Init();
    const struct {
        std::uint32_t address;
        int ch;
        std::vector<std::uint32_t> values;
    } cases[] = {
        {0x0B3604, 0, {0x4401400}},
        {0x0B3604, 1, {0xC401400}},
        {0x0B0804, 0, {0x1E00000}},
        {0x0B4E01, 0, {0x6A}},
        {0x0B5301, 1, {0x41}},
        {0x0B7C01, 0, {4}},
        {0x0B7D01, 1, {4}},
        {0x0B6C04, 1, {0xA800000}},
        {0x073F02, 1, {0xC5DD}},
        {0x055601, 0, {0xFF}},
        {0x097D01, 1, {0}},
        {0x071201, 0, {0x83}},
        {0x185102, 0, {0x8C00}},
        {0x0F3C01, 0, {0x08}},
        {0x194101, 0, {0x08}},
        {0x190903, 0, {0xAE}},
        {0x192904, 0, {0x77777777}},
        {0x000301, 0, {0x00, 0x80, 0xE0, 0xF8}},
        {0x000102, 0, {0x4040, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> values = Writes(c.address, c.ch);
        // set_mct writes the memory control again after the bring-up's pair.
        if (c.address == 0x000102) values.resize(std::min<std::size_t>(values.size(), 2));
        EXPECT_EQ(values, c.values) << std::hex << c.address << " ch " << c.ch;
    }
    // Fixed once on channel 0 only.
    EXPECT_TRUE(Writes(0x185102, 1).empty());
}

TEST_F(BringUpTest, DdrStartStepsEachGetTenMilliseconds) {
    IP00ZORVA_Init();
    const std::uint64_t configStart = WriteTime(0x000601, 0x00);
    const std::uint64_t configEnd = WriteTime(0x193002, 0);
    EXPECT_EQ(configEnd, configStart);
    const std::uint32_t steps[][2] = {{0x000301, 0x80}, {0x000301, 0xE0}, {0x191001, 0x04}, {0x000301, 0xF8},
                                      {0x000601, 0x41}};
    for (int i = 0; i + 1 < 5; ++i) {
        EXPECT_EQ(WriteTime(steps[i + 1][0], steps[i + 1][1]) - WriteTime(steps[i][0], steps[i][1]), 10000u) << i;
    }
    // The last step gets its 10 ms too before the output timing begins.
    const auto& log = sim_->ChipLog();
    const auto last = std::find_if(log.begin(), log.end(), [](const board::ChipAccess& a) {
        return a.write && a.Address() == 0x000601 && a.value == 0x41;
    });
    ASSERT_NE(last, log.end());
    ASSERT_NE(last + 1, log.end());
    EXPECT_EQ((last + 1)->timeUs - last->timeUs, 10000u);
}

TEST_F(BringUpTest, OutputTimingRunsOnTheZeroSettingsBeforeTheDefaults) {
    IP00ZORVA_Init();
    // Display mode 0 while output 1's timing was programmed, although the
    // defaults leave mode 1 afterwards.
    const struct {
        std::uint32_t address;
        int ch;
        std::uint32_t value;
    } cases[] = {
        {0x010A02, 1, 0},
        {0x011C01, 1, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Reg(c.address, c.ch), c.value) << std::hex << c.address << " ch " << c.ch;
    EXPECT_EQ(PM_DISPLAY_MODE, 1);
}

TEST_F(BringUpTest, LeavesTheDefaultsAndStartInputParameters) {
    PI_ACT_HW[1] = 1920;
    PI_FV[0] = 60;
    PM_NR_CHG[1] = 1;
    PM_CNT_CLRM[0] = 4;
    Colour_Region_Change_Type[0] = 2;
    IP00ZORVA_Init();
    EXPECT_EQ(PM_DISPLAY_MODE, 1);
    EXPECT_EQ(PI_ACT_HW[1], 0);
    EXPECT_EQ(PI_ASP[0], 1000000);
    EXPECT_EQ(PI_ASP[1], 1000000);
    EXPECT_EQ(PI_FV[0], 60);  // left alone
    EXPECT_EQ(PM_NR_CHG[1], 0);
    // No colour-region change under way, and the next one starts afresh.
    EXPECT_EQ(PM_CNT_CLRM[0], 0);
    EXPECT_EQ(Colour_Region_Change_Type[0], 0);
    EXPECT_GE(ZORx_fd, 0);
}

}  // namespace

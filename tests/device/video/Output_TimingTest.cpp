// The two output timing generators: timing registers with the mirroring of
// output 2, sync words, PLL sequences and the field delay, read from the
// simulated chip.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SimulatedBoardFixture.h"
#include "device/video/Output_Timing.h"

namespace {

using Values = std::vector<std::uint32_t>;

// The eight timing registers in the order they are written.
constexpr std::uint32_t kTimingRegisters[8] = {0x010A02, 0x010C02, 0x011001, 0x011101,
                                               0x030802, 0x030A02, 0x030C02, 0x030E02};

// The fixture loads the system and output-2 parameter defaults and runs MY_SET before each test,
// then clears the chip logs. Each test therefore sees only the writes of its own calls and starts
// from the default 1080p60 timing.
class OutputTiming : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // Stdout is captured around the two parameter setters and the capture is discarded, which
        // keeps their console text out of the test output. The capture is closed here so that the
        // clock test can open its own.
        testing::internal::CaptureStdout();
        Set_ZORVA_System_Param();
        Set_ZORVA_P2_Param();
        testing::internal::GetCapturedStdout();
        MY_SET();
        sim_->ClearLogs();
    }

    // Channel-1 registers sit 11 banks (0x0B0000) above channel 0's, so output 2's 0x010802 is
    // 0x0C0802, the address that the tie test presets directly.
    static std::uint32_t OnChannel(std::uint32_t address, int ch) { return address + (ch == 1 ? 11u << 16 : 0u); }

    // Values written to a register of a channel since the logs were cleared.
    Values Writes(std::uint32_t address, int ch) const {
        Values values;
        for (const auto& w : sim_->ChipWrites()) {
            // Bank-select writes carry no register value and are skipped; only writes to the exact
            // channel address count.
            if (!w.IsBankSelect() && w.Address() == OnChannel(address, ch)) values.push_back(w.value);
        }
        return values;
    }

    // The last value written to each timing register of a channel; empty when
    // one was not written.
    Values TimingOn(int ch) const {
        Values values;
        for (std::uint32_t address : kTimingRegisters) {
            const Values written = Writes(address, ch);
            // A single unwritten register makes the whole result empty, which is how tests tell an
            // untouched timing from a written one.
            if (written.empty()) return {};
            values.push_back(written.back());
        }
        return values;
    }

    std::uint32_t Reg(std::uint32_t address, int ch) const { return sim_->Register(OnChannel(address, ch)); }

    // Output 1's timing fields, in the order of the panel variables.
    static void Output1(int hTotal, int vTotal, int hSync, int vSync, int hStart, int vStart, int width, int lines,
                        int hPol, int vPol, int scan) {
        PS_PANEL_HS_CYCL = hTotal;
        PS_PANEL_VS_CYCL = vTotal;
        PS_PANEL_HS_W = hSync;
        PS_PANEL_VS_W = vSync;
        PS_PANEL_ACT_HST = hStart;
        PS_PANEL_ACT_VST = vStart;
        PS_PANEL_ACT_HW = width;
        PS_PANEL_ACT_VW = lines;
        PS_PANEL_HS_POL = hPol;
        PS_PANEL_VS_POL = vPol;
        PS_PANEL_SCANMODE = scan;
    }
};

// For progressive timings the expected words are: both totals minus 2, half the horizontal sync
// width minus 1, the vertical sync width minus 1, the horizontal start, the start plus the width,
// the vertical start minus 5, and that plus the lines. For 720p50 this gives 1978, 748, 19, 4,
// 260, 1540, 20 and 740. Negative polarity adds 0x80 to the horizontal sync word and 0x10 to the
// vertical one.
TEST_F(OutputTiming, TimingRegistersFollowTheOutputsTiming) {
    const struct {
        const char* name;
        void (*timing)();
        Values expected;
    } cases[] = {
        {"1080p60, the default", [] {}, {2198, 1123, 21, 4, 192, 2112, 36, 1116}},
        {"720p50",
         [] { Output1(1980, 750, 40, 5, 260, 25, 1280, 720, 1, 1, 0); },
         {1978, 748, 19, 4, 260, 1540, 20, 740}},
        {"custom: negative syncs, interlaced, odd sync width",
         [] { Output1(2640, 1125, 45, 10, 192, 20, 1920, 1080, 0, 0, 1); },
         {2638, 1123, 21 | 0x80, 9 | 0x10, 192, 2112, 13, 1095}},
        {"sync width below 2 writes all ones", [] { Output1(800, 525, 1, 2, 144, 35, 640, 480, 1, 1, 0); },
         {798, 523, 0xFF, 1, 144, 784, 30, 510}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameters are reset each round because the default case sets nothing, and the
        // previous case's Output1 values would otherwise remain in force.
        Set_ZORVA_System_Param();
        c.timing();
        // The logs are cleared after the timing is set and before set_output, so only this round's
        // writes are compared.
        sim_->ClearLogs();
        set_output();
        EXPECT_EQ(TimingOn(0), c.expected);
    }
}

// In mode 0 output 2 gets zeros, modes 1 and 4 copy output 1's words, and mode 5 leaves output 2's
// timing to set_output_p2.
TEST_F(OutputTiming, Output2MirrorsOutput1ByDisplayMode) {
    const struct {
        int mode;
        Values channel1;  // empty: not written
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {2198, 1123, 21, 4, 192, 2112, 36, 1116}},
        {4, {2198, 1123, 21, 4, 192, 2112, 36, 1116}},
        {5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PM_DISPLAY_MODE = c.mode;
        sim_->ClearLogs();
        set_output();
        EXPECT_EQ(TimingOn(1), c.channel1);
        // Each register of output 1 comes before its copy.
        std::vector<std::uint32_t> order;
        for (const auto& w : sim_->ChipWrites()) {
            // Only the first two register writes are kept. In the copying modes they are output
            // 1's first register and its channel-1 copy; in mode 5 the second is output 1's next
            // register.
            if (!w.IsBankSelect() && order.size() < 2) order.push_back(w.Address());
        }
        const std::uint32_t second = c.mode == 5 ? 0x010C02 : OnChannel(0x010A02, 1);
        EXPECT_EQ(order, (std::vector<std::uint32_t>{0x010A02, second}));
    }
}

// Here 0x321 is the running word. A freeze of exactly 1 clears 0x300 (giving 0x21), and negative
// active polarity adds 0x80 (giving 0x3A1). Output 2's word gains 0x1000 while it is tied to
// output 1 and a further 0x800 when split (0x1B21). It loses the tie bit in mode 5 when the widths
// differ.
TEST_F(OutputTiming, SyncWordsCarryFreezePolarityAndTheTieOfOutput2) {
    const struct {
        const char* name;
        int mode;
        int freeze0;
        int freeze1;
        int activePol;
        int split;
        int output2Width;
        std::uint32_t word0;
        std::uint32_t word1;
    } cases[] = {
        {"running, positive", 1, 0, 0, 1, 0, 1920, 0x321, 0x1321},
        {"output 1 frozen", 1, 1, 0, 1, 0, 1920, 0x21, 0x1321},
        {"freeze other than 1 still runs", 1, 2, 1, 1, 0, 1920, 0x321, 0x1021},
        {"negative active polarity", 1, 0, 0, 0, 0, 1920, 0x3A1, 0x13A1},
        {"dual output, outputs alike", 5, 0, 0, 1, 0, 1920, 0x321, 0x1321},
        {"dual output, sizes differ", 5, 0, 0, 1, 0, 1280, 0x321, 0x321},
        {"dual output, split", 5, 0, 0, 1, 1, 1280, 0x321, 0x1B21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_DISPLAY_MODE = c.mode;
        PM_FREEZE[0] = c.freeze0;
        PM_FREEZE[1] = c.freeze1;
        PS_PANEL_ACT_POL = c.activePol;
        PM_SPLIT_OUTPUT = c.split;
        P2_PANEL_ACT_HW = c.output2Width;
        sim_->ClearLogs();
        set_output();
        EXPECT_EQ(Writes(0x010802, 0), Values{c.word0});
        ASSERT_FALSE(Writes(0x010802, 1).empty());
        // set_output may write output 2's sync word more than once, so only the first write is
        // checked; set_output_p2 must then write the same word exactly once.
        EXPECT_EQ(Writes(0x010802, 1).front(), c.word1);
        sim_->ClearLogs();
        set_output_p2();
        EXPECT_EQ(Writes(0x010802, 1), Values{c.word1});
    }
}

// Genlock suppresses both sync-source writes. Output 2's source is 2 in mode 0, 10 in modes 1, 3
// and 4, and unwritten in mode 5. Output 1's enable is 0xF3 in every case, while output 2's is
// 0xF3 only in modes 4 and 5.
TEST_F(OutputTiming, SyncSourceAndEnablesFollowModeAndGenlock) {
    const struct {
        int mode;
        int genlock;
        Values source0;
        Values source1;
        std::uint32_t enable1;
    } cases[] = {
        {0, 0, {2}, {2}, 0},       {1, 0, {2}, {10}, 0},   {3, 0, {2}, {10}, 0},
        {4, 0, {2}, {10}, 0xF3},   {5, 0, {2}, {}, 0xF3},  {1, 1, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " genlock " << c.genlock);
        PM_DISPLAY_MODE = c.mode;
        PM_GENLOCK_ON_OFF = c.genlock;
        sim_->ClearLogs();
        set_output();
        EXPECT_EQ(Writes(0x011C01, 0), c.source0);
        EXPECT_EQ(Writes(0x011C01, 1), c.source1);
        EXPECT_EQ(Writes(0x015001, 0), Values{0xF3});
        EXPECT_EQ(Writes(0x015001, 1), Values{c.enable1});
    }
}

// Only the horizontal fields and the active lines are set here. The vertical sync width and start
// come from the output-2 defaults, which yields the same words as output 1's 720p50 case.
TEST_F(OutputTiming, Output2OwnTimingOnlyWithAnActiveWidth) {
    P2_PANEL_HS_CYCL = 1980;
    P2_PANEL_VS_CYCL = 750;
    P2_PANEL_HS_W = 40;
    P2_PANEL_ACT_HST = 260;
    P2_PANEL_ACT_HW = 1280;
    P2_PANEL_ACT_VW = 720;
    set_output_p2();
    EXPECT_EQ(TimingOn(1), (Values{1978, 748, 19, 4, 260, 1540, 20, 740}));
    EXPECT_TRUE(TimingOn(0).empty());
    // With an active width of 0, output 2's timing registers are skipped, yet its sync word is
    // still written once.
    P2_PANEL_ACT_HW = 0;
    sim_->ClearLogs();
    set_output_p2();
    EXPECT_TRUE(TimingOn(1).empty());
    EXPECT_EQ(Writes(0x010802, 1).size(), 1u);
}

// Both registers are preset to the tied values so that each case shows only what
// Set_CHA_CHB_Sync_II changes. In mode 5 with different lines or rates, it clears tie bit 0x1000
// and sets clock-mode bit 0x08 (0x44 becomes 0x4C). With genlock on, or outside mode 5, it writes
// nothing at all.
TEST_F(OutputTiming, Output2IsTiedToOutput1OnlyWhileBothAreAlike) {
    const struct {
        const char* name;
        int mode;
        int genlock;
        int output2Lines;
        float rate2;
        std::uint32_t sync1;     // channel 1's 0x010802 after
        std::uint32_t clockMode;  // 0x004F01 after
        bool writes;
    } cases[] = {
        {"alike", 5, 0, 1080, 60.0f, 0x1321, 0x44, true},
        {"different lines", 5, 0, 720, 60.0f, 0x0321, 0x4C, true},
        {"different rates", 5, 0, 1080, 50.0f, 0x0321, 0x4C, true},
        {"genlock on", 5, 1, 720, 60.0f, 0x1321, 0x44, false},
        {"not dual output", 1, 0, 720, 60.0f, 0x1321, 0x44, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->SetRegister(0x0C0802, 0x1321);
        sim_->SetRegister(0x004F01, 0x44);
        PM_DISPLAY_MODE = c.mode;
        PM_GENLOCK_ON_OFF = c.genlock;
        P2_PANEL_ACT_VW = c.output2Lines;
        V_Rate_Buffer[0] = 60.0f;
        V_Rate_Buffer[1] = c.rate2;
        sim_->ClearLogs();
        Set_CHA_CHB_Sync_II();
        EXPECT_EQ(Reg(0x010802, 1), c.sync1);
        EXPECT_EQ(Reg(0x004F01, 0), c.clockMode);
        EXPECT_EQ(!sim_->ChipWrites().empty(), c.writes);
    }
}

// Each trace entry reads address=value@milliseconds since the start. The PLL registers are written
// at 0 ms. After a 10 ms wait come the remaining writes, with the enable register stepping through
// 0xC0, 0xC1 and 0xC3 ten milliseconds apart, for 40 ms in all.
TEST_F(OutputTiming, ClockProgramsOutput1PllThenRunsTheEnableSequence) {
    PS_PANEL_SCANMODE = 1;
    // The preset 0x40 shows which bits set_clock touches: scan mode 1 gives 0x49, and scan mode 0
    // brings the register back to 0x40.
    sim_->SetRegister(0x012201, 0x40);
    const std::uint64_t start = clock_.NowUs();
    testing::internal::CaptureStdout();
    set_clock();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Set clock.\r\nSet clock over.\r\n");
    std::vector<std::string> trace;
    for (const auto& w : sim_->ChipWrites()) {
        if (w.IsBankSelect()) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%06X=%X@%llu", w.Address(), w.value,
                      static_cast<unsigned long long>((w.timeUs - start) / 1000));
        trace.push_back(text);
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"004501=1@0", "004601=2C@0", "004701=1@0", "004401=1@0",
                                               "004201=1@10", "004301=11@10", "012201=49@10", "015001=C0@10",
                                               "015001=C1@20", "015001=C3@30"}));
    EXPECT_EQ(clock_.NowUs() - start, 40000u);

    PS_PANEL_SCANMODE = 0;
    set_clock();
    EXPECT_EQ(Reg(0x012201, 0), 0x40u);
}

// Outside mode 5 there is a single control, clock-mode and interlace write each, with no wait. In
// dual output, output 2 also gets its own PLL values (1, 43 and 0) and the three-step enable
// sequence, which takes 40 ms.
TEST_F(OutputTiming, Output2ClockFollowsOutput1OutsideDualOutput) {
    const struct {
        const char* name;
        int mode;
        int dualInput;
        int scan;
        Values control;
        Values clockMode;
        Values interlace1;
        Values enable1;
        std::uint64_t waitedMs;
    } cases[] = {
        {"picture in picture", 1, 0, 0, {0}, {4}, {0}, {}, 0},
        {"dual output", 5, 0, 0, {2, 0x21}, {0x4D}, {0x40}, {0xF0, 0xF1, 0xF3}, 40},
        {"dual output, dual input, interlaced", 5, 1, 1, {2, 0x21}, {0x45}, {0x49}, {0xF0, 0xF1, 0xF3}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_DISPLAY_MODE = c.mode;
        PM_DUAL_INPUT = c.dualInput;
        P2_PANEL_SCANMODE = c.scan;
        // Channel 0's interlace register is preset each round so that channel 1's written value
        // does not depend on earlier rounds.
        sim_->SetRegister(0x012201, 0x48);
        sim_->ClearLogs();
        const std::uint64_t start = clock_.NowUs();
        EXPECT_EQ(set_clock_p2(), 0);
        EXPECT_EQ(Writes(0x004B01, 0), c.control);
        EXPECT_EQ(Writes(0x004F01, 0), c.clockMode);
        EXPECT_EQ(Writes(0x012201, 1), c.interlace1);
        EXPECT_EQ(Writes(0x015001, 1), c.enable1);
        EXPECT_EQ((clock_.NowUs() - start) / 1000, c.waitedMs);
        if (c.mode == 5) {
            EXPECT_EQ(Writes(0x004C01, 0), Values{1});
            EXPECT_EQ(Writes(0x004D01, 0), Values{43});
            EXPECT_EQ(Writes(0x004E01, 0), Values{0});
        }
    }
}

// The delay always lands in output 1's register, even when output 2 is asked for. A zero output
// rate, input rate, input total or pixel clock, or an input far slower than the output, each gives
// the fallback value 2.
TEST_F(OutputTiming, FieldDelayKeepsTheOutputBehindTheInput) {
    const struct {
        const char* name;
        int mode;
        int output;
        float rate0;
        float rate1;
        int inputRate;  // PI_FV
        int inputTotal;
        int inputStart;
        int inputLines;
        int scan;
        int fbdiv;
        std::uint32_t delay;
    } cases[] = {
        {"input timed like the output", 1, 0, 60.0f, 0, 6000, 1125, 41, 1080, 0, 44, 14},
        {"50 Hz input on a 60 Hz output", 1, 0, 60.0f, 0, 5000, 1125, 41, 1080, 0, 44, 42},
        {"60 Hz input on a 50 Hz output", 1, 0, 50.0f, 0, 6000, 1125, 41, 1080, 0, 44, 13},
        {"interlaced input adds the de-interlacer's lines", 1, 0, 60.0f, 0, 6000, 562, 20, 540, 1, 44, 30},
        {"output 2's own timing and rate in dual output", 5, 1, 60.0f, 50.0f, 6000, 1125, 41, 1080, 0, 44, 9},
        {"output 2 outside dual output is output 1", 1, 1, 60.0f, 50.0f, 6000, 1125, 41, 1080, 0, 44, 14},
        {"an input far slower than the output", 1, 0, 60.0f, 0, 1000, 1125, 41, 1080, 0, 44, 2},
        {"no output rate yet", 1, 0, 0.0f, 0, 6000, 1125, 41, 1080, 0, 44, 2},
        {"no input rate", 1, 0, 60.0f, 0, 0, 1125, 41, 1080, 0, 44, 2},
        {"no input total", 1, 0, 60.0f, 0, 6000, 0, 41, 1080, 0, 44, 2},
        {"no pixel clock", 1, 0, 60.0f, 0, 6000, 1125, 41, 1080, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_DISPLAY_MODE = c.mode;
        V_Rate_Buffer[0] = c.rate0;
        V_Rate_Buffer[1] = c.rate1;
        // Output 2's own vertical timing is the same in every case. It changes the result only in
        // dual output, where it gives 9 instead of 14.
        P2_PANEL_ACT_VST = 25;
        P2_PANEL_ACT_VW = 720;
        P2_PANEL_VS_CYCL = 750;
        PS_REG_POFBDIV = c.fbdiv;
        PI_FV[0] = c.inputRate;
        PI_VTOTAL[0] = c.inputTotal;
        PI_ACT_VST[0] = c.inputStart;
        PI_ACT_VW[0] = c.inputLines;
        PI_SCAN_MODE[0] = c.scan;
        sim_->SetRegister(0x090C01, 0x10);
        sim_->ClearLogs();
        set_flddly(c.output, 0);
        EXPECT_EQ(Writes(0x011E01, 0), Values{c.delay});
    }
}

TEST_F(OutputTiming, FieldDelayOfAChannelOutsideZeroAndOneWritesNothing) {
    V_Rate_Buffer[0] = 60.0f;
    PI_FV[0] = PI_FV[1] = 6000;
    // Channels -1, 2 and 255 must write nothing, not even a bank select. Channel 1, called
    // afterwards with the same parameters, writes once, so the range check is what suppresses the
    // write.
    for (int ch : {-1, 2, 255}) set_flddly(0, ch);
    EXPECT_TRUE(sim_->ChipWrites().empty());
    set_flddly(0, 1);
    EXPECT_EQ(Writes(0x011E01, 1).size(), 1u);
}

}  // namespace

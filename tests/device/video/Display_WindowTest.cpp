// Windows and scaler: the scale words, filter sets and compensation steps
// from the ratios, the default windows of every display and aspect mode, and
// the window programming on the simulated board's register file and log.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "device/video/Build_Picture.h"
#include "device/video/Display_Window.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

// The word is (from - 1) × 65536 / (to - 1) + 1, truncated and kept to 16 bits. For 720 to 1920:
// 719 × 65536 / 1919 = 24554, plus 1 gives 24555. The case 40000 to 65535 gives 40001 only if the
// wide product is not cut.
TEST(ScaleWord, IsTheSixteenBitFractionOfTheSmallerSizeOverTheLarger) {
    const struct {
        int from, to, word;
    } cases[] = {
        {720, 1920, 24555},
        {480, 1080, 29094},
        {1280, 1920, 43680},
        {720, 1080, 43671},
        {40000, 65535, 40001},  // the product passes 32 bits
        {1, 1000, 0},           // a word of 9 or less is no scaling
        {10, 65535, 10},
        {0, 1080, 0},  // empty window
        {-5, 1080, 0},
        {0, 1, 0},  // a to-size of 1 would divide by zero
        {5, 1, 0},
    };
    // A from of 0 or below, or a to of 1 or below, gives 0 before any division can happen.
    for (const auto& c : cases) EXPECT_EQ(ScaleWord(c.from, c.to), c.word) << c.from << " to " << c.to;
    // The line count takes the word without the small-value rule.
    EXPECT_EQ(ScaleWordRaw(1, 1000), 1);
    // 1080 over 1080 is 1079 × 65536 / 1079 + 1 = 65537, which kept to 16 bits is the expected 1.
    EXPECT_EQ(ScaleWordRaw(1080, 1080), 1);
}

TEST(ScaleRatio, FilterSetsFollowTheRatioInSinglePrecision) {
    // Ratios that single precision puts just below a threshold that double
    // precision would reach.
    const struct {
        int to, from, horizontal, vertical;
    } cases[] = {
        {720, 1920, 4, 2},      // 0.375
        {1920, 720, 46, 46},    // 2.67
        {1080, 1080, 46, 46},   // no scaling
        {378, 1080, 2, 2},      // 0.34999999
        {486, 1080, 4, 4},      // 0.44999999
        {702, 1080, 8, 8},      // 0.64999998
        {756, 1080, 12, 8},     // 0.69999999
        {1026, 1080, 32, 33},   // 0.94999999
        {1280, 1920, 12, 8},    // 0.67
        {100, 1000, 0, 0},
        {0, 0, 46, 46},  // an empty window counts as no scaling
    };
    // A ratio of 1 or more, and 0/0, select set 46 in both directions. Below 1 the horizontal and
    // vertical sets can differ, for example 4 against 2 at 0.375 and 12 against 8 at 0.7.
    for (const auto& c : cases) {
        // ScaleRatio takes the output size first, so 720 over 1920 is the 0.375 down-scale.
        const double ratio = ScaleRatio(c.to, c.from);
        EXPECT_EQ(HorizontalFilterSet(ratio), c.horizontal) << c.to << "/" << c.from;
        EXPECT_EQ(VerticalFilterSet(ratio), c.vertical) << c.to << "/" << c.from;
    }
}

TEST(SharpnessCompensation, BothBytesTakeTheLargerStepOfTheTwoRatios) {
    // The reset starts index 0 at 0, which the per-case check below relies on: computing for
    // channel 1 must leave index 0 alone.
    ZORVA_Param_Reset();
    const struct {
        int ihw, ivh, ohw, ovw;
        int step;
    } cases[] = {
        {1000, 1000, 333, 2000, 5},  // 0.333 and 2.0
        {1000, 1000, 850, 600, 2},   // 0.85 and 0.6: not monotonic
        {1080, 1080, 864, 1080, 2},  // 0.8 is 0.80000001 in single precision
        {1000, 1000, 500, 1000, 2},
        {1920, 1080, 1920, 1080, 0},
        {0, 0, 0, 0, 0},  // empty windows
    };
    // Both compensation bytes get the same step, the larger of the two ratios' steps, so 0.333
    // gives 5 even though its partner 2.0 is an up-scale.
    for (const auto& c : cases) {
        Sharpness_H_Compensate_Fun(1, c.ihw, c.ivh, c.ohw, c.ovw);
        EXPECT_EQ(Sharpness_H_Compensate[1], c.step) << c.ohw << "/" << c.ihw;
        EXPECT_EQ(Sharpness_V_Compensate[1], c.step) << c.ovw << "/" << c.ivh;
        EXPECT_EQ(Sharpness_H_Compensate[0], 0);
    }
    // With channel index 2, the check expects index 1 to still hold the 0 the last case left.
    Sharpness_H_Compensate_Fun(2, 1000, 1000, 333, 333);
    EXPECT_EQ(Sharpness_H_Compensate[1], 0);
}

// Rect's first two fields are the horizontal span and the last two the vertical span. Spans that
// only share an edge, here x = 100, do not count as overlapping, and negative coordinates work
// like any others.
TEST(IsRectCross, OverlapNeedsBothAxes) {
    const Rect a{0, 100, 0, 100};
    EXPECT_TRUE(IsRectCross(a, Rect{50, 150, 50, 150}));
    EXPECT_FALSE(IsRectCross(a, Rect{100, 200, 0, 100}));  // edges touch
    EXPECT_FALSE(IsRectCross(a, Rect{50, 150, 100, 200}));
    EXPECT_TRUE(IsRectCross(a, Rect{-50, 10, -50, 10}));
}

// Windows are {start x, width, start line, lines} on the panel. The bottom-right third on 1920 ×
// 1080 is 640 wide from 1920 - 640 = 1280 and 360 high from 720; on 1366 × 768 it is 455 wide from
// 911 and 256 high from 512.
TEST(DisplayWindowOf, DisplayAndAspectModesLayTheWindowsOut) {
    const struct {
        const char* name;
        int ch, mode, aspect, iw, ilines, scan, pw, ph;
        WindowRect window;
    } cases[] = {
        {"picture in picture: bottom-right third", 1, 1, 0, 1280, 720, 0, 1920, 1080, {1280, 640, 720, 360}},
        {"on a 1366-wide panel", 1, 1, 0, 1280, 720, 0, 1366, 768, {911, 455, 512, 256}},
        {"picture outside picture: one third down", 1, 2, 0, 1280, 720, 0, 1920, 1080, {1280, 640, 360, 360}},
        {"side by side: right half", 1, 3, 0, 1280, 720, 0, 1920, 1080, {960, 960, 0, 1080}},
        {"channel 1 on the whole panel", 1, 4, 0, 1280, 720, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"channel 1 in single-window mode", 1, 0, 0, 1280, 720, 0, 1920, 1080, {0, 0, 0, 0}},
        {"channel 1 without input in mode 0", 1, 0, 0, 0, 0, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"16:9 on a 16:9 panel", 0, 1, 5, 1920, 1080, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"16:9 letter-boxed on 5:4", 0, 1, 5, 1920, 1080, 0, 1280, 1024, {0, 1280, 152, 720}},
        {"4:3 pillar-boxed", 0, 1, 3, 1920, 1080, 0, 1920, 1080, {240, 1440, 0, 1080}},
        {"aspect has no effect in mode 0", 0, 0, 3, 1920, 1080, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"native 480p centred", 0, 1, 1, 720, 480, 0, 1920, 1080, {600, 720, 300, 480}},
        {"native 1080i fills", 0, 1, 1, 1920, 540, 1, 1920, 1080, {0, 1920, 0, 1080}},
        {"keep aspect of a narrow input", 0, 2, 0, 720, 576, 0, 1920, 1080, {285, 1350, 0, 1080}},
        {"keep aspect of a wide input", 0, 1, 6, 1920, 800, 0, 1920, 1080, {0, 1920, 140, 800}},
        {"two thirds", 0, 3, 0, 1920, 1080, 0, 1920, 1080, {0, 1280, 0, 1080}},
        {"half", 0, 4, 0, 1920, 1080, 0, 1920, 1080, {0, 960, 0, 1080}},
        {"no input in mode 0: whole panel", 0, 0, 1, 0, 0, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"keep aspect without input", 0, 2, 0, 0, 0, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"keep aspect of an input without lines", 0, 2, 0, 1920, 0, 0, 1920, 1080, {0, 1920, 0, 1080}},
        {"panel without lines", 0, 1, 6, 1920, 1080, 0, 1920, 0, {0, 1920, 0, 0}},
        {"unknown aspect mode fills", 0, 1, 9, 720, 480, 0, 1920, 1080, {0, 1920, 0, 1080}},
    };
    // Worked layouts: 16:9 on 1280 × 1024 is 1280 × 9 / 16 = 720 lines from (1024 - 720) / 2 =
    // 152. 4:3 on 1080 lines is 1440 wide from 240. A 720 × 576 input kept in aspect is 1080 × 720
    // / 576 = 1350 wide from 285. An interlaced 540-line input counts as 1080 lines.
    for (const auto& c : cases) {
        DisplayWindowInputs in;
        in.ch = c.ch;
        in.displayMode = c.mode;
        in.aspectMode = c.aspect;
        in.inputWidth = c.iw;
        in.inputLines = c.ilines;
        in.scanMode = c.scan;
        // Output 1's size is set equal to the panel's in every case.
        in.panelWidth = in.output1Width = c.pw;
        in.panelLines = in.output1Lines = c.ph;
        const WindowRect w = DisplayWindowOf(in);
        // The window is printed field by field because the equality failure alone would not show
        // which field differs.
        EXPECT_EQ(w, c.window) << c.name << ": " << w.hst << ", " << w.hw << ", " << w.vst << ", " << w.vw;
    }
}

TEST(OutputLineCount, FollowsTheVerticalDirection) {
    const struct {
        const char* name;
        LineCountInputs in;
        int lines;
    } cases[] = {
        {"down, stored window taller than the input", {true, false, 540, 1080, 1000, 1080, 1, true, false}, 502},
        {"down, stored window no taller", {true, false, 720, 1080, 1080, 1080, 1, true, false}, 721},
        {"up with a signal", {false, true, 1080, 1080, 480, 480, 1, true, false}, 1083},
        {"up on output 2's timing", {false, true, 1080, 1080, 480, 480, 1, true, true}, 1081},
        {"up without a signal", {false, true, 1080, 1080, 480, 480, 1, false, false}, 1081},
        {"window taller than the panel", {false, false, 2000, 1080, 2000, 2000, 1, true, false}, 1081},
    };
    // By the case names, up-scaling with a signal on output 1's timing gives 1080 + 3, while
    // output 2's timing or no signal gives 1080 + 1.
    for (const auto& c : cases) EXPECT_EQ(OutputLineCount(c.in), c.lines) << c.name;
}

// ---------------------------------------------------------------- on the simulated board

TEST_F(WindowProgramming, ScalingFactorsEnablesAndFiltersFollowTheWindows) {
    // Factors are ScaleWord of the smaller size over the larger in each direction. 1080p to 720p
    // puts 43680 (1280 over 1920) and 43671 (720 over 1080) in the down-scalers. 480i counts its
    // 240 field lines as 480, giving 29094 up. A direction that scales is enabled with 0x47.
    const struct {
        const char* name;
        int width, lines;
        bool interlaced;
        int ohw, ovw;
        Values factors;  // horizontal up, vertical up, horizontal down, vertical down
        Values enables;  // horizontal up, down; vertical up, down
        Values filters;  // set, load, set, load
        std::uint32_t writeWidth, lineCount;
    } cases[] = {
        {"1080p to 720p", 1920, 1080, false, 1280, 720, {0, 0, 43680, 43671}, {0, 0x47, 0, 0x47},
         {12, 0x83, 8, 0x82}, 1280, 721},
        {"480i to 1080p", 720, 240, true, 1920, 1080, {24555, 29094, 0, 0}, {0x47, 0, 0x47, 0},
         {46, 0x81, 46, 0x80}, 720, 1083},
        {"1080i on 1080 lines: no vertical scaling", 1920, 540, true, 1920, 1080, {0, 0, 0, 0}, {0, 0, 0, 0},
         {46, 0x81, 46, 0x80}, 1920, 1081},
        {"1920 to 720 wide", 1920, 1080, false, 720, 1080, {0, 0, 24555, 0}, {0, 0x47, 0, 0},
         {4, 0x83, 46, 0x80}, 720, 1081},
    };
    // Each case clears the logs so the filter writes collected below come from this programming
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->ClearLogs();
        Input(0, c.width, c.lines, c.interlaced);
        set_display_window(0, 0, c.width, 0, c.lines, 0, c.ohw, 0, c.ovw);
        EXPECT_EQ((Values{Reg(0x044102), Reg(0x044602), Reg(0x074702), Reg(0x074C02)}), c.factors);
        EXPECT_EQ((Values{Reg(0x043E01), Reg(0x074401), Reg(0x044301), Reg(0x074901)}), c.enables);
        Values filters;
        // Filter writes land in bank 0 as a set then a load, the horizontal pair first. The loads
        // read 0x83 and 0x82 when down-scaling and 0x81 and 0x80 otherwise, and the sets come from
        // the filter tables, such as 12 and 8 for 0.67.
        for (const auto& w : sim_->ChipWrites()) {
            if (w.bank == 0 && (w.reg == 0x7C || w.reg == 0x7D)) filters.push_back(w.value);
        }
        EXPECT_EQ(filters, c.filters);
        // The write width is the scaled width when down-scaling and the input width otherwise:
        // 1280 and 720 here.
        EXPECT_EQ(Reg(0x071A02), c.writeWidth);
        EXPECT_EQ(Reg(0x040E02), c.lineCount);
        // Capture starts at x 192 + 3 in every case and takes the input's lines plus 6.
        EXPECT_EQ(Reg(0x071802), 192u + 3);
        EXPECT_EQ(Reg(0x071E02), static_cast<std::uint32_t>(c.lines + 6));
    }
}

TEST_F(WindowProgramming, CaptureStartsAtTheInputsFirstLinePlusTheWindowsStart) {
    // The input's active area starts on line 41; an interlaced input counts
    // the window's start in frame lines.
    const struct {
        const char* name;
        bool interlaced;
        int ivst, adjust;
        std::uint32_t line;
    } cases[] = {
        {"whole input", false, 0, 0, 41},
        {"window from line 10, start moved by 2", false, 10, 2, 53},
        {"interlaced window from line 10, start moved by 3", true, 10, 3, 64},
        {"start moved back by 5", false, 0, -5, 36},
    };
    // The capture line is 41, plus the window start, plus the adjustment. An interlaced start is
    // doubled first, so 10 becomes 41 + 20 + 3 = 64, and an adjustment of -5 moves 41 back to 36.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input(0, 1920, 540, c.interlaced);
        PM_IACTVST[0] = c.adjust;
        set_display_window(0, 0, 1920, c.ivst, 500, 0, 1920, 0, 1000);
        EXPECT_EQ(Reg(0x071C02), c.line);
    }
    // PM_IACTVST is a global, so it is put back to 0 for later tests.
    PM_IACTVST[0] = 0;
}

TEST_F(WindowProgramming, OutputPositionAndSizeStepOneValueAtATime) {
    sim_->SetRegister(0x040802, 100);
    // Step_Register moves the register one unit per write from its current 100 down to 97, as the
    // log shows.
    Step_Register(0x040802, 97, 0);
    EXPECT_EQ(Writes(0x040802), (Values{100, 99, 98, 97}));

    // The stepped registers start from what the chip holds, so a second
    // programming of the same windows writes each of them once.
    Input(1, 1280, 720, false);
    // The first programming of channel 1 steps its start from 0 up to 192 + 1280, one write per
    // value, 1473 writes in all.
    set_display_window(1, 0, 1280, 0, 720, 1280, 640, 720, 360);
    EXPECT_EQ(Reg(0x040802, 1), 192u + 1280);
    EXPECT_EQ(Writes(0x040802, 1).size(), 192u + 1280 + 1);
    sim_->ClearLogs();
    set_display_window(1, 0, 1280, 0, 720, 1280, 640, 720, 360);
    for (std::uint32_t reg : {0x040802u, 0x040A02u, 0x040C02u, 0x040E02u}) EXPECT_EQ(Writes(reg, 1).size(), 1u) << reg;
    EXPECT_EQ(Reg(0x040A02, 1), 640u);
    EXPECT_EQ(Reg(0x040C02, 1), 720u + 41 - 4);
}

TEST_F(WindowProgramming, WindowPastTheEndOfTheLineIsCutThere) {
    Input(0, 720, 480, false);
    set_display_window(0, 0, 720, 0, 480, 1500, 720, 0, 480);
    // Ends at 192 + 1500 + 720 = 2412, past 2200 - 5: 217 pixels are cut.
    const Values widths = Writes(0x040A02);
    ASSERT_FALSE(widths.empty());
    // 720 less the 217 cut pixels is 503, the last width written.
    EXPECT_EQ(widths.back(), 503u);
    // The log's largest width is the uncut 720.
    EXPECT_EQ(*std::max_element(widths.begin(), widths.end()), 720u);
}

TEST_F(WindowProgramming, BadWindowsAreClampedNeverWrapped) {
    const struct {
        const char* name;
        int ihst, ihw, ivst, ivw, ohst, ohw, ovst, ovw;
        std::uint32_t startX, startLine, readWidth;
    } cases[] = {
        {"zero-sized", 0, 0, 0, 0, 0, 0, 0, 0, 192, 41 - 4, 0},
        {"far left", 0, 720, 0, 480, -5000, 720, 0, 480, 0, 41 - 4, 720},
        {"far down", 0, 720, 0, 480, 0, 720, 70000, 480, 192, 0xFFFF, 720},
        {"huge input over one pixel", 0, 65535, 0, 65535, 0, 1, 0, 1, 192, 41 - 4, 1},
        {"negative sizes", -8, -720, -8, -480, 0, -1920, 0, -1080, 192, 41 - 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input(0, 720, 480, false);
        set_display_window(0, c.ihst, c.ihw, c.ivst, c.ivw, c.ohst, c.ohw, c.ovst, c.ovw);
        EXPECT_EQ(Reg(0x040802), c.startX);
        EXPECT_EQ(Reg(0x040C02), c.startLine);
        EXPECT_EQ(Reg(0x040A02), c.readWidth);
    }
}

TEST_F(WindowProgramming, FreezeOfAnyNonZeroValueStopsTheFrameWrites) {
    Input(0, 1920, 1080, false);
    // A freeze value of 2 is used to show that any non-zero value, not only 1, stops the frame
    // writes.
    PM_FREEZE[0] = 2;
    set_display_window(0, 0, 1920, 0, 1080, 0, 1920, 0, 1080);
    EXPECT_EQ(Reg(0x071A02), 0u);
}

TEST_F(WindowProgramming, Channel1InDualOutputRunsOnOutput2sTiming) {
    PM_DISPLAY_MODE = 5;
    P2_PANEL_ACT_HST = 260;
    P2_PANEL_ACT_VST = 25;
    P2_PANEL_ACT_VW = 720;
    Input(1, 720, 480, false);
    set_display_window(1, 0, 720, 0, 480, 0, 1280, 0, 720);
    EXPECT_EQ(Reg(0x040802, 1), 260u);
    EXPECT_EQ(Reg(0x040C02, 1), 25u - 6 + 2);
    EXPECT_EQ(Reg(0x044301, 1), 3u);     // the vertical up-scaler of output 2
    EXPECT_EQ(Reg(0x040E02, 1), 721u);  // min(720 + 3, 720 + 3) - 2
    // The filter loads name channel 1.
    EXPECT_EQ(Writes(0x007D01), (Values{0x85, 0x84}));
}

TEST_F(WindowProgramming, ChannelOutsideZeroAndOneProgramsNothing) {
    set_display_window(2, 0, 720, 0, 480, 0, 1920, 0, 1080);
    set_display_window(-1, 0, 720, 0, 480, 0, 1920, 0, 1080);
    // Neither channel 2 nor channel -1 reaches the chip log.
    EXPECT_TRUE(sim_->ChipLog().empty());
}

TEST_F(WindowProgramming, InputWindowFollowsTheMeasuredInput) {
    const struct {
        const char* name;
        int ch, mode, scan, width, lines, port;
        WindowRect window;
    } cases[] = {
        {"whole input", 0, 1, 0, 1920, 1080, 0, {0, 1920, 0, 1080}},
        {"native crop in mode 0 centres the panel's part", 0, 0, 1, 2560, 1440, 0, {320, 1920, 180, 1080}},
        {"native crop only where larger", 0, 0, 1, 720, 1440, 0, {0, 720, 180, 1080}},
        {"no crop outside mode 0", 0, 1, 1, 2560, 1440, 0, {0, 2560, 0, 1440}},
        {"channel 1 in a multi-window mode", 1, 1, 0, 1280, 720, 1, {0, 1280, 0, 720}},
        {"channel 1 in single-window mode", 1, 0, 0, 1280, 720, 1, {0, 0, 0, 0}},
        {"no input: channel 0's output window", 0, 1, 0, 0, 0, 0, {0, 1920, 0, 1080}},
        {"no input on port 1: channel 1's output window", 0, 1, 0, 0, 0, 1, {1280, 640, 720, 360}},
        {"no input on port 3: the channel's own output window", 1, 1, 0, 0, 0, 3, {1280, 640, 720, 360}},
    };
    // In mode 0, a native crop centres a panel-sized part of a larger input, (2560 - 1920) / 2 =
    // 320 and (1440 - 1080) / 2 = 180, but only in a direction where the input is larger. Without
    // input, the window falls back to an output window picked by the port.
    for (const auto& c : cases) {
        PM_DISPLAY_MODE = c.mode;
        PM_SCAN = c.scan;
        PI_ACT_HW[c.ch] = c.width;
        PI_ACT_VW[c.ch] = c.lines;
        (c.ch == 0 ? PM_SEL_INPUT_MAIN : PM_SEL_INPUT_SUB) = c.port;
        calc_input_window_init(c.ch);
        const WindowRect w{PM_IWIN_HST[c.ch], PM_IWIN_HW[c.ch], PM_IWIN_VST[c.ch], PM_IWIN_VW[c.ch]};
        EXPECT_EQ(w, c.window) << c.name << ": " << w.hst << ", " << w.hw << ", " << w.vst << ", " << w.vw;
    }
}

TEST_F(WindowProgramming, OutputWindowCalculationsWriteTheModel) {
    PM_DISPLAY_MODE = 1;
    PI_ACT_HW[1] = 1280;
    // Display mode 1 gives channel 1 the bottom-right third of the panel; calc_display_window_p2
    // then replaces it with output 2's whole 1280 × 720 active area.
    calc_display_window_init(1);
    EXPECT_EQ(OutputWindow(1), (WindowRect{1280, 640, 720, 360}));
    P2_PANEL_ACT_HW = 1280;
    P2_PANEL_ACT_VW = 720;
    calc_display_window_p2();
    EXPECT_EQ(OutputWindow(1), (WindowRect{0, 1280, 0, 720}));
    const WindowRect before = OutputWindow(0);
    // Calls for channel 2 and channel -1 must leave channel 0's output window as it was.
    calc_display_window_init(2);
    calc_input_window_init(-1);
    EXPECT_EQ(OutputWindow(0), before);
}

TEST_F(WindowProgramming, SingleInputBuildScalesInsideTheUpdateBracket) {
    // 1080p shown at 720p size on channel 0.
    Input(0, 1920, 1080, false);
    Windows(0, {0, 1920, 0, 1080}, {0, 1280, 0, 720});
    sim_->SetPeriodicBits(0x177C04, 0x07, 0);
    build_picture(0);
    // The update register reads 0x4924 before the window's writes and 0x1D49 after them. Between
    // them, in hex, 500 is the 1280 write width, AAA0 and AA97 are the 43680 and 43671 down
    // factors, and C and 8 are the filter sets.
    EXPECT_EQ(Trace({{0x000402, "update"},
                     {0x071A02, "write width"},
                     {0x044102, "h up"},
                     {0x044602, "v up"},
                     {0x074702, "h down"},
                     {0x074C02, "v down"},
                     {0x007C01, "set"},
                     {0x007D01, "load"}}),
              (std::vector<std::string>{"update 4924", "write width 500", "h up 0", "v up 0", "h down AAA0",
                                               "v down AA97", "set C", "load 83", "set 8", "load 82",
                                               "update 1D49"}));
}

}  // namespace

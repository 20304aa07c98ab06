// Dual input: the input split and its shared frame buffers, the window
// programming of both channels from one channel's windows, and the split of
// one window over two outputs, on the simulated board.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "WindowFixture.h"
#include "device/video/Build_Picture.h"
#include "device/video/Display_Window.h"
#include "device/video/Dual_Input.h"
#include "device/video/ZORVA_Param.h"

namespace {

// The split starts 2 pixels before a quarter of the width and ends 14 after it: 3840 / 4 = 960
// gives 958 and 974, and 1922 / 4 truncates to 480, giving 478 and 494. The other four values are
// fixed.
TEST(InputSplitFor, CutsTheInputAtAQuarterOfTheWidth) {
    const struct {
        int width, start, end;
    } cases[] = {{3840, 958, 974}, {1922, 478, 494}, {1280, 318, 334}};
    for (const auto& c : cases) {
        const InputSplit split = InputSplitFor(c.width);
        EXPECT_EQ(split.values[0], 15);
        EXPECT_EQ(split.values[1], 0x81);
        EXPECT_EQ(split.values[2], c.start) << c.width;
        EXPECT_EQ(split.values[3], c.end) << c.width;
        EXPECT_EQ(split.values[4], 5);
        EXPECT_EQ(split.values[5], 0xC0);
    }
}

TEST(DualOutputSegment, EachOutputShowsItsPartOfTheDoubleWidthRaster) {
    const struct {
        const char* name;
        int ihst, ihw, ivst, ivw, ohst, ohw, ovst, ovw;
        OutputSegment output1, output2;
    } cases[] = {
        {"half on each output",
         0, 960, 0, 1080, 960, 960, 0, 1080,
         {960, 0, 960, 1080, 0, 0, 960, 1080},
         {0, 0, 960, 1080, 960, 0, 960, 1080}},
        {"entirely on output 1: output 2 gets nothing and the whole source",
         10, 480, 20, 540, 0, 480, 0, 1080,
         {0, 0, 960, 1080, 10, 20, 960, 540},
         {0, 0, 0, 0, 10, 20, 960, 540}},
        {"starting left of output 1",
         0, 960, 0, 1080, 0xFF38, 960, 0, 1080,
         {0, 0, 1720, 1080, 200, 0, 1720, 1080},
         {0, 0, 0, 0, 0, 0, 1920, 1080}},
        {"starting above the outputs",
         0, 960, 0, 1080, 0, 960, 0xFF9C, 1080,
         {0, 0, 1920, 980, 0, 100, 1920, 980},
         {0, 0, 0, 0, 0, 0, 1920, 1080}},
        {"empty output window",
         0, 960, 0, 1080, 100, 0, 0, 0,
         {0, 0, 0, 0, 0, 0, 1920, 1080},
         {0, 0, 0, 0, 0, 0, 1920, 1080}},
    };
    // Each case checks both outputs through the same call, with k 0 and 1, on a 1920 × 1080 panel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 2; ++k) {
            const OutputSegment part =
                DualOutputSegment(k, c.ihst, c.ihw, c.ivst, c.ivw, c.ohst, c.ohw, c.ovst, c.ovw, 1920, 1080);
            const OutputSegment& expected = k == 0 ? c.output1 : c.output2;
            EXPECT_EQ(part, expected) << "output " << k + 1 << ": " << part.outputX << " " << part.outputY << " "
                                      << part.outputWidth << " " << part.outputLines << " " << part.sourceX << " "
                                      << part.sourceY << " " << part.sourceWidth << " " << part.sourceLines;
        }
    }
    // No panel: nothing is shown, nothing divides by zero.
    EXPECT_EQ(DualOutputSegment(0, 0, 960, 0, 1080, 0, 960, 0, 1080, 0, 0).outputWidth, 0);
}

// ---------------------------------------------------------------- on the simulated board

class DualInput : public WindowProgramming {
protected:
    // Four frame buffers 0x2400000 bytes apart, each offset by 4 bytes per pixel, so Buffers(960)
    // starts at 3840.
    static Values Buffers(std::uint32_t pixels) {
        const std::uint32_t o = 4 * pixels;
        return {o, 0x2400000 + o, 0x4800000 + o, 0x6C00000 + o};
    }
    // The same four bases rotated by one, last first; the write side is compared with this order
    // and the read side with Buffers.
    static Values WriteBuffers(std::uint32_t pixels) {
        const std::uint32_t o = 4 * pixels;
        return {0x6C00000 + o, o, 0x2400000 + o, 0x4800000 + o};
    }
    // The six split registers, in the order of InputSplit's values.
    Values Split() const {
        return {Reg(0x005A01), Reg(0x005B01), Reg(0x005C02), Reg(0x005E02), Reg(0x006001), Reg(0x006101)};
    }
    // Two one-byte registers of the given channel, reading 32 with the split on and 16 with it
    // off.
    Values Widths(int ch) const { return {Reg(0x0B2801, ch), Reg(0x0B2901, ch)}; }
};

// With the split on, the call prints the width, writes InputSplitFor(3840)'s values and gives both
// channels the same four buffers, with channel 1 reading from pixel 3840 / 4 = 960. It also clears
// PM_SPLIT_OUTPUT.
TEST_F(DualInput, SplitOnSharesFourBuffersAndOffGivesEachChannelItsOwnBack) {
    PM_DUAL_INPUT = 1;
    PM_SPLIT_OUTPUT = 1;
    testing::internal::CaptureStdout();
    Dual_Input(0, 3840);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dual Input,3840\n");
    EXPECT_EQ(Split(), (Values{15, 0x81, 958, 974, 5, 0xC0}));
    EXPECT_EQ(Side(true, 0), WriteBuffers(0));
    EXPECT_EQ(Side(false, 0), Buffers(0));
    EXPECT_EQ(Side(true, 1), WriteBuffers(0));
    EXPECT_EQ(Side(false, 1), Buffers(960));
    EXPECT_EQ(Widths(0), (Values{32, 32}));
    EXPECT_EQ(Widths(1), (Values{32, 32}));
    EXPECT_EQ(PM_SPLIT_OUTPUT, 0);

    PM_DUAL_INPUT = 0;
    // 0x004F01 is preset to 0xFF so that the 4 read afterwards shows the off path writes it.
    sim_->SetRegister(0x004F01, 0xFF);
    testing::internal::CaptureStdout();
    Dual_Input(0, 3840);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Split(), (Values{0, 0, 0, 0, 0, 0xC0}));  // the last one is left alone
    // With the split off, each channel returns to its own PS_MEM_SC buffers, with the write side
    // rotated as own[3], own[0], own[1], own[2].
    for (int ch = 0; ch < 2; ++ch) {
        const auto* own = PS_MEM_SC[ch];
        EXPECT_EQ(Side(true, ch), (Values{std::uint32_t(own[3]), std::uint32_t(own[0]), std::uint32_t(own[1]),
                                          std::uint32_t(own[2])}));
        EXPECT_EQ(Side(false, ch), (Values{std::uint32_t(own[0]), std::uint32_t(own[1]), std::uint32_t(own[2]),
                                           std::uint32_t(own[3])}));
        EXPECT_EQ(Widths(ch), (Values{16, 16}));
    }
    EXPECT_EQ(Reg(0x004F01), 4u);
}

// Dual output mode with dual input sets PM_SPLIT_OUTPUT and writes 0x45 to 0x004F01; without dual
// input it writes 0x4D and clears the flag.
TEST_F(DualInput, DualOutputModeSplitsTheOutputsToo) {
    PM_DUAL_INPUT = 1;
    testing::internal::CaptureStdout();
    Dual_Mode_Dual_Input(1, 3840);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dual Mode Dual Input\n");
    EXPECT_EQ(Split(), (Values{15, 0x81, 958, 974, 5, 0xC0}));
    EXPECT_EQ(Reg(0x004F01), 0x45u);
    EXPECT_EQ(Reg(0x010802, 1), 0x1B21u);
    EXPECT_EQ(Side(false, 0), Buffers(0));
    // Channel 1 writes from three pixels before the middle and reads from it.
    EXPECT_EQ(Side(true, 1), WriteBuffers(1917));
    // Channel 1 reads from the middle of the dual width, 3840 / 2 = 1920.
    EXPECT_EQ(Side(false, 1), Buffers(1920));
    EXPECT_EQ(PM_SPLIT_OUTPUT, 1);

    PM_DUAL_INPUT = 0;
    Dual_Mode_Dual_Input(1, 3840);
    EXPECT_EQ(Reg(0x004F01), 0x4Du);
    EXPECT_EQ(Widths(1), (Values{16, 16}));
    EXPECT_EQ(PM_SPLIT_OUTPUT, 0);
}

TEST_F(DualInput, MapsOfOddWidthsAndChannelsNeverWrap) {
    // Channels 2 and -1 must leave the chip unwritten.
    Reset_Dual_Mode_Dual_In_Memory_CH(0, 2, 3840);
    Reset_Dual_Mode_Dual_In_Memory_CH(0, -1, 3840);
    EXPECT_TRUE(sim_->ChipWrites().empty());

    // Width 2: channel 1 would write one pixel before buffer 0's start; all
    // four buffers start at their beginning instead, one buffer apart.
    Reset_Dual_Mode_Dual_In_Memory(0, 2);
    EXPECT_EQ(Side(true, 1), WriteBuffers(0));
    PM_DUAL_INPUT = 1;
    // A width of 0 clamps the split start at 0 rather than -2, while the end is 0 / 4 + 14 = 14.
    Dual_Input(0, 0);
    EXPECT_EQ(Reg(0x005C02), 0u);
    EXPECT_EQ(Reg(0x005E02), 14u);
}

// In every case, channel 1's capture starts at 192 + 8. A window start of 100 moves the shared
// write buffers on by 100 / 2 = 50 pixels. Freezing leaves channel 1 no read width, with its read
// side at the buffers' start. Loads come in pairs for the two channels: 0x83 and 0x87 when
// down-scaling.
TEST_F(DualInput, BothChannelsScaleFromOneChannelsWindows) {
    const struct {
        const char* name;
        int ch, ihst, ihw, ohw, freeze;
        std::uint32_t captureX0, writeWidth, readWidth1, upEnable, upFactor, downFactor;
        Values writeSide, readSide1;
        Values loads;
    } cases[] = {
        {"no scaling: the halves of the split width", 0, 0, 1920, 1920, 0, 192 + 4, 1920, 0, 0, 0, 0,
         WriteBuffers(0), Buffers(1920), {0x81, 0x85, 0x80, 0x84}},
        {"up-scaling enables 0xCF", 0, 0, 960, 1920, 0, 192 + 4, 1920, 0, 0xCF, 32751, 0, WriteBuffers(0),
         Buffers(1920), {0x81, 0x85, 0x80, 0x84}},
        {"down-scaling from a start", 0, 100, 1920, 960, 0, 192 + 4, 960, 0, 0, 0, 32751, WriteBuffers(50),
         Buffers(960), {0x83, 0x87, 0x80, 0x84}},
        {"down-scaling frozen", 0, 100, 1920, 960, 1, 192 + 4, 0, 0, 0, 0, 32751, WriteBuffers(50), Buffers(0),
         {0x83, 0x87, 0x80, 0x84}},
        {"channel 1 reads its own window", 1, 0, 1920, 1920, 0, 192 + 4, 1920, 1920, 0, 0, 0, WriteBuffers(0),
         Buffers(1920), {0x81, 0x85, 0x80, 0x84}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input(c.ch, 1920, 1080, false);
        PM_FREEZE[c.ch] = c.freeze;
        sim_->ClearLogs();
        // Channel c.ch's windows program both channels, each capturing 1080 + 13 lines.
        set_display_window_Dual_In(c.ch, c.ihst, c.ihw, 0, 1080, 0, c.ohw, 0, 1080, 3840);
        EXPECT_EQ(Reg(0x071802, 0), c.captureX0);
        EXPECT_EQ(Reg(0x071802, 1), 192u + 8);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(Reg(0x071A02, ch), c.writeWidth) << ch;
            EXPECT_EQ(Reg(0x040802, ch), 192u) << ch;
            EXPECT_EQ(Reg(0x043E01, ch), c.upEnable) << ch;
            EXPECT_EQ(Reg(0x044102, ch), c.upFactor) << ch;
            EXPECT_EQ(Reg(0x074702, ch), c.downFactor) << ch;
            EXPECT_EQ(Reg(0x071E02, ch), 1080u + 13) << ch;
        }
        EXPECT_EQ(Reg(0x040A02, 1), c.readWidth1);
        EXPECT_EQ(Side(true, c.ch), c.writeSide);
        EXPECT_EQ(Side(false, 1), c.readSide1);
        EXPECT_EQ(Writes(0x007D01), c.loads);
        // Freeze is a per-channel global, so it is put back before the next case.
        PM_FREEZE[c.ch] = 0;
    }
}

TEST_F(DualInput, BothChannelsScaleVerticallyFromOneChannelsWindows) {
    const struct {
        const char* name;
        int ch, displayMode, inputLines;
        bool interlaced;
        int ivw, ovw;
        std::uint32_t startLine, lineCount, captureLines, upFactor, downFactor, upEnable, downEnable;
        Values loads;
    } cases[] = {
        // 1080 lines onto 540: factor (539 x 65536 / 1079 + 1), filter set 6.
        {"down-scaling a progressive input", 0, 0, 1080, false, 1080, 540, 41 - 4, 541, 1080 + 6, 0, 32738, 0,
         0x47, {0x81, 0x85, 0x82, 0x86}},
        // 270 lines a field of a 540-line interlaced input is 540 lines of
        // frame onto 1080.
        {"up-scaling an interlaced input", 0, 0, 540, true, 270, 1080, 41 - 6, 1083, 540 + 13, 32738, 0, 0x47, 0,
         {0x81, 0x85, 0x80, 0x84}},
        {"up-scaling onto output 2's own timing", 1, 5, 540, true, 270, 1080, 25 - 6 + 2, 1081, 540 + 13, 32738, 0, 3,
         0, {0x81, 0x85, 0x80, 0x84}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_DISPLAY_MODE = c.displayMode;
        Input(c.ch, 1920, c.inputLines, c.interlaced);
        sim_->ClearLogs();
        set_display_window_Dual_In(c.ch, 0, 1920, 0, c.ivw, 0, 1920, 0, c.ovw, 3840);
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_EQ(Reg(0x071C02, ch), 41u + 1);
            EXPECT_EQ(Reg(0x071E02, ch), c.captureLines);
            EXPECT_EQ(Reg(0x040C02, ch), c.startLine);
            EXPECT_EQ(Reg(0x044602, ch), c.upFactor);
            EXPECT_EQ(Reg(0x074C02, ch), c.downFactor);
            EXPECT_EQ(Reg(0x044301, ch), c.upEnable);
            EXPECT_EQ(Reg(0x074901, ch), c.downEnable);
            EXPECT_EQ(Reg(0x040E02, ch), c.lineCount);
        }
        EXPECT_EQ(Writes(0x007D01), c.loads);
        // Display mode is reset so the next case starts from mode 0.
        PM_DISPLAY_MODE = 0;
    }
}

TEST_F(DualInput, EmptyAndWideWindowsDoNotStopTheProgramming) {
    Input(0, 1920, 1080, false);
    set_display_window_Dual_In(0, 0, 0, 0, 0, 0, 0, 0, 0, 3840);
    // A start past the line and a width of -1 pass through without stopping the programming, and
    // channel 0's write side stays at the buffers' start.
    set_display_window_Dual_In(0, 5000, 1920, 0, 1080, 3000, -1, 0, 1080, 3840);
    EXPECT_EQ(Side(true, 0), WriteBuffers(0));
    // A start past the end of the line leaves channel 1 no read width, not a
    // wrapped one.
    set_display_window_Dual_In(0, 0, 1920, 0, 1080, 3000, 1920, 0, 1080, 3840);
    EXPECT_EQ(Writes(0x040A02, 1).back(), 0u);
    // Channel 2 and the zero-sized dual-output window only have to run through; the log is then
    // cleared so that only channel -1 is judged.
    set_display_window_Dual_In(2, 0, 1920, 0, 1080, 0, 1920, 0, 1080, 3840);
    set_display_window_Dual_In_Dual_Out(0, 0, 0, 0, 0, 0, 0, 0, 0, 3840);
    sim_->ClearLogs();
    set_display_window_Dual_In_Dual_Out(-1, 0, 960, 0, 1080, 0, 960, 0, 1080, 1920);
    EXPECT_TRUE(sim_->ChipWrites().empty());
}

TEST_F(DualInput, DualOutputProgramsEachOutputsPartOnItsChannel) {
    // One 1920-wide source over two 1920-wide outputs from raster x 960.
    Input(0, 1920, 1080, false);
    // Output 1's part starts at x 192 + 960 and reads 960 + 4 pixels; output 2's part starts 4
    // pixels early and reads 960.
    set_display_window_Dual_In_Dual_Out(0, 0, 960, 0, 1080, 960, 960, 0, 1080, 1920);
    EXPECT_EQ(Reg(0x040802, 0), 192u + 960);
    EXPECT_EQ(Reg(0x040802, 1), 192u - 4);  // output 2's part starts 4 pixels early
    EXPECT_EQ(Reg(0x040A02, 0), 960u + 4);
    EXPECT_EQ(Reg(0x040A02, 1), 960u);
    EXPECT_EQ(Reg(0x071802, 0), 192u + 4);
    EXPECT_EQ(Reg(0x071802, 1), 192u + 8);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(Reg(0x071A02, ch), 960u) << ch;  // each half takes half of the source
        EXPECT_EQ(Reg(0x043E01, ch), 0u) << ch;
        EXPECT_EQ(Reg(0x040E02, ch), 1081u) << ch;
    }
    // Channel 1 writes from its part's source start, 4 pixels early.
    EXPECT_EQ(Side(true, 1), WriteBuffers(956));
    EXPECT_EQ(Side(false, 1), Buffers(960));
    // Each output issues the same four loads, one pair per channel, so the list repeats.
    EXPECT_EQ(Writes(0x007D01), (Values{0x81, 0x85, 0x80, 0x84, 0x81, 0x85, 0x80, 0x84}));

    // A window on output 1 alone gives output 2 no size.
    sim_->ClearLogs();
    set_display_window_Dual_In_Dual_Out(0, 0, 480, 0, 1080, 0, 480, 0, 1080, 1920);
    EXPECT_EQ(Reg(0x040A02, 1), 0u);
    // Output 2's line count drops to 1, yet its write width stays 960.
    EXPECT_EQ(Reg(0x040E02, 1), 1u);
    EXPECT_EQ(Reg(0x071A02, 1), 960u);
}

TEST_F(DualInput, DualOutputScalesEachOutputsPartAcross) {
    // One window 1920 raster pixels wide from raster x 960 (or 3840 from 0),
    // half on each output; the buffers of a side always lie one buffer apart,
    // also where the write offset (source start - 4) falls before the start.
    const struct {
        const char* name;
        int ihst, ihw, ohst, ohw;
        std::uint32_t startX[2], readWidth, writeWidth[2], upFactor, downFactor, upEnable, downEnable;
        Values writeSide0, writeSide1, readSide1;
        Values loads;
    } cases[] = {
        {"down-scaling: the fixed split map", 0, 1920, 960, 960, {192 + 960, 192 - 4}, 960, {960, 960}, 0, 32751,
         0, 0x47, WriteBuffers(0), WriteBuffers(1920 - 3), Buffers(960), {0x83, 0x87, 0x80, 0x84}},
        {"up-scaling: each part writes from its source start", 100, 480, 960, 960, {192 + 960 - 6, 192 - 6}, 484,
         {960, 960}, 32734, 0, 0xCF, 0, WriteBuffers(96), WriteBuffers(576), Buffers(960),
         {0x81, 0x85, 0x80, 0x84}},
        {"up-scaling from two pixels into the source", 2, 960, 0, 1920, {192 - 6, 192 - 6}, 964, {960, 960}, 32751,
         0, 0xCF, 0, WriteBuffers(0), WriteBuffers(958), Buffers(960), {0x81, 0x85, 0x80, 0x84}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input(0, 1920, 1080, false);
        sim_->ClearLogs();
        set_display_window_Dual_In_Dual_Out(0, c.ihst, c.ihw, 0, 1080, c.ohst, c.ohw, 0, 1080, 1920);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            // Down-scaling starts the parts at 192 + 960 and 192 - 4; up-scaling starts both 6
            // pixels earlier.
            EXPECT_EQ(Reg(0x040802, k), c.startX[k]);
            EXPECT_EQ(Reg(0x040A02, k), c.readWidth);
            EXPECT_EQ(Reg(0x071A02, k), c.writeWidth[k]);
            EXPECT_EQ(Reg(0x044102, k), c.upFactor);
            // Only down-scaling writes its factor; the enables switch it off.
            EXPECT_EQ(Writes(0x074702, k), c.downFactor != 0 ? Values{c.downFactor} : Values{});
            EXPECT_EQ(Reg(0x043E01, k), c.upEnable);
            EXPECT_EQ(Reg(0x074401, k), c.downEnable);
            EXPECT_EQ(Reg(0x040E02, k), 1081u);
        }
        EXPECT_EQ(Reg(0x071802, 0), 192u + 4);
        EXPECT_EQ(Reg(0x071802, 1), 192u + 8);
        EXPECT_EQ(Side(true, 0), c.writeSide0);
        EXPECT_EQ(Side(true, 1), c.writeSide1);
        EXPECT_EQ(Side(false, 1), c.readSide1);
        // Both outputs issue the case's four loads, so the expected list is doubled.
        Values loads = c.loads;
        loads.insert(loads.end(), c.loads.begin(), c.loads.end());
        EXPECT_EQ(Writes(0x007D01), loads);
    }
}

TEST_F(DualInput, BuildProgramsBothChannelsPassByPassInsideTheBracket) {
    Input(0, 1920, 1080, false);
    PM_SIGMODE[0] = -1;  // the split width stays as set
    PM_DUAL_INPUT = 1;
    // The dual width of 3840 puts channel 1's read start at 960 pixels, which is 4 × 960 = 0xF00
    // bytes in the trace.
    PM_DUAL_WIDTH = 3840;
    Windows(0, {0, 1920, 0, 1080}, {0, 1920, 0, 1080});
    sim_->SetPeriodicBits(0x177C04, 0x07, 0);
    // Both channels' widths go from 0x3C0 (960) to 0x780 (1920), and channel 1's read base moves
    // from 0xF00 to 0x1E00, that is 4 × 1920. Each of the two passes is bracketed by 0x4924 and
    // 0x1D49.
    build_picture(0);
    // Pass 0 maps the shared buffers and programs both channels' scalers from
    // channel 0's window; pass 1 programs no window.
    EXPECT_EQ(Trace({{0x000402, "update"},
                     {0x161804, "read 1"},
                     {0x071A02, "width 0"},
                     {0x121A02, "width 1"},
                     {0x007D01, "load"}}),
              (std::vector<std::string>{"update 4924", "read 1 F00", "width 0 3C0", "width 1 3C0", "width 0 780",
                                        "width 1 780", "read 1 1E00", "load 81", "load 85", "load 80", "load 84",
                                        "update 1D49", "update 4924", "update 1D49"}));
}

}  // namespace

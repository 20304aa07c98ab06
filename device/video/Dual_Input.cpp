/*
 * Splits one wide input into a left and a right half and lets both channels' scalers share four
 * frame buffers. Dual_Input and Dual_Mode_Dual_Input turn the split on or off, then lay the
 * buffers out through the Reset_* maps. The window programmers write capture and position
 * registers first and buffer maps next. They then write scale words, scaler enables, filter sets
 * and the line count, and sharpness comes last. set_display_window_Dual_In drives both channels
 * from one channel's windows, while the dual-output version cuts the window with DualOutputSegment
 * and programs channel k for output k.
 */
#include "device/video/Dual_Input.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "device/video/Display_Window.h"
#include "device/video/RegisterMap.h"
#include "device/video/Scaler_Frames.h"
#include "device/video/Set_Color.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

// The four frame buffers both channels share in dual-input mode, 36 MiB
// apart, and their line-width code.
constexpr long long kSharedBuffer[4] = {0x0, 0x2400000, 0x4800000, 0x6C00000};
// Written to each channel's read and write width registers in place of PS_MWI_SC, which splitOff
// puts back.
constexpr int kSharedLineWidth = 32;
// Pixel offsets become byte addresses at this size, so 960 pixels lie 3840 bytes past each
// buffer's base.
constexpr long long kBytesPerPixel = 4;
// Channel 1 reads the right half from this many pixels into each buffer
// until a window programming moves it.
constexpr int kRightHalfPixels = 960;

// Split-control values of the output-2 clock mode register and output 2's
// sync word while one input drives both outputs.
constexpr int kSplitOff = 4;
// Dual_Mode_Dual_Input writes the on value when it enters, and splitOff writes the off value when
// it leaves; Dual_Input's own exit uses kSplitOff instead.
constexpr int kSplitDualOutputOn = 0x45;
constexpr int kSplitDualOutputOff = 0x4D;
constexpr int kDualOutputSync = 0x1B21;

// Writes the same clamped value to channel 0 and then to channel 1.
void both(int address, long long value) {
    Write_Register_Clamped(address, value, 0);
    Write_Register_Clamped(address, value, 1);
}

// The pixel offset into the buffers, kept where every buffer's address can
// take it: the four addresses of a side must stay one buffer apart, or one
// frame in four would be shifted against the others.
long long bufferOffset(long long pixels) {
    // Buffer 3 has the highest base, so an offset that fits there fits all four: (0xFFFFFFFF -
    // 0x6C00000) / 4 = 1045430271. A negative offset becomes 0, as with width 4 in display mode 5
    // (2 - 3 = -1).
    constexpr long long kMaxOffset = (0xFFFFFFFFLL - kSharedBuffer[3]) / kBytesPerPixel;
    return std::clamp(pixels, 0LL, kMaxOffset);
}

// Buffer 2 at offset 960 gives 0x4800000 + 3840.
long long bufferAt(int buffer, long long offset) { return kSharedBuffer[buffer] + kBytesPerPixel * offset; }

// The write side holds buffers 3, 0, 1, 2, the read side 0, 1, 2, 3, each
// `pixels` into its buffer.
void writeSide(int ch, long long pixels) {
    const long long offset = bufferOffset(pixels);
    for (int i = 0; i < 4; ++i) Write_Register_Clamped(kScalerWrite[i], bufferAt(kScalerWriteBuffer[i], offset), ch);
}

void readSide(int ch, long long pixels) {
    const long long offset = bufferOffset(pixels);
    for (int i = 0; i < 4; ++i) Write_Register_Clamped(kScalerRead[i], bufferAt(i, offset), ch);
}

void sharedLineWidths(int ch) {
    // Both channels then use the same line width, so their pictures line up in the shared buffers.
    write_ZORV(kScalerWriteWidth, kSharedLineWidth, ch);
    write_ZORV(kScalerReadWidth, kSharedLineWidth, ch);
}

void splitOn(int width) {
    // The six split values are written to channel 0's registers only.
    const InputSplit split = InputSplitFor(width);
    for (int i = 0; i < 6; ++i) Write_Register_Clamped(kInputSplit[i], split.values[i], 0);
}

// Leaving dual input: each channel gets its own buffers and line widths back
// and the split registers go to 0 (the last one is left alone).
void splitOff(int splitControl) {
    // Each channel's widths come back from its own PS_MWI_SC entry before the frame addresses are
    // restored.
    for (int ch = 0; ch < 2; ++ch) {
        write_ZORV(kScalerWriteWidth, PS_MWI_SC[ch], ch);
        write_ZORV(kScalerReadWidth, PS_MWI_SC[ch], ch);
    }
    for (int i = 0; i < 5; ++i) write_ZORV(kInputSplit[i], 0, 0);
    restore_scaler_frame_addresses(0);
    restore_scaler_frame_addresses(1);
    write_ZORV(kOutput2ClockMode, splitControl, 0);
    PM_SPLIT_OUTPUT = 0;
}

void scalerEnables(int ch, double r, double rv, bool output2) {
    // A ratio of exactly 1 turns off both horizontal scalers. For example, 960 pixels shown on
    // 1920 give r = 2, so only the up scaler is enabled, at 0xCF. On output 2's timing the
    // vertical up scaler takes 3 instead of 0x47.
    write_ZORV(kHorizontalUpScalerEnable, r > 1.0 ? 0xCF : 0, ch);
    write_ZORV(kHorizontalDownScalerEnable, r < 1.0 ? 0x47 : 0, ch);
    write_ZORV(kVerticalUpScalerEnable, rv > 1.0 ? (output2 ? 3 : 0x47) : 0, ch);
    write_ZORV(kVerticalDownScalerEnable, rv < 1.0 ? 0x47 : 0, ch);
}

// Each set is loaded for channel 0 and then for channel 1.
void loadFilters(double r, double rv, bool hdown, bool vdown) {
    // The set number is written first, then two load commands. Scaling down adds 2 to each
    // command: horizontal 0x81 and 0x85 become 0x83 and 0x87, and vertical 0x80 and 0x84 become
    // 0x82 and 0x86.
    write_ZORV(kFilterCoefficientSet, HorizontalFilterSet(r), 0);
    write_ZORV(kFilterCoefficientLoad, 0x81 + 2 * hdown, 0);
    write_ZORV(kFilterCoefficientLoad, 0x85 + 2 * hdown, 0);
    write_ZORV(kFilterCoefficientSet, VerticalFilterSet(rv), 0);
    write_ZORV(kFilterCoefficientLoad, 0x80 + 2 * vdown, 0);
    write_ZORV(kFilterCoefficientLoad, 0x84 + 2 * vdown, 0);
}

}  // namespace

// ---------------------------------------------------------------- computations

InputSplit InputSplitFor(int width) {
    InputSplit split;
    // Integer division: a width of 3840 gives a quarter of 960 and values 958 and 974, while 1922
    // gives 480.
    const int quarter = width / 4;
    const int values[6] = {15, 0x81, quarter - 2, quarter + 14, 5, 0xC0};
    std::copy(std::begin(values), std::end(values), split.values);
    return split;
}

OutputSegment DualOutputSegment(int k, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw,
                                int panelWidth, int panelLines) {
    // Starts are read as signed 16-bit, so 0xFFF0 puts the window 16 pixels left of or above the
    // raster. Widths keep 15 bits and are doubled, and heights keep 16 bits.
    const long long ox = static_cast<std::int16_t>(ohst);
    const long long oy = static_cast<std::int16_t>(ovst);
    const long long oy0 = std::max(oy, 0LL);
    const long long outW = 2LL * (ohw & 0x7FFF);
    const long long outH = ovw & 0xFFFF;
    const long long srcW = 2LL * (ihw & 0x7FFF);
    const long long srcH = ivw & 0xFFFF;
    const long long oxEnd = ox + outW;
    const long long oyEnd = oy + outH;
    // Output k covers raster x from k * panelWidth up to, but not including, (k + 1) * panelWidth.
    const long long start = static_cast<long long>(k) * panelWidth;
    const long long end = start + panelWidth;

    OutputSegment part;
    part.sourceX = ihst;
    part.sourceY = ivst;
    part.sourceWidth = static_cast<int>(srcW);
    part.sourceLines = static_cast<int>(srcH);
    // An empty window or output shows nothing here and keeps the whole
    // source, as a window that misses the output does.
    if (outW <= 0 || outH <= 0 || panelWidth <= 0 || panelLines <= 0) return part;
    if (!(ox < end && start < oxEnd && oy < panelLines && oyEnd > 0)) return part;

    // Example: panel 1920, ohst 1000, ohw 800 gives a width of 1600 ending at 2600. Output 0 shows
    // 1000 to 1920 (920 pixels), and output 1 shows 680 pixels starting at its x 0. With ihw 800
    // the scale is 1.0, so output 1's source starts at ihst + 920.
    const long long x0 = std::max(ox, start);
    const long long partW = (std::min(oxEnd, end) - x0) & 0xFFFF;
    // The top is clipped at 0 through oy0 and the bottom at panelLines.
    const long long partH = (std::min(oyEnd, static_cast<long long>(panelLines)) - oy0) & 0xFFFF;
    const float hs = static_cast<float>(srcW) / static_cast<float>(outW);
    const float vs = static_cast<float>(srcH) / static_cast<float>(outH);
    // The source start wraps into 16 bits, and the line start below is held at the int range
    // instead.
    part.sourceX = static_cast<std::int16_t>(TruncateToInt(hs * static_cast<float>(x0 - ox)) + ihst);
    part.sourceWidth = TruncateToInt(hs * static_cast<float>(partW)) & 0xFFFF;
    part.sourceY = ClampToInt(static_cast<long long>(TruncateToInt(vs * static_cast<float>(oy0 - oy))) + ivst);
    part.sourceLines = TruncateToInt(vs * static_cast<float>(partH)) & 0xFFFF;
    part.outputX = static_cast<int>(x0 - start);
    part.outputY = static_cast<int>(oy0);
    part.outputWidth = static_cast<int>(partW);
    part.outputLines = static_cast<int>(partH);
    return part;
}

// ---------------------------------------------------------------- input split

void Dual_Input(int /*ignored*/, int width) {
    // splitOff also clears PM_SPLIT_OUTPUT, so the off path needs no write of its own.
    if (PM_DUAL_INPUT == 0) {
        splitOff(kSplitOff);
        return;
    }
    std::printf("Dual Input,%d\n", width);
    // The split must be on before the buffer map is laid out; the first argument plays no part.
    splitOn(width);
    Reset_Dual_In_Memory();
    PM_SPLIT_OUTPUT = 0;
}

void Dual_Mode_Dual_Input(int sel, int width) {
    if (PM_DUAL_INPUT == 0) {
        splitOff(kSplitDualOutputOff);
        return;
    }
    std::printf("Dual Mode Dual Input\n");
    splitOn(width);
    // The sync word goes to channel 1's register and the clock mode to channel 0's.
    write_ZORV(kOutput2ClockMode, kSplitDualOutputOn, 0);
    write_ZORV(kOutputSyncWord, kDualOutputSync, 1);
    Reset_Dual_Mode_Dual_In_Memory_CH(sel, 0, width);
    Reset_Dual_Mode_Dual_In_Memory_CH(sel, 1, width);
    PM_SPLIT_OUTPUT = 1;
}

// ---------------------------------------------------------------- frame-buffer maps

void Reset_Dual_In_Memory() {
    // Both channels write from offset 0, but channel 1 reads from the right half.
    writeSide(0, 0);
    readSide(0, 0);
    sharedLineWidths(0);
    writeSide(1, 0);
    readSide(1, kRightHalfPixels);
    sharedLineWidths(1);
}

void Reset_Dual_Mode_Dual_In_Memory(int sel, int width) {
    Reset_Dual_Mode_Dual_In_Memory_CH(sel, 0, width);
    Reset_Dual_Mode_Dual_In_Memory_CH(sel, 1, width);
}

void Reset_Dual_Mode_Dual_In_Memory_CH(int /*sel*/, int k, int width) {
    if (k == 0) {
        writeSide(0, 0);
        readSide(0, 0);
        sharedLineWidths(0);
    } else if (k == 1) {
        // Channel 1 writes from three pixels before the middle, so the two
        // halves meet without a seam, and reads from the middle.
        const int half = width / 2;
        // Example: width 1920 gives half 960, so channel 1 writes from 957 and reads from 960; an
        // odd width loses its last pixel to the division.
        writeSide(1, static_cast<long long>(half) - 3);
        readSide(1, half);
        sharedLineWidths(1);
    }
}

// ---------------------------------------------------------------- window programming

void set_display_window_Dual_In(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw,
                                int width) {
    if (!isChannel(ch)) return;
    // s turns field lines into frame lines: interlaced 540 lines × 2 = 1080 are compared with ovw.
    const int s = PI_SCAN_MODE[ch] + 1;
    const int ivh = ClampToInt(static_cast<long long>(s) * ivw);
    const bool hdown = ihw > ohw;
    const bool hup = ihw < ohw;
    const bool vdown = ivh > ovw;
    const bool vup = ivh < ovw;
    const bool p2 = OnOutput2Timing(ch);
    const bool frozen = PM_FREEZE[ch] != 0;
    const Panel panel = PanelOf(ch);
    // The capture start is the measured active start plus the user's PM_IACTHST offset.
    const long long B = static_cast<long long>(PI_ACT_HST[ch]) + PM_IACTHST[ch];
    const long long hs = static_cast<long long>(panel.activeStartX) + ohst;
    const long long captureStartLine = static_cast<long long>(PI_ACT_VST[ch]) + PM_IACTVST[ch] + 1 +
                                       static_cast<long long>(s) * ivst;
    // The window starts 4 lines early, or 6 when scaling up; on output 2's timing an upscale gets
    // 2 back, giving 4.
    const long long startLineOffset = (vup ? -6 : -4) + (vup && p2 ? 2 : 0);

    // Both halves are captured from the same input: channel 0 from the
    // window's start, channel 1 from the right half.
    Write_Register_Clamped(kCaptureStartX, B + 4 + ihst, 0);
    Write_Register_Clamped(kCaptureStartX, B + 8, 1);
    // The write width is 0 while PM_FREEZE is set for the channel.
    both(kFrameWriteWidth, frozen ? 0 : (hdown ? ohw : ihw / 2));
    both(kCaptureStartLine, captureStartLine);
    both(kCaptureLineCount, static_cast<long long>(PI_ACT_VW[ch]) + 13);
    both(kOutputWindowStartX, hs);
    const int w = std::min(hdown ? ohw : ihw, panel.activeWidth);
    // When ch is 0, channel 1 gets a read width of 0, and the right-edge cut below is tested on
    // that width.
    const int w1 = ch == 0 ? 0 : w;
    Write_Register_Clamped(kFrameReadWidth, w, 0);
    Write_Register_Clamped(kFrameReadWidth, w1, 1);
    both(kOutputWindowStartLine, static_cast<long long>(ovst) + panel.activeStartLine + startLineOffset);

    // Memory block: both capture starts, channel ch writing from the window's
    // start and channel 1 reading the right half of the split width.
    const auto memoryBlock = [&] {
        Write_Register_Clamped(kCaptureStartX, B + 4, 0);
        Write_Register_Clamped(kCaptureStartX, B + 8, 1);
        writeSide(ch, ihst);
        both(kFrameWriteWidth, frozen ? 0 : width / 2);
        readSide(1, width / 2);
    };

    if (hdown) {
        Write_Register_Clamped(kCaptureStartX, B + 4, 0);
        Write_Register_Clamped(kCaptureStartX, B + 8, 1);
        // hdown means ihw > ohw, so ihw is positive here.
        const long long o = static_cast<long long>(ihst) * ohw / ihw;
        writeSide(ch, o);
        const long long h = static_cast<long long>(ohw) * width / ihw / 2;
        if (frozen) {
            both(kFrameWriteWidth, 0);
            readSide(1, 0);
        } else {
            both(kFrameWriteWidth, h);
            readSide(1, h);
        }
    }
    if (vdown) {
        both(kCaptureStartLine, captureStartLine);
        both(kCaptureLineCount, static_cast<long long>(PI_ACT_VW[ch]) + 6);
    }
    if (hup) {
        both(kOutputWindowStartX, hs);
        memoryBlock();
    }
    if (vup) {
        both(kOutputWindowStartLine, static_cast<long long>(ovst) - 6 + panel.activeStartLine + (p2 ? 2 : 0));
        both(kCaptureLineCount, static_cast<long long>(PI_ACT_VW[ch]) + 13);
    }
    if (!hdown && !hup) memoryBlock();
    // The word is taken as smaller size over larger, so an upscale passes ihw first.
    both(kHorizontalUpScale, hup ? ScaleWord(ihw, ohw) : 0);

    const double r = ScaleRatio(ohw, ihw);
    // Only w1 is measured against the line's end, but the shortened width is written to both
    // channels.
    if (const auto cut = RightEdgeCut(hs, w1, r, panel.horizontalTotal)) {
        both(kFrameReadWidth, std::min(ClampToInt(static_cast<long long>(w1) - *cut), panel.activeWidth));
    }

    both(kVerticalUpScale, vup ? ScaleWord(ivh, ovw) : 0);
    both(kHorizontalDownScale, hdown ? ScaleWord(ohw, ihw) : 0);
    both(kVerticalDownScale, vdown ? ScaleWord(ovw, ivh) : 0);

    const double rv = ScaleRatio(ovw, ivh);
    // Both channels get the same ratios, because they scale halves of one picture.
    scalerEnables(0, r, rv, p2);
    scalerEnables(1, r, rv, p2);
    loadFilters(r, rv, hdown, vdown);

    // The count is worked out from ch's input and written to both channels.
    both(kOutputLineCount, OutputLineCount(LineCounting(ch, vdown, vup, ovw, panel)));

    // Sharpness comes after the scale words, since its compensation depends on the same ratios.
    Sharpness_H_Compensate_Fun(ch, ihw, ivh, ohw, ovw);
    set_sharpness(ch);
}

void set_display_window_Dual_In_Dual_Out(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst,
                                         int ovw, int width) {
    if (!isChannel(ch)) return;
    const int s = PI_SCAN_MODE[ch] + 1;
    const bool hdown = ohw < ihw;
    const bool hup = ihw < ohw;
    // The vertical direction compares field heights here.
    const bool vdown = ovw < ivw;
    const bool vup = ivw < ovw;
    const bool p2 = OnOutput2Timing(ch);
    const bool frozen = PM_FREEZE[ch] != 0;
    const Panel panel = PanelOf(ch);
    const long long B = static_cast<long long>(PI_ACT_HST[ch]) + PM_IACTHST[ch];
    const long long activeLines = static_cast<long long>(PI_ACT_VW[ch]);

    // Each pass takes one output's segment, measured on output 1's panel size, and programs
    // channel k for it.
    for (int k = 0; k < 2; ++k) {
        const OutputSegment part =
            DualOutputSegment(k, ihst, ihw, ivst, ivw, ohst, ohw, ovst, ovw, PS_PANEL_ACT_HW, PS_PANEL_ACT_VW);
        int pwk = part.outputWidth;
        const int phk = part.outputLines;
        const int iwk = part.sourceWidth;
        // The segment's source height is in field lines; s turns it into frame lines for the
        // vertical ratio.
        const int ivhk = ClampToInt(static_cast<long long>(s) * part.sourceLines);
        const long long startX = static_cast<long long>(panel.activeStartX) + part.outputX;
        // Output 2's part starts four pixels early to meet output 1's edge.
        const long long seamStartX = startX - (k == 1 ? 4 : 0);
        const long long captureStartLine =
            static_cast<long long>(PM_IACTVST[ch]) + PI_ACT_VST[ch] + static_cast<long long>(s) * part.sourceY;

        // Channel 0 captures from the segment's source start, and channel 1 at a fixed 8 past B.
        Write_Register_Clamped(kCaptureStartX, k == 0 ? B + 4 + part.sourceX : B + 8, k);
        Write_Register_Clamped(kFrameWriteWidth, frozen ? 0 : (hup ? ihw : (hdown ? pwk : iwk)), k);
        Write_Register_Clamped(kCaptureStartLine, captureStartLine, k);
        Write_Register_Clamped(kCaptureLineCount, activeLines + 13, k);
        Write_Register_Clamped(kOutputWindowStartX, startX, k);
        Write_Register_Clamped(kFrameReadWidth, std::min(hdown ? pwk : iwk, panel.activeWidth), k);
        Write_Register_Clamped(kOutputWindowStartLine,
                               static_cast<long long>(part.outputY) + panel.activeStartLine + (vup ? -6 : -4) +
                                   (vup && p2 ? 2 : 0),
                               k);

        // This branch rewrites both channels' buffer maps on each pass, whatever k is. Channel 1
        // writes from the panel width minus 3 and reads from ohw.
        if (hdown) {
            Write_Register_Clamped(kFrameWriteWidth, frozen ? 0 : ohw, k);
            Write_Register_Clamped(kOutputWindowStartX, seamStartX, k);
            Write_Register_Clamped(kHorizontalDownScale, ScaleWord(ohw, ihw), k);
            writeSide(0, 0);
            readSide(0, 0);
            sharedLineWidths(0);
            writeSide(1, static_cast<long long>(PS_PANEL_ACT_HW) - 3);
            readSide(1, ohw);
            sharedLineWidths(1);
        } else {
            // Passes k as the channel, so each pass maps only its own channel.
            Reset_Dual_Mode_Dual_In_Memory_CH(ch, k, width);
        }
        if (vdown) {
            Write_Register_Clamped(kCaptureStartLine, captureStartLine, k);
            Write_Register_Clamped(kCaptureLineCount, activeLines + 6, k);
            Write_Register_Clamped(kVerticalDownScale, ScaleWord(ovw, ivw), k);
        }
        // Scaling up starts the output 6 pixels early, reads 4 pixels more and writes from 4
        // pixels before the segment's source.
        if (hup) {
            Write_Register_Clamped(kOutputWindowStartX, startX - 6, k);
            Write_Register_Clamped(kFrameReadWidth, std::min(iwk + 4, panel.activeWidth), k);
            Write_Register_Clamped(kCaptureStartX, B + 4, 0);
            Write_Register_Clamped(kCaptureStartX, B + 8, 1);
            Write_Register_Clamped(kFrameWriteWidth, frozen ? 0 : width / 2, k);
            writeSide(k, static_cast<long long>(part.sourceX) - 4);
        }
        if (vup) {
            Write_Register_Clamped(kOutputWindowStartLine,
                                   static_cast<long long>(part.outputY) - 6 + panel.activeStartLine + (p2 ? 2 : 0), k);
            Write_Register_Clamped(kCaptureLineCount, activeLines + 13, k);
        }
        if (hup) {
            Write_Register_Clamped(kHorizontalUpScale, ScaleWord(iwk, pwk), k);
        } else if (hdown) {
            Write_Register_Clamped(kHorizontalUpScale, 0, k);
        } else {
            Write_Register_Clamped(kOutputWindowStartX, seamStartX, k);
            Write_Register_Clamped(kFrameWriteWidth, frozen ? 0 : width / 2, k);
            pwk = std::min(pwk, panel.activeWidth);
            Write_Register_Clamped(kFrameReadWidth, k == 0 ? static_cast<long long>(pwk) + 4 : pwk, k);
            writeSide(1, static_cast<long long>(part.sourceX) - 4);
            Write_Register_Clamped(kHorizontalUpScale, 0, k);
        }
        // The vertical word is worked out from this segment's own line counts, not the whole
        // window's.
        Write_Register_Clamped(kVerticalUpScale, vup ? ScaleWord(ivhk, phk) : 0, k);

        // The ratios come from the segment, so each output's enables and filters follow its own
        // part.
        const double r = ScaleRatio(pwk, iwk);
        const double rv = ScaleRatio(phk, ivhk);
        scalerEnables(k, r, rv, p2);
        loadFilters(r, rv, hdown, vdown);

        // The input side comes from the caller's channel ch and the output lines from this
        // segment.
        Write_Register_Clamped(kOutputLineCount, OutputLineCount(LineCounting(ch, vdown, vup, phk, panel)), k);

        Sharpness_H_Compensate_Fun(k, iwk, ivhk, pwk, phk);
        set_sharpness(k);
    }
}

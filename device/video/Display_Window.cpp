/*
 * Turns the parameter model into window sizes and scaler registers. MainWindow, SubWindow,
 * DisplayWindowOf, OutputLineCount, the scale words and the filter sets work on plain values.
 * calc_input_window_init and calc_display_window_init read the PI_, PS_ and PM_ globals to fill
 * the default PM_IWIN_ and PM_OWIN_ windows. set_display_window then programs one channel's
 * capture area, output window, scale words, scaler enables, filter coefficients and output line
 * count. Write_Register_Clamped fits values to the register width, and Step_Register moves output
 * registers one unit per write. It ends by deriving the sharpness compensation and calling
 * set_sharpness.
 */
#include "device/video/Display_Window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "device/video/RegisterMap.h"
#include "device/video/Set_Color.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

// Aspect modes of PM_SCAN (0 and any value without a rule of its own fill).
constexpr int kAspectNative = 1;
constexpr int kAspectKeepInput = 6;

// Target aspect (height n : width d) and panel-aspect threshold in tenths of
// the table aspect modes 2 to 5.
struct TableAspect {
    int n;
    int d;
    int threshold;
};
// Example: a 1920x1080 panel gives pa = 19200 / 1080 = 17, which is not above 17 for 16:9. The
// height is cut to 1920 x 9 / 16 = 1080, so vst is 0.
constexpr TableAspect kTableAspects[] = {{2, 3, 15}, {3, 4, 13}, {4, 5, 12}, {9, 16, 17}};
constexpr int kFirstTableAspect = 2;

enum class Rule { Fill, Native, Table, KeepInput, TwoThirds, Half };

// Only display mode 1 consults the aspect mode. Modes 2 to 4 pick a fixed rule, and every other
// mode, 0 included, fills the panel.
Rule RuleOf(int mode, int aspect) {
    switch (mode) {
        case 1:
            if (aspect == kAspectNative) return Rule::Native;
            if (aspect >= kFirstTableAspect && aspect < kFirstTableAspect + 4) return Rule::Table;
            if (aspect == kAspectKeepInput) return Rule::KeepInput;
            return Rule::Fill;
        case 2: return Rule::KeepInput;
        case 3: return Rule::TwoThirds;
        case 4: return Rule::Half;
        default: return Rule::Fill;
    }
}

// Channel 1's window of the multi-window modes, on output 1's panel.
WindowRect SubWindow(int mode, int w, int h) {
    // Adding 0.9 before truncation rounds up unless the fraction is under 0.1. A width of 1366
    // gives 910.67 + 0.9, so 911; a width of 1920 gives exactly 1280. Modes 1 and 2 take the right
    // third, mode 3 the right half, and mode 4 the whole panel.
    const int thirdsX = TruncateToInt(2.0 * w / 3.0 + 0.9);
    switch (mode) {
        case 1: return {thirdsX, w / 3, TruncateToInt(2.0 * h / 3.0 + 0.9), h / 3};
        case 2: return {thirdsX, w / 3, TruncateToInt(h / 3.0 + 0.9), h / 3};
        case 3: return {w / 2, w / 2, 0, h};
        case 4: return {0, w, 0, h};
        default: return {};
    }
}

WindowRect MainWindow(const DisplayWindowInputs& in) {
    const long long pw = in.panelWidth;
    const long long ph = in.panelLines;
    const long long iw = in.inputWidth;
    // Input height is lines times (scan mode + 1). For example, 540 lines with scan mode 1 count
    // as 1080.
    const long long ih = static_cast<long long>(in.inputLines) * (in.scanMode + 1);
    const WindowRect fill{0, ClampToInt(pw), 0, ClampToInt(ph)};
    // A panel without lines has no aspect to keep.
    if (ph <= 0) return fill;

    // Aspects in tenths. Without an input, or with a height that would
    // divide by zero, the input counts as flat and the panel as square-ish,
    // as when nothing is measured.
    long long ia = 0;
    long long pa = 1;
    if (iw != 0 && ih > 0) {
        // Aspects in tenths, truncated: 1920x1080 gives 17 and 1280x1024 gives 12.
        ia = iw * 10 / ih;
        pa = pw * 10 / ph;
    }

    const Rule rule = RuleOf(in.displayMode, in.aspectMode);
    WindowRect w = fill;
    switch (rule) {
        case Rule::Native:
            // Each axis is centred only where the input fits; a larger axis keeps the full panel.
            if (iw <= pw) w.hst = ClampToInt((pw - iw) / 2), w.hw = ClampToInt(iw);
            if (ih < ph) w.vst = ClampToInt((ph - ih) / 2), w.vw = ClampToInt(ih);
            break;
        case Rule::KeepInput:
            // An input size that would divide by zero leaves the panel filled.
            if (ia < pa) {
                if (ih <= 0) break;
                w.hw = ClampToInt(iw * ph / ih);
                w.hst = ClampToInt((pw - w.hw) / 2);
            } else if (iw != 0) {
                w.vw = ClampToInt(pw * ih / iw);
                w.vst = ClampToInt((ph - w.vw) / 2);
            }
            break;
        // These rules shrink only the width, keeping hst at 0.
        case Rule::TwoThirds: w.hw = ClampToInt(2 * pw / 3); break;
        case Rule::Half: w.hw = ClampToInt(pw / 2); break;
        case Rule::Table: {
            // Rule::Table arises only for aspect modes 2 to 5, so the index stays within 0 to 3.
            const TableAspect& t = kTableAspects[in.aspectMode - kFirstTableAspect];
            if (pa > t.threshold) {
                // A panel wider than the target keeps its height. For 4:3 on 1920x1080, pa 17 >
                // 13, so hw = 1440 and hst = 240.
                w.hw = ClampToInt(ph * t.d / t.n);
                w.hst = ClampToInt((pw - w.hw) / 2);
            } else {
                w.vw = ClampToInt(pw * t.n / t.d);
                w.vst = ClampToInt((ph - w.vw) / 2);
            }
            break;
        }
        case Rule::Fill: break;
    }
    return w;
}

// Filter coefficient sets by the first row whose ratio bound lies above the
// scaling ratio; set 46 from the last bound on.
struct FilterRow {
    double below;
    int set;
};

template <std::size_t N>
int FilterSetOf(const FilterRow (&rows)[N], double ratio) {
    // The first bound above the ratio wins, so the rows must ascend. A horizontal ratio of 0.5
    // picks set 6.
    for (const auto& row : rows) {
        if (ratio < row.below) return row.set;
    }
    return 46;
}

int RegisterMaximum(int address) {
    // The low byte of the address gives the byte width: 1 to 3 give 255, 65535 and 16777215, width
    // 0 gives 0, and 4 or more give -1 for no limit.
    const int width = address & 0xFF;
    return width >= 4 ? -1 : (1 << (8 * width)) - 1;
}

}  // namespace

// ---------------------------------------------------------------- computations

int ClampToInt(long long value) {
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int TruncateToInt(double value) {
    // NaN and infinities give 0; other values saturate to the int range and truncate toward zero.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

Panel PanelOf(int ch) {
    if (PM_DISPLAY_MODE == 5 && ch == 1) {
        return {P2_PANEL_ACT_HW, P2_PANEL_ACT_VW, P2_PANEL_ACT_HST, P2_PANEL_ACT_VST, P2_PANEL_HS_CYCL};
    }
    // Display mode 5 gives channel 1 the output 2 panel and any higher channel a panel of zero
    // size.
    if (PM_DISPLAY_MODE == 5 && ch > 1) return {0, 0, PS_PANEL_ACT_HST, PS_PANEL_ACT_VST, PS_PANEL_HS_CYCL};
    return {PS_PANEL_ACT_HW, PS_PANEL_ACT_VW, PS_PANEL_ACT_HST, PS_PANEL_ACT_VST, PS_PANEL_HS_CYCL};
}

bool OnOutput2Timing(int ch) { return ch == 1 && PM_DISPLAY_MODE == 5; }

LineCountInputs LineCounting(int ch, bool vdown, bool vup, int ovw, const Panel& panel) {
    LineCountInputs in;
    in.vdown = vdown;
    in.vup = vup;
    in.ovw = ovw;
    in.ph = panel.activeLines;
    in.actLines = PI_ACT_VW[ch];
    in.modelLines = PM_IWIN_VW[ch];
    in.s = PI_SCAN_MODE[ch] + 1;
    in.signal = PM_SIGMODE[ch] != -1;
    in.output2 = OnOutput2Timing(ch);
    return in;
}

int ScaleWordRaw(int from, int to) {
    // A size below one pixel or line has nothing to scale.
    if (from < 1 || to < 2) return 0;
    // Example: 1280 to 1920 gives 1279 x 65536 / 1919 + 1 = 43680. Equal sizes give 65537, which
    // masks to 1.
    const long long word = (static_cast<long long>(from) - 1) * 65536 / (static_cast<long long>(to) - 1) + 1;
    return static_cast<int>(word & 0xFFFF);
}

int ScaleWord(int from, int to) {
    const int word = ScaleWordRaw(from, to);
    // Words up to 9, including the 1 from equal sizes, become 0.
    return word <= 9 ? 0 : word;
}

double ScaleRatio(int to, int from) {
    if (from <= 0) return 1.0;
    // The quotient passes through float. A source size of zero or less counts as no scaling.
    return static_cast<double>(static_cast<float>(to) / static_cast<float>(from));
}

std::optional<int> RightEdgeCut(long long startX, int width, double ratio, int horizontalTotal) {
    if (!(ratio > 0.0)) return std::nullopt;
    const double end = static_cast<double>(startX) + width * ratio;
    const double limit = horizontalTotal - 5.0;
    // The cut is in input pixels. For example, startX 100, width 1800 and ratio 1.0 on a total of
    // 1900 end at 1900, past 1895, so 5 pixels are cut.
    if (!(end > limit)) return std::nullopt;
    // Rounds the cut up, short of a whole pixel.
    return TruncateToInt((end - limit) / ratio + 0.9999847412109375);
}

int HorizontalFilterSet(double ratio) {
    constexpr FilterRow kRows[] = {{0.25, 0}, {0.35, 2}, {0.45, 4},  {0.55, 6},
                                   {0.65, 8}, {0.75, 12}, {0.85, 22}, {0.95, 32}};
    return FilterSetOf(kRows, ratio);
}

int VerticalFilterSet(double ratio) {
    constexpr FilterRow kRows[] = {{0.3, 0}, {0.4, 2}, {0.5, 4}, {0.6, 6}, {0.7, 8}, {0.8, 12}, {0.9, 22}, {1.0, 33}};
    return FilterSetOf(kRows, ratio);
}

int SharpnessCompensationStep(double ratio) {
    if (ratio <= 0.45) return 5;
    if (ratio <= 0.5) return 2;
    if (ratio <= 0.8) return 1;
    if (ratio <= 0.95) return 2;
    return 0;
}

int OutputLineCount(const LineCountInputs& in) {
    long long lines;
    // Example: ovw 720, 1080 model lines and s 1 give k = 43671; 1000 active lines then give 999 x
    // 43671 / 65536 + 3 = 668.
    if (in.vdown && in.actLines < in.modelLines && in.signal) {
        const long long k = ScaleWordRaw(in.ovw, ClampToInt(static_cast<long long>(in.modelLines) * in.s));
        lines = (static_cast<long long>(in.actLines) * in.s - 1) * k / 65536 + 3;
    } else if (in.vup && in.signal) {
        // Upscaling with a signal allows 3 lines beyond the smaller of panel and window; other
        // cases allow 1.
        lines = std::min<long long>(static_cast<long long>(in.ph) + 3, static_cast<long long>(in.ovw) + 3);
    } else {
        lines = std::min<long long>(static_cast<long long>(in.ph) + 1, static_cast<long long>(in.ovw) + 1);
    }
    if (in.vup && in.output2) lines -= 2;
    return ClampToInt(lines);
}

WindowRect DisplayWindowOf(const DisplayWindowInputs& in) {
    WindowRect w = in.ch == 1 ? SubWindow(in.displayMode, in.output1Width, in.output1Lines) : MainWindow(in);
    // With no input width in display mode 0, either channel gets the whole output 1 panel. Channel
    // 1 would otherwise get SubWindow's empty window.
    if (in.inputWidth == 0 && in.displayMode == 0) w = {0, in.output1Width, 0, in.output1Lines};
    return w;
}

bool IsRectCross(const Rect& a, const Rect& b) {
    // Comparisons are strict, so rectangles that only share an edge do not cross.
    return b.left < a.right && a.left < b.right && b.top < a.bottom && a.top < b.bottom;
}

// ---------------------------------------------------------------- register helpers

void Write_Register_Clamped(int address, long long value, int ch) {
    const int maximum = RegisterMaximum(address);
    // Widths of 4 or more clamp to 0xFFFFFFFF, which is passed as the int with that bit pattern.
    const long long top = maximum < 0 ? 0xFFFFFFFFLL : maximum;
    write_ZORV(address, static_cast<int>(static_cast<std::uint32_t>(std::clamp<long long>(value, 0, top))), ch);
}

void Step_Register(int address, int target, int ch) {
    const int maximum = RegisterMaximum(address);
    const int top = maximum < 0 ? std::numeric_limits<int>::max() : maximum;
    const int to = std::clamp(target, 0, top);
    // The current value, clamped, is written first, then one step per write. Going from 10 to 7
    // writes 10, 9, 8, 7, and a register already at its target is written once.
    int value = std::clamp(read_ZORV(address, ch), 0, top);
    write_ZORV(address, value, ch);
    while (value != to) {
        value += value < to ? 1 : -1;
        write_ZORV(address, value, ch);
    }
}

// ---------------------------------------------------------------- default windows

void calc_input_window_init(int ch) {
    if (!isChannel(ch)) return;
    if (ch == 0) {
        PM_IWIN_HST[0] = 0;
        PM_IWIN_HW[0] = PI_ACT_HW[0];
        PM_IWIN_VST[0] = 0;
        PM_IWIN_VW[0] = PI_ACT_VW[0];
        // Native scaling shows the input 1:1: an axis larger than the panel
        // is cut to the panel around its centre.
        if (PM_SCAN == kAspectNative && PM_DISPLAY_MODE == 0) {
            if (PI_ACT_HW[0] > PS_PANEL_ACT_HW) {
                // Example: a 1920-wide input on a 1366 panel starts at 277 with width 1366.
                PM_IWIN_HST[0] = (PI_ACT_HW[0] - PS_PANEL_ACT_HW) / 2;
                PM_IWIN_HW[0] = PS_PANEL_ACT_HW;
            }
            if (PI_ACT_VW[0] > PS_PANEL_ACT_VW) {
                PM_IWIN_VST[0] = (PI_ACT_VW[0] - PS_PANEL_ACT_VW) / 2;
                PM_IWIN_VW[0] = PS_PANEL_ACT_VW;
            }
        }
    } else {
        PM_IWIN_HST[1] = 0;
        // Channel 1 takes the input size only in the multi-window display modes; mode 0 gives it
        // width and height 0.
        PM_IWIN_HW[1] = PM_DISPLAY_MODE != 0 ? PI_ACT_HW[1] : 0;
        PM_IWIN_VST[1] = 0;
        PM_IWIN_VW[1] = PM_DISPLAY_MODE != 0 ? PI_ACT_VW[1] : 0;
    }
    if (PI_ACT_HW[ch] == 0) {
        // Nothing measured: the input window follows the output window of
        // the channel the selected port names; ports 2 and 3 name none, so
        // the channel's own output window stands in.
        const int port = ch == 0 ? PM_SEL_INPUT_MAIN : PM_SEL_INPUT_SUB;
        const int from = isChannel(port) ? port : ch;
        PM_IWIN_HST[ch] = PM_OWIN_HST[from];
        PM_IWIN_HW[ch] = PM_OWIN_HW[from];
        PM_IWIN_VST[ch] = PM_OWIN_VST[from];
        PM_IWIN_VW[ch] = PM_OWIN_VW[from];
    }
}

void calc_display_window_init(int ch) {
    if (!isChannel(ch)) return;
    const Panel panel = PanelOf(ch);
    DisplayWindowInputs in;
    in.ch = ch;
    in.displayMode = PM_DISPLAY_MODE;
    in.aspectMode = PM_SCAN;
    in.inputWidth = PI_ACT_HW[ch];
    // Lines and scan mode are taken from channel 0 for either channel.
    in.inputLines = PI_ACT_VW[0];
    in.scanMode = PI_SCAN_MODE[0];
    in.panelWidth = panel.activeWidth;
    in.panelLines = panel.activeLines;
    in.output1Width = PS_PANEL_ACT_HW;
    in.output1Lines = PS_PANEL_ACT_VW;
    const WindowRect w = DisplayWindowOf(in);
    PM_OWIN_HST[ch] = w.hst;
    PM_OWIN_HW[ch] = w.hw;
    PM_OWIN_VST[ch] = w.vst;
    PM_OWIN_VW[ch] = w.vw;
}

void calc_display_window_p2() {
    PM_OWIN_HST[1] = 0;
    PM_OWIN_HW[1] = P2_PANEL_ACT_HW;
    PM_OWIN_VST[1] = 0;
    PM_OWIN_VW[1] = P2_PANEL_ACT_VW;
}

// ---------------------------------------------------------------- window programming

void Sharpness_H_Compensate_Fun(int ch, int ihw, int ivh, int ohw, int ovw) {
    if (!isChannel(ch)) return;
    // The larger of the two axes' steps is used: a horizontal ratio of 0.5 gives 2, a vertical 1.0
    // gives 0, so both compensations are 2.
    const int step = std::max(SharpnessCompensationStep(ScaleRatio(ohw, ihw)),
                              SharpnessCompensationStep(ScaleRatio(ovw, ivh)));
    Sharpness_H_Compensate[ch] = static_cast<signed char>(step);
    Sharpness_V_Compensate[ch] = static_cast<signed char>(step);
}

void set_display_window(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw) {
    if (!isChannel(ch)) return;
    const int s = PI_SCAN_MODE[ch] + 1;
    const int ivh = ClampToInt(static_cast<long long>(s) * ivw);
    const bool hdown = ihw > ohw;
    const bool vdown = ivh > ovw;
    const bool vup = ivh < ovw;
    const bool p2 = OnOutput2Timing(ch);
    const Panel panel = PanelOf(ch);
    const long long startX = static_cast<long long>(panel.activeStartX) + ohst;

    Write_Register_Clamped(kCaptureStartX, static_cast<long long>(PI_ACT_HST[ch]) + PM_IACTHST[ch] + 3 + ihst, ch);
    // A frozen channel gets a write width of 0. Otherwise the smaller of input and output widths
    // is used.
    Write_Register_Clamped(kFrameWriteWidth, PM_FREEZE[ch] != 0 ? 0 : (hdown ? ohw : ihw), ch);
    Write_Register_Clamped(kCaptureStartLine,
                           static_cast<long long>(s) * ivst + PM_IACTVST[ch] + PI_ACT_VST[ch], ch);
    Write_Register_Clamped(kCaptureLineCount, static_cast<long long>(PI_ACT_VW[ch]) + 6, ch);

    Step_Register(kOutputWindowStartX, ClampToInt(startX), ch);
    const int w = std::min(hdown ? ohw : ihw, panel.activeWidth);
    Step_Register(kFrameReadWidth, w, ch);
    long long startLine = static_cast<long long>(ovst) + panel.activeStartLine - (vup ? 6 : 4);
    if (vup && p2) startLine += 2;
    Step_Register(kOutputWindowStartLine, ClampToInt(startLine), ch);

    Write_Register_Clamped(kHorizontalUpScale, ihw < ohw ? ScaleWord(ihw, ohw) : 0, ch);

    // A window that would run past the end of the line is cut there.
    const double r = ScaleRatio(ohw, ihw);
    if (const auto cut = RightEdgeCut(startX, w, r, panel.horizontalTotal)) {
        // The read width is stepped again, this time to the cut width.
        Step_Register(kFrameReadWidth, std::min(ClampToInt(static_cast<long long>(w) - *cut), panel.activeWidth), ch);
    }

    Write_Register_Clamped(kVerticalUpScale, vup ? ScaleWord(ivh, ovw) : 0, ch);
    Write_Register_Clamped(kHorizontalDownScale, hdown ? ScaleWord(ohw, ihw) : 0, ch);
    Write_Register_Clamped(kVerticalDownScale, vdown ? ScaleWord(ovw, ivh) : 0, ch);

    const double rv = ScaleRatio(ovw, ivh);
    // Each enable follows the ratio rather than the hdown or vup flags. A ratio of exactly 1.0
    // leaves both directions of that axis at 0.
    write_ZORV(kHorizontalUpScalerEnable, r > 1.0 ? 0x47 : 0, ch);
    write_ZORV(kHorizontalDownScalerEnable, r < 1.0 ? 0x47 : 0, ch);
    write_ZORV(kVerticalUpScalerEnable, rv > 1.0 ? (p2 ? 3 : 0x47) : 0, ch);
    write_ZORV(kVerticalDownScalerEnable, rv < 1.0 ? 0x47 : 0, ch);

    write_ZORV(kFilterCoefficientSet, HorizontalFilterSet(r), 0);
    // The set is written before each load. The load word adds 2 when that axis scales down and 4
    // for channel 1.
    write_ZORV(kFilterCoefficientLoad, 0x81 + 2 * hdown + 4 * ch, 0);
    write_ZORV(kFilterCoefficientSet, VerticalFilterSet(rv), 0);
    write_ZORV(kFilterCoefficientLoad, 0x80 + 2 * vdown + 4 * ch, 0);

    Step_Register(kOutputLineCount, OutputLineCount(LineCounting(ch, vdown, vup, ovw, panel)), ch);

    Sharpness_H_Compensate_Fun(ch, ihw, ivh, ohw, ovw);
    set_sharpness(ch);
}

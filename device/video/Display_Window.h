#pragma once
// Windows and scaler: each channel scales a rectangle of its input (the input
// window, PM_IWIN_*) into a rectangle of the output raster (the output
// window, PM_OWIN_*). The calculators set the default windows from the
// measured input, the panel, the display mode and the aspect mode; the
// window programming sets one channel's capture, position, scale factors,
// scaler enables, filter coefficients and output line count.
//
// The computations are plain functions below the chip-facing ones, so each
// can be checked on its own.

#include <cstdint>
#include <optional>

// ---- default windows (channel 0 or 1; any other channel changes nothing)
// PM_IWIN_* of the channel from the measured input.
void calc_input_window_init(int ch);
// PM_OWIN_* of the channel from the panel, display mode and aspect mode.
void calc_display_window_init(int ch);
// Channel 1's output window becomes the whole of output 2.
void calc_display_window_p2();

// ---- window programming
// Programs channel ch's scaler from an input and an output window, then its
// sharpness compensation and sharpness.
void set_display_window(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw);
// Sharpness_H_Compensate and Sharpness_V_Compensate of the channel from the
// horizontal (ohw / ihw) and vertical (ovw / ivh) scaling ratios.
void Sharpness_H_Compensate_Fun(int ch, int ihw, int ivh, int ohw, int ovw);

// Rectangle as left, right, top, bottom.
struct Rect {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};
// True when the two rectangles overlap.
bool IsRectCross(const Rect& a, const Rect& b);

// ---- computations
// Window as start x, width, start y, height.
struct WindowRect {
    int hst = 0;
    int hw = 0;
    int vst = 0;
    int vw = 0;
    bool operator==(const WindowRect&) const = default;
};

// The active area and timing of the output a channel is shown on.
struct Panel {
    int activeWidth = 0;
    int activeLines = 0;
    int activeStartX = 0;
    int activeStartLine = 0;
    int horizontalTotal = 0;
};
// Output 2 for channel 1 in display mode 5 (nothing for a higher channel in
// that mode), output 1 otherwise.
Panel PanelOf(int ch);
// True when channel ch runs on output 2's own timing (channel 1, mode 5).
bool OnOutput2Timing(int ch);

// Scale factor word for the smaller size `from` over the larger size `to`:
// 16.16 fraction ((from - 1) / (to - 1)) + 1 in 16 bits, 0 when it is 9 or
// less or when either size leaves nothing to scale.
int ScaleWord(int from, int to);
// The same word without the small-value rule, for the line count.
int ScaleWordRaw(int from, int to);
// to / from in single precision, as the scaler's choices compare it; 1 (no
// scaling) when `from` is not positive.
double ScaleRatio(int to, int from);
// Pixels to cut from a read width that starts at `startX` on the raster and
// is scaled by `ratio`, so that it ends 5 pixels before the line's end
// (`horizontalTotal`); nothing when it ends there already or the ratio is not
// positive.
std::optional<int> RightEdgeCut(long long startX, int width, double ratio, int horizontalTotal);
// Filter coefficient set for a horizontal and a vertical scaling ratio.
int HorizontalFilterSet(double ratio);
int VerticalFilterSet(double ratio);
// Sharpness compensation step for one scaling ratio.
int SharpnessCompensationStep(double ratio);

// Output line count of a window programming that scales down (vdown) or up
// (vup) vertically to `ovw` lines on a panel of `ph` lines. `actLines` is the
// input's active lines per field and `modelLines` the channel's stored
// input-window height (PM_IWIN_VW), `s` 1 progressive or 2 interlaced;
// `signal` false without an identified input; `output2` for channel 1 on
// output 2's timing.
struct LineCountInputs {
    bool vdown = false;
    bool vup = false;
    int ovw = 0;
    int ph = 0;
    int actLines = 0;
    int modelLines = 0;
    int s = 1;
    bool signal = false;
    bool output2 = false;
};
int OutputLineCount(const LineCountInputs& in);
// The line-count inputs of channel ch (0 or 1) from the parameter model.
LineCountInputs LineCounting(int ch, bool vdown, bool vup, int ovw, const Panel& panel);

// Inputs of the output-window calculation of one channel.
struct DisplayWindowInputs {
    int ch = 0;
    int displayMode = 0;  // PM_DISPLAY_MODE
    int aspectMode = 0;   // PM_SCAN
    int inputWidth = 0;   // PI_ACT_HW of the channel
    int inputLines = 0;   // PI_ACT_VW of channel 0 (lines per field)
    int scanMode = 0;     // PI_SCAN_MODE of channel 0
    int panelWidth = 0;   // the channel's panel
    int panelLines = 0;
    int output1Width = 0;  // output 1's panel
    int output1Lines = 0;
};
WindowRect DisplayWindowOf(const DisplayWindowInputs& in);

// A 64-bit intermediate as int, held at the int range's bounds.
int ClampToInt(long long value);
// Truncates toward zero; a value that is not finite gives 0 and one beyond
// the int range its bound.
int TruncateToInt(double value);

// Steps a 2-byte register of channel ch from the value it holds to `target`
// (clamped to the register's range), one write per value, both ends
// included, so the window moves and grows a pixel or line at a time.
void Step_Register(int address, int target, int ch);
// Writes a value clamped to the register's width instead of letting it wrap.
void Write_Register_Clamped(int address, long long value, int ch);

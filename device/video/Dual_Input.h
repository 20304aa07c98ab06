#pragma once
// Dual-input scaler and frame buffers: one wide input is cut into a left and
// a right half at the chip's input, and both channels' scalers work on the
// two halves of the same pictures in a shared set of four frame buffers. With
// split output (display mode 5) the two channels drive the two outputs side
// by side, as one raster two panels wide.

// ---- input split (PM_DUAL_INPUT on or off); `width` is the split width
// Outside display mode 5; clears PM_SPLIT_OUTPUT.
void Dual_Input(int ignored, int width);
// In display mode 5; sets PM_SPLIT_OUTPUT while dual input is on.
void Dual_Mode_Dual_Input(int sel, int width);

// ---- shared frame-buffer maps
// Both channels' map for display modes other than 5.
void Reset_Dual_In_Memory();
// Channel 0's and then channel 1's map for display mode 5.
void Reset_Dual_Mode_Dual_In_Memory(int sel, int width);
// Channel k's (0 or 1) map for display mode 5; any other k writes nothing.
void Reset_Dual_Mode_Dual_In_Memory_CH(int sel, int k, int width);

// ---- window programming in dual-input mode (channel 0 or 1)
// Both channels' scalers for one channel's windows; width = PM_DUAL_WIDTH.
void set_display_window_Dual_In(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw,
                                int width);
// Channel 0's scaler for the part of the window on output 1 and channel 1's
// for the part on output 2.
void set_display_window_Dual_In_Dual_Out(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst,
                                         int ovw, int width);

// ---- computations
// The values of the six input split registers for a split width.
struct InputSplit {
    int values[6] = {};
};
InputSplit InputSplitFor(int width);

// One output's part of a dual-output window: the window lies on a raster
// two output-1 panels wide, output k showing x from k x panelWidth on.
struct OutputSegment {
    int outputX = 0;     // start of the part on the output
    int outputY = 0;
    int outputWidth = 0;  // 0 when the window misses this output
    int outputLines = 0;
    int sourceX = 0;     // the part of the source it shows
    int sourceY = 0;
    int sourceWidth = 0;
    int sourceLines = 0;
    bool operator==(const OutputSegment&) const = default;
};
OutputSegment DualOutputSegment(int k, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw,
                                int panelWidth, int panelLines);

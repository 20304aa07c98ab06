#pragma once
// Stand-ins for the chip-programming functions that the picture build calls
// and whose units are not in the tree yet: windows and scaler, output timing,
// de-interlacer and noise reduction, colour, rotation and flip, dual input,
// and the genlock board type. Each keeps its real name and signature, so the
// picture build stays as it is when the real function replaces it. Each
// records its call; set_ColorInvert and set_flip, a few register writes each,
// also do their work.

#include <functional>
#include <string>
#include <vector>

// Genlock board type: 1 for the multi-sync genlock board, 0 otherwise.
extern unsigned char GENLOCK_Type;

// ---- windows and scaler
void set_display_window(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw);

// ---- dual input
void set_display_window_Dual_In(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst, int ovw,
                                int width);
void set_display_window_Dual_In_Dual_Out(int ch, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst,
                                         int ovw, int width);
void Reset_Dual_In_Memory();
void Reset_Dual_Mode_Dual_In_Memory(int sel, int width);

// ---- colour
void set_color(int ch);
// 0x012001 on channel ch: bit 0x80 set while PM_COLOR_INVERT is on.
void set_ColorInvert(int ch);

// ---- de-interlacer and noise reduction
void set_ip(int ch);

// ---- output timing
void set_flddly(int o, int ch);
void set_output();
void set_output_p2();

// ---- rotation and flip
// Upside-down writing of the scaler's frame buffers and the horizontal
// mirror (0x012301) of channel ch.
void set_flip(int ch);
void Set90degreeRotationZORV(int ch, int type, int iw, int ih, int ow, int oh);

// The calls the stand-ins saw ("set_output()", "set_flip(0)", ...), in
// order; `observer`, when set, also sees each one as it happens.
struct PendingPictureStandIn {
    std::vector<std::string> calls;
    std::function<void(const std::string&)> observer;
};
extern PendingPictureStandIn Pending_Picture;

// Back to the start state.
void Pending_Picture_Reset();

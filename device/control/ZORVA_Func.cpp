/*
 * Implements the picture setters as a layer over the parameter model and the chip code. A setter
 * checks that its channel is 0 or 1, stores the value into that channel's slot of a shared PM_*
 * array, and then calls its apply function. Nearly every apply function rebuilds PM_CHANNEL's
 * picture, not the stored channel's, so Set_Current_Layer decides which channel a change reaches.
 * Output modes work differently: they first restore the scaler frame-buffer map, then run a fixed
 * sequence of input, window, sharpness and build steps.
 */
#include "device/control/ZORVA_Func.h"

#include <cstdint>

#include "device/video/Build_Picture.h"
#include "device/video/Check_input.h"
#include "device/video/Display_Window.h"
#include "device/video/Dual_Input.h"
#include "device/video/Get_Input.h"
#include "device/video/LVDS.h"
#include "device/video/Output_Timing.h"
#include "device/video/RegisterMap.h"
#include "device/video/Scaler_Frames.h"
#include "device/video/Set_Color.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

// These are the four default scaler frame-buffer addresses for each channel, row 0 for channel 0
// and row 1 for channel 1. Within a row the addresses step by 0xA00000, and channel 1's row starts
// at 0x8000000.
constexpr int kDefaultScalerBuffer[2][4] = {{0x0, 0xA00000, 0x1400000, 0x1E00000},
                                            {0x8000000, 0x8A00000, 0x9400000, 0x9E00000}};

// Always rebuilds PM_CHANNEL and returns 1, so an apply function can pass its result straight back
// to the setter.
int rebuild() {
    build_picture(PM_CHANNEL);
    return 1;
}

// The setters index arrays of two by their channel.
int store(int* values, int ch, int value, int (*apply)()) {
    // The range check comes before indexing, so a channel other than 0 or 1 writes nothing and
    // skips the apply step. Otherwise the setter returns what the apply function returns.
    if (!isChannel(ch)) return 0;
    values[ch] = value;
    return apply();
}

// Uses the same channel rule as store but has no apply step, so the value waits for the next
// rebuild.
int storeOnly(int* values, int ch, int value) {
    if (!isChannel(ch)) return 0;
    values[ch] = value;
    return 1;
}

// PM_CHANNEL's output window: the whole of output 2 for channel 1 in dual
// output, else from the panel, display mode and aspect mode.
void displayWindow(int ch) {
    if (ch == 1 && PM_DISPLAY_MODE == 5) {
        calc_display_window_p2();
    } else {
        calc_display_window_init(ch);
    }
}

// Stores the port into PM_CHANNEL's selector and reruns the input chain in order. The memory and
// front-end routing goes first, then the signal mode is read into PM_SIGMODE, then the input
// window and sharpness are computed from it. The rebuild comes last so it programs all of them.
int selectPort(int port) {
    const int ch = PM_CHANNEL;
    if (!isChannel(ch)) return 0;
    (ch != 0 ? PM_SEL_INPUT_SUB : PM_SEL_INPUT_MAIN) = port;
    set_mct(ch);
    PM_SIGMODE[ch] = get_input(ch);
    calc_input_window_init(ch);
    set_sharpness(ch);
    return rebuild();
}

// Programs the output-2 clock and passes its result to iEBsetLVDS.
void startOutputSequence() { iEBsetLVDS(set_clock_p2()); }

// Shared by PIP, POP and SBS, which differ only in the PM_DISPLAY_MODE that Set_Output_Mode sets
// beforehand. Channel 0 gets the full single-window sequence, then channel 1 gets its own input,
// windows, sharpness and build.
void twoWindows() {
    Set_Output_Mode_CH1_Only();
    get_input(1);
    calc_input_window_init(1);
    calc_display_window_init(1);
    set_sharpness(1);
    build_picture(1);
}

// Builds channel 0, recomputes only channel 1's input window, then builds channel 1. Channel 1's
// display window is not recomputed here.
void twoOutputs() {
    startOutputSequence();
    build_picture(0);
    calc_input_window_init(1);
    build_picture(1);
}

}  // namespace

// Keeps the low 16 bits and reads them as signed. For example, 0xFFFE gives -2, 0x7FFF stays
// 32767, and 0x12345 gives 0x2345 (9029).
int Unsigned_To_Signed(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// ---- apply functions
int Set_Window_All_Func() { return rebuild(); }
int Set_Horizontal_NR_Func() { return rebuild(); }
int Set_Vertical_NR_Func() { return rebuild(); }
int Set_Temporal_NR_Func() { return rebuild(); }
int Set_Block_NR_Func() { return rebuild(); }
int Set_Mosquito_NR_Func() { return rebuild(); }
int Set_Combing_NR_Func() { return rebuild(); }
int Set_Up_side_down_Func() { return rebuild(); }
// The output timing is programmed again after the rebuild, and 1 is returned whatever the rebuild
// gave.
int Set_Horiz_Flip_Func() {
    rebuild();
    set_output();
    return 1;
}
int Set_90Degree_Flip_Func() {
    rebuild();
    set_output();
    return 1;
}
int Set_De_interlacing_Enable_Func() { return rebuild(); }
int Set_Delay_Time_Func() { return rebuild(); }
int Set_Enable_2_2PD_Time_Func() { return rebuild(); }
int Set_2_2PD_Time_Func() { return rebuild(); }
int Set_Enable_2_3PD_Time_Func() { return rebuild(); }
int Set_2_3PD_Time_Func() { return rebuild(); }
int Set_Motion_Detection_Sensitivity_Func() { return rebuild(); }
int Set_Diagonal_Correction_Func() { return rebuild(); }
// Rebuilds twice; only the second rebuild's result is returned.
int Set_24sF_Mode_Func() {
    rebuild();
    return rebuild();
}
int Set_Color_Invert_Func() { return rebuild(); }
int Set_Gamma_Mode_Func() { return rebuild(); }
int Set_Color_Temperature_Func() { return rebuild(); }
int Set_Hue_Func() { return rebuild(); }
int Set_Chromaticity_U_Func() { return rebuild(); }
int Set_Chromaticity_Y_Func() { return rebuild(); }
int Set_Chromaticity_V_Func() { return rebuild(); }
int Set_BrightnessR_Func() { return rebuild(); }
int Set_BrightnessG_Func() { return rebuild(); }
int Set_BrightnessB_Func() { return rebuild(); }
int Set_ContrastR_Func() { return rebuild(); }
int Set_ContrastG_Func() { return rebuild(); }
int Set_ContrastB_Func() { return rebuild(); }
int Set_Contrast_Set_All_Func() { return rebuild(); }
int Set_H_Sharpness_Func() {
    set_sharpness(PM_CHANNEL);
    return rebuild();
}
int Set_V_Sharpness_Func() {
    set_sharpness(PM_CHANNEL);
    return rebuild();
}
// Reprograms only the colour path through set_color; no rebuild happens.
int Set_Background_Color_Func() {
    set_color(PM_CHANNEL);
    return 1;
}
int Set_Input_Signal_Format_Func() { return rebuild(); }
int Set_Width_Func() { return rebuild(); }
int Set_Height_Func() { return rebuild(); }
int Set_H_Position_Func() { return rebuild(); }
int Set_V_Position_Func() { return rebuild(); }
int Set_Crop_Width_Func() { return rebuild(); }
int Set_Crop_Height_Func() { return rebuild(); }
int Set_Crop_H_Start_Func() { return rebuild(); }
int Set_Crop_V_Start_Func() { return rebuild(); }

namespace {

int colorRegion(int type) {
    const int ch = PM_CHANNEL;
    if (!isChannel(ch)) return 0;
    // A change still under way is finished first, its remaining rows at
    // once, so that the new one starts from its own first row and no row of
    // either window is left behind.
    for (int row = 0; row < kColourRegionTableSide && PM_CNT_CLRM[ch] > 0; ++row) {
        set_clrm(ch, PM_CLRM1[ch], PM_CLRM2[ch], PM_CLRM3[ch], Colour_Region_Change_Type[ch]);
    }
    // The counter is forced to zero even if the loop stopped after kColourRegionTableSide rows
    // with the count still positive.
    PM_CNT_CLRM[ch] = 0;
    set_clrm(ch, PM_CLRM1[ch], PM_CLRM2[ch], PM_CLRM3[ch], type);
    return rebuild();
}

}  // namespace

// These three map to region types 0, 1 and 2, matching the type argument of Set_Color_Correction.
int Set_Color_Correction_Blue() { return colorRegion(0); }
int Set_Color_Correction_GREEN() { return colorRegion(1); }
int Set_Color_Correction_SKIN_COLOR() { return colorRegion(2); }

int Set_Auto_Adjust_Picture_Func() { return rebuild(); }
int Set_Scaling_Mode_Func() { return rebuild(); }

// ---- store and rebuild
int Set_Horizontal_NR(int ch, int v) { return store(PM_HNR, ch, v, Set_Horizontal_NR_Func); }
int Set_Vertical_NR(int ch, int v) { return store(PM_VNR, ch, v, Set_Vertical_NR_Func); }
int Set_Temporal_NR(int ch, int v) { return store(PM_TNR, ch, v, Set_Temporal_NR_Func); }
int Set_Block_NR(int ch, int v) { return store(PM_BNR, ch, v, Set_Block_NR_Func); }
int Set_Mosquito_NR(int ch, int v) { return store(PM_MNR, ch, v, Set_Mosquito_NR_Func); }
int Set_Combing_NR(int ch, int v) { return store(PM_COMB, ch, v, Set_Combing_NR_Func); }
int Set_Up_side_down(int ch, int v) { return store(PM_UPSIDEDOWN, ch, v, Set_Up_side_down_Func); }
int Set_Horiz_Flip(int ch, int v) { return store(PM_FLIP, ch, v, Set_Horiz_Flip_Func); }
int Set_Delay_Time(int ch, int v) { return store(PM_IP_DELAY, ch, v, Set_Delay_Time_Func); }
int Set_Enable_2_2PD_Time(int ch, int v) { return store(PM_22PD, ch, v, Set_Enable_2_2PD_Time_Func); }
int Set_2_2PD_Time(int ch, int v) { return store(PM_22PDSQTH, ch, v, Set_2_2PD_Time_Func); }
int Set_Enable_2_3PD_Time(int ch, int v) { return store(PM_23PD, ch, v, Set_Enable_2_3PD_Time_Func); }
int Set_2_3PD_Time(int ch, int v) { return store(PM_23PDSQTH, ch, v, Set_2_3PD_Time_Func); }
int Set_Motion_Detection_Sensitivity(int ch, int v) {
    return store(PM_MVFLT, ch, v, Set_Motion_Detection_Sensitivity_Func);
}
int Set_Diagonal_Correction(int ch, int v) { return store(PM_DIAG, ch, v, Set_Diagonal_Correction_Func); }
int Set_24sF_Mode(int ch, int v) { return store(PM_24SF, ch, v, Set_24sF_Mode_Func); }
int Set_Color_Invert(int ch, int v) { return store(PM_COLOR_INVERT, ch, v, Set_Color_Invert_Func); }
int Set_Gamma_Mode(int ch, int v) { return store(PM_GAMMA, ch, v, Set_Gamma_Mode_Func); }
int Set_Color_Temperature(int ch, int v) { return store(PM_CTEMP, ch, v, Set_Color_Temperature_Func); }
// Hue, the RGB brightness values, the sharpness values and the output positions are converted to
// signed before storing. The other settings are stored exactly as received.
int Set_Hue(int ch, int v) { return store(PM_HUE, ch, Unsigned_To_Signed(v), Set_Hue_Func); }
int Set_Chromaticity_U(int ch, int v) { return store(PM_COLOR_U, ch, v, Set_Chromaticity_U_Func); }
int Set_Chromaticity_Y(int ch, int v) { return store(PM_COLOR_Y, ch, v, Set_Chromaticity_Y_Func); }
int Set_Chromaticity_V(int ch, int v) { return store(PM_COLOR_V, ch, v, Set_Chromaticity_V_Func); }
int Set_BrightnessR(int ch, int v) { return store(PM_BRIGHT_R, ch, Unsigned_To_Signed(v), Set_BrightnessR_Func); }
int Set_BrightnessG(int ch, int v) { return store(PM_BRIGHT_G, ch, Unsigned_To_Signed(v), Set_BrightnessG_Func); }
int Set_BrightnessB(int ch, int v) { return store(PM_BRIGHT_B, ch, Unsigned_To_Signed(v), Set_BrightnessB_Func); }
int Set_ContrastR(int ch, int v) { return store(PM_CONTRAST_R, ch, v, Set_ContrastR_Func); }
int Set_ContrastG(int ch, int v) { return store(PM_CONTRAST_G, ch, v, Set_ContrastG_Func); }
int Set_ContrastB(int ch, int v) { return store(PM_CONTRAST_B, ch, v, Set_ContrastB_Func); }
int Set_H_Sharpness(int ch, int v) { return store(PM_HSHARP, ch, Unsigned_To_Signed(v), Set_H_Sharpness_Func); }
int Set_V_Sharpness(int ch, int v) { return store(PM_VSHARP, ch, Unsigned_To_Signed(v), Set_V_Sharpness_Func); }
int Set_Background_Color(int ch, int v) { return store(PM_NOSIG_BK, ch, v, Set_Background_Color_Func); }
int Set_Input_Signal_Format(int ch, int v) { return store(PM_IFORMAT, ch, v, Set_Input_Signal_Format_Func); }
int Set_Width(int ch, int v) { return store(PM_OWIN_HW, ch, v, Set_Width_Func); }
int Set_Height(int ch, int v) { return store(PM_OWIN_VW, ch, v, Set_Height_Func); }
int Set_H_Position(int ch, int v) { return store(PM_OWIN_HST, ch, Unsigned_To_Signed(v), Set_H_Position_Func); }
int Set_V_Position(int ch, int v) { return store(PM_OWIN_VST, ch, Unsigned_To_Signed(v), Set_V_Position_Func); }
// The zoom and crop setters of one axis write the same PM_IWIN_* array and use the same apply
// function, so whichever is called last wins.
int Set_Zoom_H(int ch, int v) { return store(PM_IWIN_HW, ch, v, Set_Crop_Width_Func); }
int Set_Zoom_V(int ch, int v) { return store(PM_IWIN_VW, ch, v, Set_Crop_Height_Func); }
int Set_Zoom_Pan_H(int ch, int v) { return store(PM_IWIN_HST, ch, v, Set_Crop_H_Start_Func); }
int Set_Zoom_Pan_V(int ch, int v) { return store(PM_IWIN_VST, ch, v, Set_Crop_V_Start_Func); }
int Set_Crop_Width(int ch, int v) { return store(PM_IWIN_HW, ch, v, Set_Crop_Width_Func); }
int Set_Crop_Height(int ch, int v) { return store(PM_IWIN_VW, ch, v, Set_Crop_Height_Func); }
int Set_Crop_H_Start(int ch, int v) { return store(PM_IWIN_HST, ch, v, Set_Crop_H_Start_Func); }
int Set_Crop_V_Start(int ch, int v) { return store(PM_IWIN_VST, ch, v, Set_Crop_V_Start_Func); }

// A non-zero value forces PI_SCAN_MODE[ch] to 0. Zero restores SCAN_MODE_Backup[ch] only when
// de-interlacing is on for PM_CHANNEL, not for ch; otherwise the scan mode is left as it was.
// PM_CHANNEL is range-checked before it indexes PM_IPEN.
int Set_90Degree_Flip(int ch, int v) {
    if (!isChannel(ch)) return 0;
    PM_FLIP_90DEGREE[ch] = v;
    if (v != 0) {
        PI_SCAN_MODE[ch] = 0;
    } else if (isChannel(PM_CHANNEL) && PM_IPEN[PM_CHANNEL] != 0) {
        PI_SCAN_MODE[ch] = SCAN_MODE_Backup[ch];
    }
    return Set_90Degree_Flip_Func();
}

int Set_De_interlacing_Enable(int ch, int v) {
    if (!isChannel(ch)) return 0;
    PM_IPEN[ch] = v;
    PI_SCAN_MODE[ch] = v != 0 ? SCAN_MODE_Backup[ch] : 0;
    return Set_De_interlacing_Enable_Func();
}

// The level is stored before the region function runs, because colorRegion reads it from
// PM_CLRM1..3. Types other than 0, 1 or 2 store nothing and still return 1.
int Set_Color_Correction(int ch, int type, int level) {
    if (!isChannel(ch)) return 0;
    switch (type) {
        case 0: PM_CLRM1[ch] = level; return Set_Color_Correction_Blue();
        case 1: PM_CLRM2[ch] = level; return Set_Color_Correction_GREEN();
        case 2: PM_CLRM3[ch] = level; return Set_Color_Correction_SKIN_COLOR();
        default: return 1;
    }
}

int Set_ContrastR_NOT_SET(int ch, int v) { return storeOnly(PM_CONTRAST_R, ch, v); }
int Set_ContrastG_NOT_SET(int ch, int v) { return storeOnly(PM_CONTRAST_G, ch, v); }
int Set_ContrastB_NOT_SET(int ch, int v) { return storeOnly(PM_CONTRAST_B, ch, v); }
// Both arguments are ignored. Calling the three NOT_SET setters and then this one applies all
// three gains with a single rebuild of PM_CHANNEL.
int Set_Contrast_Set_All(int /*ch*/, int /*value*/) { return Set_Contrast_Set_All_Func(); }

// ---- store only
int Set_Intput_Format_HTotal(int ch, int v) { return storeOnly(PI_HTOTAL, ch, v); }
int Set_Intput_Format_VTotal(int ch, int v) { return storeOnly(PI_VTOTAL, ch, v); }
int Set_Intput_Format_ACT_HW(int ch, int v) { return storeOnly(PI_ACT_HW, ch, v); }
int Set_Intput_Format_ACT_VW(int ch, int v) { return storeOnly(PI_ACT_VW, ch, v); }

// Only stores the value; nothing is reprogrammed until a later rebuild reads it.
int Set_Channel_Select(int output) {
    if (!isChannel(output)) return 0;
    PM_OUTPUT_CHANNEL = output;
    return 1;
}

// Setting PM_CHANNEL first is what steers the rebuild of every later setter to this channel.
int Set_Current_Layer(int ch) {
    if (!isChannel(ch)) return 0;
    PM_CHANNEL = ch;
    return 1;
}

// ---- own steps
int Set_Auto_Adjust_Picture(int /*ch*/) {
    // The argument is ignored; PM_CHANNEL is used instead. The active-start offsets are cleared
    // before the input is checked and re-identified. The input and display windows and the
    // sharpness are then recomputed in that order before the rebuild.
    const int ch = PM_CHANNEL;
    if (!isChannel(ch)) return 0;
    PM_IACTVST[ch] = 0;
    PM_IACTHST[ch] = 0;
    check_input(ch);
    get_input(ch);
    calc_input_window_init(ch);
    displayWindow(ch);
    set_sharpness(ch);
    return Set_Auto_Adjust_Picture_Func();
}

int Set_Scaling_Mode(int mode) {
    // No channel or range check is made, and PM_SCAN is device-wide. Set_Output_Mode resets it to
    // 0 for modes 20 to 25.
    PM_SCAN = mode;
    displayWindow(PM_CHANNEL);
    return Set_Scaling_Mode_Func();
}

int Set_Video_Display_Mode(int ch, int mode) {
    if (!isChannel(ch)) return 0;
    // Only mode 2 freezes. On freezing, the frame-write width of the affected channel is set to 0;
    // on unfreezing, nothing is written here. set_freeze rebuilds PM_CHANNEL, and set_mct in that
    // rebuild reads PM_FREEZE, choosing 0x60 rather than 0x70 when noise reduction or interlace is
    // active.
    const int freeze = mode == 2 ? 1 : 0;
    if (PM_DUAL_INPUT != 0) {
        // One input feeds both channels: they freeze together.
        PM_FREEZE[0] = PM_FREEZE[1] = freeze;
        if (freeze != 0) {
            write_ZORV(kFrameWriteWidth, 0, 0);
            write_ZORV(kFrameWriteWidth, 0, 1);
        }
    } else {
        PM_FREEZE[ch] = freeze;
        if (freeze != 0) write_ZORV(kFrameWriteWidth, 0, ch);
    }
    set_freeze();
    return 1;
}

int Set_Input_Select(int ch, int port) {
    if (!isChannel(ch)) return 0;
    (ch != 0 ? PM_SEL_INPUT_SUB : PM_SEL_INPUT_MAIN) = port;
    if (port == 0) return Set_Input_Select_Channel_PORT1();
    if (port == 1) return Set_Input_Select_Channel_PORT2();
    return 1;
}

int Set_Input_Select_Channel_PORT1() { return selectPort(0); }
int Set_Input_Select_Channel_PORT2() { return selectPort(1); }

// The channel is only range-checked; PM_DUAL_INPUT and PM_DUAL_WIDTH are device-wide.
// PM_DISPLAY_MODE 5, set by output mode 23, selects the dual-output variant.
int Set_Dual_Input(int ch, int on, int width) {
    if (!isChannel(ch)) return 0;
    PM_DUAL_INPUT = on;
    PM_DUAL_WIDTH = width;
    if (PM_DISPLAY_MODE == 5) {
        Dual_Mode_Dual_Input(ch, width);
    } else {
        Dual_Input(ch, width);
    }
    return 1;
}

// ---- output modes
void Set_Output_Mode_CH1_Only() {
    // Touches channel 0 only, and its input window is not recomputed here.
    startOutputSequence();
    get_input(0);
    calc_display_window_init(0);
    set_sharpness(0);
    build_picture(0);
}

void Set_Output_Mode_PIP() { twoWindows(); }
void Set_Output_Mode_POP() { twoWindows(); }
void Set_Output_Mode_SBS() { twoWindows(); }
void Set_Output_Mode_Dual_Output_Sync() { twoOutputs(); }
void Set_Output_Mode_PrePro_Output_Sync() { twoOutputs(); }

int Set_Output_Mode(int mode) {
    // Every mode, including an unknown one, first restores the default four-buffer map and clears
    // PM_MINDELAY_MODE, so leaving mode 25 undoes its one-buffer map. An unknown mode leaves
    // PM_DISPLAY_MODE unchanged. The numbers are not in order: 23 gives display mode 5 and 24
    // gives 4.
    Reset_PS_MEM_SC();
    PM_MINDELAY_MODE = 0;
    switch (mode) {
        case 0:
            PM_DISPLAY_MODE = 0;
            Set_Output_Mode_CH1_Only();
            break;
        case 20:
            PM_DISPLAY_MODE = 1;
            PM_SCAN = 0;
            Set_Output_Mode_PIP();
            break;
        case 21:
            PM_DISPLAY_MODE = 2;
            PM_SCAN = 0;
            Set_Output_Mode_POP();
            break;
        case 22:
            PM_DISPLAY_MODE = 3;
            PM_SCAN = 0;
            Set_Output_Mode_SBS();
            break;
        case 23:
            PM_DISPLAY_MODE = 5;
            PM_SCAN = 0;
            Set_Output_Mode_Dual_Output_Sync();
            break;
        case 24:
            PM_DISPLAY_MODE = 4;
            PM_SCAN = 0;
            Set_Output_Mode_PrePro_Output_Sync();
            break;
        case 25:
            PM_DISPLAY_MODE = 1;
            PM_SCAN = 0;
            PM_MINDELAY_MODE = 1;
            // Overwrites the default map just restored by Reset_PS_MEM_SC, before the PIP sequence
            // builds both pictures.
            Set_Output_Mode_MinDelay();
            Set_Output_Mode_PIP();
            break;
        default: break;
    }
    return 1;
}

void Default_Scaler_Buffers(int ch) {
    // The channel check protects both the PS_MEM_SC index and the kDefaultScalerBuffer row index.
    if (!isChannel(ch)) return;
    for (int i = 0; i < 4; ++i) PS_MEM_SC[ch][i] = kDefaultScalerBuffer[ch][i];
}

void Write_Scaler_Buffer_Set(int ch) { restore_scaler_frame_addresses(ch); }

void Reset_PS_MEM_SC() {
    // Both tables are filled before either is written to the chip.
    Default_Scaler_Buffers(0);
    Default_Scaler_Buffers(1);
    Write_Scaler_Buffer_Set(0);
    Write_Scaler_Buffer_Set(1);
}

void Set_Output_Mode_MinDelay() {
    for (int ch = 0; ch < 2; ++ch) {
        // Each of a channel's four entries gets that channel's first default address; for example,
        // all four of channel 1 become 0x8000000.
        for (int i = 0; i < 4; ++i) PS_MEM_SC[ch][i] = kDefaultScalerBuffer[ch][0];
    }
    Write_Scaler_Buffer_Set(0);
    Write_Scaler_Buffer_Set(1);
}

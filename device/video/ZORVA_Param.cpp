/*
 * Defines the parameter model's variables and fills them with starting values for two channels and
 * two outputs. One list macro expands into each definition and again into ZORVA_Param_Reset, so a
 * variable added to the list is covered by both. Set_ZORVA_System_Param fills the board clocks,
 * the first output's panel and the frame-memory map of both channels and of the OSD.
 * Set_ZORVA_P2_Param fills the second output's panel, and MY_SET fills the per-channel picture
 * controls and the global modes. The three write separate groups of variables, so their order
 * among themselves does not change the result, while ZORVA_Param_Reset run after them clears all
 * of it.
 */
#include "device/video/ZORVA_Param.h"

#include <cstdio>
#include <cstring>

// Every variable of the model once: defined here and zeroed by the reset, so
// no variable can be defined without being reset.
#define ZORVA_PARAM_VARIABLES(X) \
    X(int, PM_IFORMAT, [2]) \
    X(int, PM_IPEN, [2]) \
    X(int, PM_22PD, [2]) \
    X(int, PM_22PDSQTH, [2]) \
    X(int, PM_23PD, [2]) \
    X(int, PM_23PDSQTH, [2]) \
    X(int, PM_IP_DELAY, [2]) \
    X(int, PM_MVFLT, [2]) \
    X(int, PM_DIAG, [2]) \
    X(int, PM_24SF, [2]) \
    X(int, PM_FSYNRST, [2]) \
    X(int, PM_BRIGHT, [2]) \
    X(int, PM_BRIGHT_R, [2]) \
    X(int, PM_BRIGHT_G, [2]) \
    X(int, PM_BRIGHT_B, [2]) \
    X(int, PM_CONTRAST, [2]) \
    X(int, PM_CONTRAST_R, [2]) \
    X(int, PM_CONTRAST_G, [2]) \
    X(int, PM_CONTRAST_B, [2]) \
    X(int, PM_COLOR, [2]) \
    X(int, PM_COLOR_Y, [2]) \
    X(int, PM_COLOR_U, [2]) \
    X(int, PM_COLOR_V, [2]) \
    X(int, PM_HUE, [2]) \
    X(int, PM_CTEMP, [2]) \
    X(int, PM_GAMMA, [2]) \
    X(int, PM_COLOR_INVERT, [2]) \
    X(int, PM_CLRM1, [2]) \
    X(int, PM_CLRM2, [2]) \
    X(int, PM_CLRM3, [2]) \
    X(int, PM_HSHARP, [2]) \
    X(int, PM_VSHARP, [2]) \
    X(int, PM_HNR, [2]) \
    X(int, PM_VNR, [2]) \
    X(int, PM_BNR, [2]) \
    X(int, PM_MNR, [2]) \
    X(int, PM_TNR, [2]) \
    X(int, PM_COMB, [2]) \
    X(int, PM_IACTHST, [2]) \
    X(int, PM_IACTVST, [2]) \
    X(int, PM_IWIN_HST, [2]) \
    X(int, PM_IWIN_HW, [2]) \
    X(int, PM_IWIN_VST, [2]) \
    X(int, PM_IWIN_VW, [2]) \
    X(int, PM_OWIN_HST, [2]) \
    X(int, PM_OWIN_HW, [2]) \
    X(int, PM_OWIN_VST, [2]) \
    X(int, PM_OWIN_VW, [2]) \
    X(int, PM_NOSIG_BK, [2]) \
    X(int, PM_NO_SIGNAL_BLACK, [2]) \
    X(int, PM_ALPHA, [2]) \
    X(int, PM_ALPHA_OVERLAY, [2]) \
    X(int, PM_ALPHA_NOT_OVERLAY, [2]) \
    X(int, PM_SIGMODE, [2]) \
    X(int, PM_UPSIDEDOWN, [2]) \
    X(int, PM_FLIP, [2]) \
    X(int, PM_FLIP_90DEGREE, [2]) \
    X(int, PM_DIS_HISTOGRAM, [2]) \
    X(int, PM_DIS_LOGO, [2]) \
    X(int, PM_FREEZE, [2]) \
    X(int, PM_CNT_CLRM, [2]) \
    X(int, Colour_Region_Change_Type, [2]) \
    X(int, PM_NR_CHG, [2]) \
    X(int, PM_BNR_CHG, [2]) \
    X(int, PM_FLIP_90DEGREE_Buf, [2]) \
    X(signed char, Sharpness_H_Compensate, [2]) \
    X(signed char, Sharpness_V_Compensate, [2]) \
    X(int, PM_DISPLAY_MODE, ) \
    X(int, PM_MINDELAY_MODE, ) \
    X(int, PM_SEL_INPUT_MAIN, ) \
    X(int, PM_SEL_INPUT_SUB, ) \
    X(int, PM_SCAN, ) \
    X(int, PM_CHANNEL, ) \
    X(int, PM_OUTPUT_CHANNEL, ) \
    X(int, PM_LAYER, ) \
    X(int, PM_1ST_OUTPUT, ) \
    X(int, PM_2ND_OUTPUT, ) \
    X(int, PM_DUAL_INPUT, ) \
    X(int, PM_DUAL_WIDTH, ) \
    X(int, PM_SPLIT_OUTPUT, ) \
    X(int, PM_GENLOCK_ON_OFF, ) \
    X(int, PM_FADE_IN_FADE_OUT_TIME, ) \
    X(int, PM_ALPHA_MAX, ) \
    X(int, PM_ALPHA_OUTSIDE_OF_CH1_CH2, ) \
    X(int, PM_COLOR_KEY, ) \
    X(int, PM_COLOR_KEY_IN_OUT_SIDE, ) \
    X(int, PM_COLOR_KEY_RED_MIN, ) \
    X(int, PM_COLOR_KEY_RED_MAX, ) \
    X(int, PM_COLOR_KEY_GREEN_MIN, ) \
    X(int, PM_COLOR_KEY_GREEN_MAX, ) \
    X(int, PM_COLOR_KEY_BLUE_MIN, ) \
    X(int, PM_COLOR_KEY_BLUE_MAX, ) \
    X(int, PM_COLOR_KEY_ALPHA, ) \
    X(int, PM_CCMODE, ) \
    X(int, PM_OSD_HST, ) \
    X(int, PM_OSD_VST, ) \
    X(int, PM_OSD_TRANS, ) \
    X(int, PM_OSD_GAIN, ) \
    X(int, PM_LANGUAGE, ) \
    X(int, PM_IWIN_HST_LOGO, ) \
    X(int, PM_IWIN_HW_LOGO, ) \
    X(int, PM_IWIN_VST_LOGO, ) \
    X(int, PM_IWIN_VW_LOGO, ) \
    X(int, PM_IFORMAT_LOGO, ) \
    X(int, memOffsetAddress, ) \
    X(int, logoLayer, ) \
    X(int, PI_ACT_HW, [2]) \
    X(int, PI_ACT_VW, [2]) \
    X(int, PI_ACT_HST, [2]) \
    X(int, PI_ACT_VST, [2]) \
    X(int, PI_HTOTAL, [2]) \
    X(int, PI_VTOTAL, [2]) \
    X(int, PI_SCAN_MODE, [2]) \
    X(int, PI_COLOR_SPEC, [2]) \
    X(int, PI_IFORMAT, [2]) \
    X(int, PI_SF24, [2]) \
    X(int, PI_ASP, [2]) \
    X(int, PI_RGFH, [2]) \
    X(int, PI_RGFV, [2]) \
    X(int, PI_FV, [2]) \
    X(int, PI_SYNC_POL, [2]) \
    X(int, PI_SYNC_HV_POL, [2]) \
    X(int, PS_PANEL_HS_CYCL, ) \
    X(int, PS_PANEL_VS_CYCL, ) \
    X(int, PS_PANEL_HS_W, ) \
    X(int, PS_PANEL_VS_W, ) \
    X(int, PS_PANEL_ACT_HST, ) \
    X(int, PS_PANEL_ACT_VST, ) \
    X(int, PS_PANEL_ACT_HW, ) \
    X(int, PS_PANEL_ACT_VW, ) \
    X(int, PS_PANEL_HS_POL, ) \
    X(int, PS_PANEL_VS_POL, ) \
    X(int, PS_PANEL_ACT_POL, ) \
    X(int, PS_PANEL_SCANMODE, ) \
    X(int, P2_PANEL_HS_CYCL, ) \
    X(int, P2_PANEL_VS_CYCL, ) \
    X(int, P2_PANEL_HS_W, ) \
    X(int, P2_PANEL_VS_W, ) \
    X(int, P2_PANEL_ACT_HST, ) \
    X(int, P2_PANEL_ACT_VST, ) \
    X(int, P2_PANEL_ACT_HW, ) \
    X(int, P2_PANEL_ACT_VW, ) \
    X(int, P2_PANEL_HS_POL, ) \
    X(int, P2_PANEL_VS_POL, ) \
    X(int, P2_PANEL_ACT_POL, ) \
    X(int, P2_PANEL_SCANMODE, ) \
    X(float, V_Rate_Buffer, [2]) \
    X(int, PS_REG_POREFDIV, ) \
    X(int, PS_REG_POFBDIV, ) \
    X(int, PS_REG_POODIV, ) \
    X(int, PS_REG_IPREFDIV, ) \
    X(int, PS_REG_IPFBDIV, ) \
    X(int, P2_REG_POREFDIV, ) \
    X(int, P2_REG_POFBDIV, ) \
    X(int, P2_REG_POODIV, ) \
    X(int, PS_MCLKO, ) \
    X(int, PEVB_MCLK, ) \
    X(int, PEVB_POCLK, ) \
    X(int, PS_IPCLK, ) \
    X(int, PS_POCLK, ) \
    X(int, PEVB_XTAL, ) \
    X(int, PEVB_HDMI, ) \
    X(int, PEVB_FPGA_VERSION, ) \
    X(int, PEVB_OUTPUT_TIMING, ) \
    X(int, PEVB_INPUT_TIMING, ) \
    X(int, PS_OP_MODE, ) \
    X(int, PS_MEM_SC, [2][4]) \
    X(int, PS_MEM_RT, [2][4]) \
    X(int, PS_MEM_IP, [2][3]) \
    X(int, PS_MEM_MV, [2]) \
    X(int, PS_MEM_TNR, [2][2]) \
    X(int, PS_MWI_SC, [2]) \
    X(int, PS_MWI_RT, [2]) \
    X(int, PS_MWI_IP, [2]) \
    X(int, PS_MWI_MV, [2]) \
    X(int, PS_MWI_TNR, [2]) \
    X(int, PS_OSDPSAD, ) \
    X(int, PS_OSDFSAD, ) \
    X(int, PS_OSDSAD0, ) \
    X(int, PS_OSDSAD1, ) \
    X(int, PS_OSDMWI, ) \
    X(int, PS_OSDRMWI, ) \
    X(int, PS_OSDEAD1, ) \
    X(int, PS_CCSAD0, ) \
    X(int, PS_CCSAD1, ) \
    X(int, PS_SFLPSAD, ) \
    X(int, PS_SFLPSIZ, ) \
    X(int, PS_SFLFSAD, ) \
    X(int, PS_SFLFSIZ, )

// Each entry becomes a global of its type and shape; the empty braces value-initialise it, so
// every element, [2][4] arrays included, is zero before any setter runs.
#define ZORVA_PARAM_DEFINE(type, name, shape) type name shape{};
ZORVA_PARAM_VARIABLES(ZORVA_PARAM_DEFINE)
#undef ZORVA_PARAM_DEFINE

void ZORVA_Param_Reset() {
// sizeof takes the whole variable, so all 2 x 4 ints of PS_MEM_SC are cleared as well as each
// scalar; all-zero bytes read as 0 for the ints, signed chars and floats alike.
#define ZORVA_PARAM_ZERO(type, name, shape) std::memset(&name, 0, sizeof(name));
    ZORVA_PARAM_VARIABLES(ZORVA_PARAM_ZERO)
#undef ZORVA_PARAM_ZERO
}

namespace {

// Writes one value to both channel entries; the reference binds only to two-element arrays, so a
// scalar or a [2][4] array does not compile here.
template <typename T>
void SetBoth(T (&variable)[2], T value) {
    variable[0] = value;
    variable[1] = value;
}

// Channel 1's frame buffers lie this far above channel 0's.
constexpr int kChannel1MemoryOffset = 0x8000000;

}  // namespace

// Fills the board clocks, the first output's panel and divider values and the frame-memory map,
// after printing a marker.
void Set_ZORVA_System_Param() {
    std::printf("Set System Param\r\n");

    PEVB_XTAL = 0;
    PEVB_HDMI = 0;
    PEVB_FPGA_VERSION = 0;
    PEVB_OUTPUT_TIMING = 0;
    PEVB_INPUT_TIMING = 0;
    PEVB_MCLK = 48000000;
    PEVB_POCLK = 27000000;
    PS_MCLKO = 384000000;
    PS_IPCLK = 148500000;
    PS_POCLK = 148500000;
    PS_OP_MODE = 1;

    PS_PANEL_HS_CYCL = 2200;
    PS_PANEL_VS_CYCL = 1125;
    PS_PANEL_HS_W = 44;
    PS_PANEL_VS_W = 5;
    PS_PANEL_ACT_HST = 192;
    PS_PANEL_ACT_VST = 41;
    PS_PANEL_ACT_HW = 1920;
    PS_PANEL_ACT_VW = 1080;
    PS_PANEL_HS_POL = 1;
    PS_PANEL_VS_POL = 1;
    PS_PANEL_ACT_POL = 1;
    PS_PANEL_SCANMODE = 0;

    PS_REG_POREFDIV = 1;
    PS_REG_POFBDIV = 44;
    PS_REG_POODIV = 1;
    PS_REG_IPREFDIV = 1;
    PS_REG_IPFBDIV = 17;

    // Channel 0's buffer bases per block; the scaler's four lie 0xA00000 = 10485760 bytes apart,
    // room for a 1080-line picture at 16 x 512 = 8192 bytes a line (8847360 bytes).
    static constexpr int kScaler[4] = {0x0, 0xA00000, 0x1400000, 0x1E00000};
    static constexpr int kRotation[4] = {0x2800000, 0x2F00000, 0x3600000, 0x3D00000};
    static constexpr int kDeinterlacer[3] = {0x4400000, 0x4A00000, 0x4D00000};
    static constexpr int kNoiseReduction[2] = {0x5200000, 0x5600000};
    for (int ch = 0; ch < 2; ++ch) {
        // Channel 1 gets the same layout shifted by kChannel1MemoryOffset, e.g. its scaler buffer
        // 1 at 0xA00000 + 0x8000000 = 0x8A00000; channel 0's offset is 0.
        const int offset = ch * kChannel1MemoryOffset;
        for (int i = 0; i < 4; ++i) PS_MEM_SC[ch][i] = kScaler[i] + offset;
        for (int i = 0; i < 4; ++i) PS_MEM_RT[ch][i] = kRotation[i] + offset;
        for (int i = 0; i < 3; ++i) PS_MEM_IP[ch][i] = kDeinterlacer[i] + offset;
        PS_MEM_MV[ch] = 0x5000000 + offset;
        for (int i = 0; i < 2; ++i) PS_MEM_TNR[ch][i] = kNoiseReduction[i] + offset;
    }
    // Line widths in 512-byte units: 16 holds a 1920-pixel line at 4 bytes a pixel, since
    // LineWidthCode(1920) = (7680 + 511) / 512 = 15; set_flip's upside-down width for 16 is (256 -
    // 16) & 0xFF = 240.
    SetBoth(PS_MWI_SC, 16);
    SetBoth(PS_MWI_RT, 4);
    SetBoth(PS_MWI_IP, 10);
    SetBoth(PS_MWI_MV, 27);
    SetBoth(PS_MWI_TNR, 4);

    // The OSD parts start at the logo's address; MY_SET gives memOffsetAddress the same value.
    PS_OSDPSAD = kLogoAddress;
    PS_OSDFSAD = 0xE300000;
    // The two OSD planes lie 0xEE00000 - 0xEB00000 = 0x300000 = 3145728 bytes apart; with
    // PS_OSDMWI 16 a plane line is 16 x 128 = 2048 bytes, so a 1080-line plane needs 2211840 bytes
    // and fits.
    PS_OSDSAD0 = 0xEB00000;
    PS_OSDSAD1 = 0xEE00000;
    PS_OSDEAD1 = 0xF700000;
    PS_OSDMWI = 16;
    PS_OSDRMWI = 15;
    PS_CCSAD0 = 0xF100000;
    PS_CCSAD1 = 0xF400000;
    PS_SFLPSAD = 0x800000;
    PS_SFLPSIZ = 0x2A4000;
    PS_SFLFSAD = 0xD00000;
    PS_SFLFSIZ = 3335056;
}

// Fills only the second output's panel timing and divider values: the same 2200 x 1125 totals and
// 1920 x 1080 active area as the first output, but active lines start at 25 instead of 41, and the
// dividers differ.
void Set_ZORVA_P2_Param() {
    std::printf("Set P2 Param\r\n");

    P2_PANEL_HS_CYCL = 2200;
    P2_PANEL_VS_CYCL = 1125;
    P2_PANEL_HS_W = 44;
    P2_PANEL_VS_W = 5;
    P2_PANEL_ACT_HST = 192;
    P2_PANEL_ACT_VST = 25;
    P2_PANEL_ACT_HW = 1920;
    P2_PANEL_ACT_VW = 1080;
    P2_PANEL_HS_POL = 1;
    P2_PANEL_VS_POL = 1;
    P2_PANEL_ACT_POL = 1;
    P2_PANEL_SCANMODE = 0;

    P2_REG_POREFDIV = 1;
    P2_REG_POFBDIV = 43;
    P2_REG_POODIV = 0;
}

// Fills the per-channel picture controls and the global modes; variables it does not name keep
// their value, which is zero after ZORVA_Param_Reset.
void MY_SET() {
    SetBoth(PM_IFORMAT, 0);
    SetBoth(PM_IPEN, 0);
    SetBoth(PM_22PD, 0);
    SetBoth(PM_22PDSQTH, 1);
    SetBoth(PM_23PD, 0);
    SetBoth(PM_23PDSQTH, 1);
    // With PM_IP_DELAY 1 the de-interlacer loads its weight table step half first.
    SetBoth(PM_IP_DELAY, 1);
    // Motion detection 3 of its 0 to 4 and diagonal correction 3 of its 1 to 3, the ranges
    // set_mvflt and set_diag take.
    SetBoth(PM_MVFLT, 3);
    SetBoth(PM_DIAG, 3);
    SetBoth(PM_24SF, 0);
    PM_FSYNRST[0] = 1;
    PM_FSYNRST[1] = 0;
    SetBoth(PM_BRIGHT, 0);
    SetBoth(PM_BRIGHT_R, 0);
    SetBoth(PM_BRIGHT_G, 0);
    SetBoth(PM_BRIGHT_B, 0);
    SetBoth(PM_CONTRAST, 100);
    SetBoth(PM_CONTRAST_R, 100);
    SetBoth(PM_CONTRAST_G, 100);
    SetBoth(PM_CONTRAST_B, 100);
    SetBoth(PM_COLOR, 100);
    SetBoth(PM_COLOR_Y, 100);
    SetBoth(PM_COLOR_U, 100);
    SetBoth(PM_COLOR_V, 100);
    SetBoth(PM_HUE, 0);
    SetBoth(PM_CTEMP, 0);
    SetBoth(PM_GAMMA, 2);
    SetBoth(PM_COLOR_INVERT, 0);
    SetBoth(PM_CLRM1, 0);
    SetBoth(PM_CLRM2, 0);
    SetBoth(PM_CLRM3, 0);
    SetBoth(PM_HSHARP, 0);
    SetBoth(PM_VSHARP, 0);
    SetBoth(PM_HNR, 0);
    SetBoth(PM_VNR, 0);
    // PM_BNR 0 lies outside the levels 1 to 3, so the block-noise sets write nothing until it is
    // raised.
    SetBoth(PM_BNR, 0);
    SetBoth(PM_MNR, 0);
    SetBoth(PM_TNR, 0);
    SetBoth(PM_COMB, 0);
    SetBoth(PM_IACTHST, 0);
    SetBoth(PM_IACTVST, 0);
    SetBoth(PM_IWIN_HST, 0);
    SetBoth(PM_IWIN_HW, 720);
    SetBoth(PM_IWIN_VST, 0);
    SetBoth(PM_IWIN_VW, 480);
    // Channel 0 fills the 1920 x 1080 panel; channel 1 is 640 x 360 at (1280, 720), so it ends at
    // 1280 + 640 = 1920 and 720 + 360 = 1080, the panel's lower-right corner, a third of its width
    // and height.
    PM_OWIN_HST[0] = 0;
    PM_OWIN_HW[0] = 1920;
    PM_OWIN_VST[0] = 0;
    PM_OWIN_VW[0] = 1080;
    PM_OWIN_HST[1] = 1280;
    PM_OWIN_HW[1] = 640;
    PM_OWIN_VST[1] = 720;
    PM_OWIN_VW[1] = 360;
    SetBoth(PM_NOSIG_BK, 0);
    SetBoth(PM_NO_SIGNAL_BLACK, 1);
    SetBoth(PM_ALPHA, 64);
    PM_ALPHA_OVERLAY[0] = 0;
    PM_ALPHA_OVERLAY[1] = 64;
    SetBoth(PM_ALPHA_NOT_OVERLAY, 64);
    SetBoth(PM_SIGMODE, -1);
    // With all three zero, set_flip takes its non-rotated path, writes the scaler buffers from
    // their start and leaves the mirror off.
    SetBoth(PM_UPSIDEDOWN, 0);
    SetBoth(PM_FLIP, 0);
    SetBoth(PM_FLIP_90DEGREE, 0);
    SetBoth(PM_DIS_HISTOGRAM, 0);
    SetBoth(PM_DIS_LOGO, 0);
    Sharpness_H_Compensate[0] = Sharpness_H_Compensate[1] = 0;
    Sharpness_V_Compensate[0] = Sharpness_V_Compensate[1] = 0;

    PM_DISPLAY_MODE = 1;
    PM_MINDELAY_MODE = 0;
    PM_SEL_INPUT_MAIN = 0;
    PM_SEL_INPUT_SUB = 1;
    PM_SCAN = 0;
    PM_CHANNEL = 0;
    PM_OUTPUT_CHANNEL = 0;
    PM_LAYER = 0;
    PM_2ND_OUTPUT = 0;
    PM_DUAL_INPUT = 0;
    PM_DUAL_WIDTH = 0;
    PM_SPLIT_OUTPUT = 0;
    PM_GENLOCK_ON_OFF = 0;
    PM_FADE_IN_FADE_OUT_TIME = 0;
    PM_COLOR_KEY = 0;
    PM_COLOR_KEY_IN_OUT_SIDE = 0;
    PM_COLOR_KEY_RED_MIN = 0;
    PM_COLOR_KEY_RED_MAX = 255;
    PM_COLOR_KEY_GREEN_MIN = 0;
    PM_COLOR_KEY_GREEN_MAX = 255;
    PM_COLOR_KEY_BLUE_MIN = 0;
    PM_COLOR_KEY_BLUE_MAX = 255;
    PM_OSD_HST = 50;
    PM_OSD_VST = 50;
    PM_OSD_TRANS = 1;
    PM_OSD_GAIN = 50;
    PM_LANGUAGE = 1;
    // The logo picture shares its frame-memory area with the OSD parts.
    memOffsetAddress = kLogoAddress;
}

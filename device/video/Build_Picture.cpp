#include "device/video/Build_Picture.h"

#include <algorithm>

#include "device/video/Chip_Wait.h"
#include "device/video/Display_Window.h"
#include "device/video/Dual_Input.h"
#include "device/video/Fl_open.h"
#include "device/video/Input_Sync.h"
#include "device/video/Output_Timing.h"
#include "device/video/RegisterMap.h"
#include "device/video/Scaler_Frames.h"
#include "device/video/Set_Color.h"
#include "device/video/Set_IP.h"
#include "device/video/Set_Rotation.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"

namespace {

// Register changes that must take effect together sit between these two
// values of the update-control word.
constexpr int kUpdateOpen = 0x4924;
constexpr int kUpdateClose = 0x1D49;

void openUpdate() {
    update_control_open();
    write_ZORV(kLayerMix, PM_DISPLAY_MODE == 0 || PM_DISPLAY_MODE == 5 ? 0 : 1, 0);
}

void closeUpdate() { update_control_close(); }

// Field delay and output timing for a build of channel c: output 2 has its
// own timing only in dual-output mode.
void programTiming(int c) {
    if (c == 1 && PM_DISPLAY_MODE == 5) {
        set_flddly(1, 1);
        set_output_p2();
    } else {
        set_flddly(0, c);
        set_output();
    }
}

// The channel's normal scaler frame buffers and line widths.
void restoreScalerMap(int ch) {
    restore_scaler_frame_addresses(ch);
    write_ZORV(kScalerWriteWidth, PS_MWI_SC[ch], ch);
    write_ZORV(kScalerReadWidth, PS_MWI_SC[ch], ch);
}

void rotate(int ch, int type) {
    Set90degreeRotationZORV(ch, type, PM_IWIN_HW[ch], PM_IWIN_VW[ch], PM_OWIN_HW[ch], PM_OWIN_VW[ch]);
}

void rearmGenlock(int ch) {
    if (PM_GENLOCK_ON_OFF == 0) return;
    if (GENLOCK_Type == 1) {
        ZORV_Change_Bits(kOutputSyncWord, 0, 0x0002, 0);
        ZORV_Change_Bits(kOutputSyncWord, 0, 0x0300, 0);
        write_ZORV(kOutputVerticalTotal, 0x3FFF, 0);
        write_ZORV(kOutputVerticalTotal, 0x3FFF, 1);
        ZORV_Change_Bits(kOutputSyncWord, 1, 0x0006, 0);
        ZORV_Change_Bits(kOutputSyncWord, 1, 0x0800, 0);
        ZORV_Change_Bits(kOutputSyncWord, 1, 0x1000, 0);
        genlockSyncMode(PI_SCAN_MODE[ch]);
        write_ZORV(kInputProbeStart, 3, 1);
    } else {
        ZORV_Change_Bits(kOutput2ClockMode, 0, 0, 0x08);
        ZORV_Change_Bits(kOutputSyncWord, 1, 0x1800, 0);
    }
}

void colorKeyRange(int reg, int minimum, int maximum) {
    write_ZORV(reg, (maximum & 0xF0) | ((minimum & 0xFF) >> 4), 0);
}

void programColorKey() {
    if (PM_COLOR_KEY == 0) {
        ZORV_Change_Bits(kColorKeyEnable, 0, 0, 0x01);
        ZORV_Change_Bits(kLayerMix, 0, 0, 0x0C);
        return;
    }
    ZORV_Change_Bits(kColorKeyEnable, 0, 0x01, 0);
    ZORV_Change_Bits(kLayerMix, 0, 0x08, 0x0C);
    if (PM_COLOR_KEY_IN_OUT_SIDE == 1) {
        const int weight = std::max(64 - PM_COLOR_KEY_ALPHA, 0);
        write_ZORV(kColorKeyWeight[0], 0, 0);
        write_ZORV(kColorKeyWeight[1], 0, 0);
        write_ZORV(kColorKeyWeight[2], weight, 0);
        write_ZORV(kColorKeyWeight[3], weight, 0);
    } else if (PM_COLOR_KEY_IN_OUT_SIDE == 0) {
        write_ZORV(kColorKeyWeight[0], 0x40, 0);
        write_ZORV(kColorKeyWeight[1], 0x40, 0);
        write_ZORV(kColorKeyWeight[2], PM_COLOR_KEY_ALPHA, 0);
        write_ZORV(kColorKeyWeight[3], PM_COLOR_KEY_ALPHA, 0);
    }
    colorKeyRange(kColorKeyRange[0], PM_COLOR_KEY_RED_MIN, PM_COLOR_KEY_RED_MAX);
    colorKeyRange(kColorKeyRange[1], PM_COLOR_KEY_GREEN_MIN, PM_COLOR_KEY_GREEN_MAX);
    colorKeyRange(kColorKeyRange[2], PM_COLOR_KEY_BLUE_MIN, PM_COLOR_KEY_BLUE_MAX);
}

// The pending noise-reduction change: the background covers the picture
// while the filters change.
void noiseReductionFirstHalf(int c) {
    if (PM_NR_CHG[c] != 1) return;
    write_ZORV(kBackgroundColor, PM_SIGMODE[c] == -1 && PM_NOSIG_BK[c] == 1 ? 0xFF : 0, c);
    write_ZORV(kBackgroundControl, 0x81, c);
}

void blockNoiseReductionChange(int c) {
    if (PM_BNR_CHG[c] != 1) return;
    PM_BNR_CHG[c] = 0;
    wait1_pivs(c);
}

void noiseReductionSecondHalf(int c) {
    if (PM_NR_CHG[c] != 1) return;
    wait1_povs();
    wait1_povs();
    write_ZORV(kBackgroundColor, PM_NOSIG_BK[c] == 1 ? 0xFF : 0, c);
    write_ZORV(kBackgroundControl, PM_NO_SIGNAL_BLACK[c] != 0 && PM_SIGMODE[c] == -1 ? 0x81 : 0x80, c);
    PM_NR_CHG[c] = 0;
}

void finishChannel(int c) {
    closeUpdate();
    blockNoiseReductionChange(c);
    set_mct(c);
    wait1_povs();
    noiseReductionSecondHalf(c);
}

void buildSingle(int ch) {
    openUpdate();
    if (PM_FLIP_90DEGREE[ch] == 0) {
        set_display_window(ch, PM_IWIN_HST[ch], PM_IWIN_HW[ch], PM_IWIN_VST[ch], PM_IWIN_VW[ch], PM_OWIN_HST[ch],
                           PM_OWIN_HW[ch], PM_OWIN_VST[ch], PM_OWIN_VW[ch]);
    }
    set_datapath(ch);
    set_ColorInvert(ch);
    programTiming(ch);

    const int rotation = PM_FLIP_90DEGREE[ch];
    // The rotation has just been switched off: the normal map comes back
    // before the flip writes its addresses over it, so an upside-down
    // picture is upside-down at once.
    if (rotation == 0 && rotation != PM_FLIP_90DEGREE_Buf[ch]) {
        rotate(ch, rotation);
        restoreScalerMap(ch);
    }
    set_flip(ch);
    if (rotation > 0 && PM_OWIN_HW[ch] > 0) rotate(ch, rotation);
    PM_FLIP_90DEGREE_Buf[ch] = rotation;

    rearmGenlock(ch);
    noiseReductionFirstHalf(ch);
    programColorKey();
    finishChannel(ch);
}

// One input feeds both channels: the settings of the addressed channel go to
// the other one, and both are rebuilt.
void copyDualInputSettings(int from, int to) {
    int* const arrays[] = {PM_IFORMAT,  PM_BRIGHT_R, PM_BRIGHT_G, PM_BRIGHT_B,     PM_CONTRAST_R, PM_CONTRAST_G,
                           PM_CONTRAST_B, PM_COLOR_Y, PM_COLOR_U,  PM_COLOR_V,      PM_CLRM1,      PM_CLRM2,
                           PM_CLRM3,    PM_HUE,      PM_CTEMP,    PM_GAMMA,        PM_HSHARP,     PM_VSHARP,
                           PM_COLOR_INVERT, PM_HNR,  PM_TNR,      PM_VNR,          PM_BNR,        PM_MNR,
                           PM_COMB,     PM_UPSIDEDOWN, PM_FLIP,   PM_FLIP_90DEGREE};
    for (int* values : arrays) values[to] = values[from];
}

void buildDual(int ch) {
    // PM_CHANNEL comes from a command; only a real channel is copied from.
    if (isChannel(PM_CHANNEL)) copyDualInputSettings(PM_CHANNEL, 1 - ch);
    if (const ImodeRow* row = SignalModeRow(PM_SIGMODE[ch])) PM_DUAL_WIDTH = row->actWidth;

    for (int c = 0; c < 2; ++c) {
        openUpdate();
        set_datapath(c);
        set_ColorInvert(c);
        programTiming(c);
        if (PM_DISPLAY_MODE == 5) {
            Reset_Dual_Mode_Dual_In_Memory(ch, PM_DUAL_WIDTH);
        } else if (c == ch) {
            Reset_Dual_In_Memory();
        }
        write_ZORV(kInputSyncControl, 0x19, 0);
        write_ZORV(kInputSyncControl, 0x1B, 1);
        if (PM_GENLOCK_ON_OFF != 0 && GENLOCK_Type == 1) genlockSyncMode(PI_SCAN_MODE[c]);
        if (PM_FLIP_90DEGREE[ch] == 0) {
            if (PM_SPLIT_OUTPUT != 0) {
                set_display_window_Dual_In_Dual_Out(ch, PM_IWIN_HST[ch], PM_IWIN_HW[ch], PM_IWIN_VST[ch],
                                                    PM_IWIN_VW[ch], PM_OWIN_HST[ch], PM_OWIN_HW[ch], PM_OWIN_VST[ch],
                                                    PM_OWIN_VW[ch], PM_DUAL_WIDTH);
            } else if (c == ch) {
                set_display_window_Dual_In(c, PM_IWIN_HST[c], PM_IWIN_HW[c], PM_IWIN_VST[c], PM_IWIN_VW[c],
                                           PM_OWIN_HST[c], PM_OWIN_HW[c], PM_OWIN_VST[c], PM_OWIN_VW[c],
                                           PM_DUAL_WIDTH);
            }
        }
        noiseReductionFirstHalf(c);
        finishChannel(c);
    }
}

// The front end of inputs 2 and 3, shared by both channels: the values for
// input p (2 or 3), or all zero when neither channel uses those inputs.
void programFrontEnd(int p) {
    const bool used = p > 1;
    const int values[10] = {
        used ? 2 : 0,
        used ? (p > 2 ? 1 : 0) : 0,
        used ? (p == 2 ? 3 : 4) : 0,
        used ? (p == 2 ? 0x20 : 0xC0) : 0,
        used ? 0x62 : 0,
        used ? 0x9D : 0,
        used ? (p == 2 ? 0x30 : 0x38) : 0,
        used ? 0x0E : 0,
        used ? 0x0E : 0,
        used ? 3 : 0,
    };
    for (int i = 0; i < 10; ++i) write_ZORV(kFrontEndInputs23[i], values[i], 0);
}

}  // namespace

void build_picture(int ch) {
    if (!isChannel(ch)) return;
    if (PM_DUAL_INPUT == 0) {
        buildSingle(ch);
    } else {
        buildDual(ch);
    }
}

void set_datapath(int ch) {
    set_color(ch);
    set_ip(ch);
}

void set_mct(int ch) {
    if (!isChannel(ch)) return;
    const int sel = ch != 0 ? PM_SEL_INPUT_SUB : PM_SEL_INPUT_MAIN;
    const int p = PM_SEL_INPUT_MAIN > 1 ? PM_SEL_INPUT_MAIN : (PM_SEL_INPUT_SUB > 1 ? PM_SEL_INPUT_SUB : 0);
    programFrontEnd(p);
    write_ZORV(kInputRouting, sel > 1 ? 4 : 0, ch);

    const bool nr = PM_TNR[ch] != 0 || PM_BNR[ch] != 0 || PM_MNR[ch] != 0 || PM_HNR[ch] != 0 || PM_VNR[ch] != 0;
    const bool interlaced = PI_SCAN_MODE[ch] != 0;
    int mode = 0x03;
    mode |= (sel >= 2 ? 2 : (sel & 0x03)) << 2;
    if (nr || interlaced) mode |= PM_FREEZE[ch] == 1 ? 0x60 : 0x70;
    if (nr && PM_BNR[ch] == 0 && !interlaced) mode |= 0x80;

    // Channel 0's mode is the low byte, channel 1's the high byte.
    if (ch == 0) {
        ZORV_Change_Bits(kMemoryControl, 0, mode, 0x00FF);
    } else {
        ZORV_Change_Bits(kMemoryControl, 0, mode << 8, 0xFF00);
    }
}

void set_freeze() { build_picture(PM_CHANNEL); }

// Empty on purpose: nothing in the running program calls it; it is kept so
// that the set of picture functions stays whole.
void Swap_Input_RGB() {}

void update_control_open() { write_ZORV(kUpdateControl, kUpdateOpen, 0); }

void update_control_close() { write_ZORV(kUpdateControl, kUpdateClose, 0); }

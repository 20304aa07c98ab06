/*
 * Writes the layer blend registers from the shared PM_ALPHA globals, and stores colour-key values
 * before rebuilding the picture. Each setter stores its arguments and then calls a writer. The
 * full-area writers wrap their writes in the update-control bracket with kLayerMix set to 1, while
 * the overlay, not-overlay and outside writers write at once. The crossfade steps both PM_ALPHA
 * values and calls Full_Area_Alpha once per step.
 */
#include "device/control/Set_Alpha.h"

#include <algorithm>
#include <cstdint>

#include "device/video/Build_Picture.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

namespace {

// Per step of a timed crossfade, the time its register writes take.
constexpr std::int64_t kFadeStepCostUs = 45;

void write(int address, int value) { write_ZORV(address, value, 0); }

void openBlend() {
    update_control_open();
    write(kLayerMix, 1);
}

// Blend changes take effect together inside the update-control bracket.
void closeBlend() { update_control_close(); }

void overlapFromFullArea() {
    // The high byte takes channel 2's alpha and the low byte what is left of PM_ALPHA_MAX: alpha
    // 200 with max 255 gives 0xC837. An alpha above the maximum writes nothing, so the register
    // keeps its last value.
    if (PM_ALPHA[1] > PM_ALPHA_MAX) return;
    write(kOverlapAlpha, ((PM_ALPHA[1] * 256) & 0xFFFF) + ((PM_ALPHA_MAX - PM_ALPHA[1]) & 0xFF));
}

void fullAreaRegister(int ch) {
    // Channel 1's alpha goes to the low byte of its register and channel 2's to the high byte: 128
    // gives 0x80 or 0x8000.
    write(kFullAreaAlpha[ch], ch == 0 ? (PM_ALPHA[0] & 0xFF) : (PM_ALPHA[1] & 0xFF) * 256);
}

int rebuild() {
    build_picture(PM_CHANNEL);
    return 1;
}

}  // namespace

void Full_Area_Alpha() {
    openBlend();
    overlapFromFullArea();
    fullAreaRegister(0);
    fullAreaRegister(1);
    closeBlend();
}

void PIPMode_Layer_Full_Area_Alpha(int ch) {
    // A bad channel still opens and closes the update bracket but writes neither kLayerMix nor any
    // alpha.
    if (!isChannel(ch)) {
        update_control_open();
        closeBlend();
        return;
    }
    openBlend();
    overlapFromFullArea();
    fullAreaRegister(ch);
    closeBlend();
}

void STDMode_Layer_Full_Area_Alpha(int ch) {
    openBlend();
    if (ch == 0) {
        // The overlap register is two bytes wide: channel 0 owns its low byte.
        ZORV_Change_Bits(kOverlapAlpha, 0, PM_ALPHA[0] & 0xFF, 0x00FF);
        fullAreaRegister(0);
    } else if (ch == 1) {
        ZORV_Change_Bits(kOverlapAlpha, 0, (PM_ALPHA[1] & 0xFF) << 8, 0xFF00);
        fullAreaRegister(1);
    }
    closeBlend();
}

void Overlay_Area_Alpha() {
    // Written without the update bracket: channel 2's overlay alpha goes in the high byte and
    // channel 1's in the low one.
    write(kOverlapAlpha, ((PM_ALPHA_OVERLAY[1] * 256) & 0xFFFF) + (PM_ALPHA_OVERLAY[0] & 0xFF));
}

void Not_Overlay_Area_Alpha() {
    write(kFullAreaAlpha[0], PM_ALPHA_NOT_OVERLAY[0] & 0xFF);
    write(kFullAreaAlpha[1], (PM_ALPHA_NOT_OVERLAY[1] * 256) & 0xFFFF);
}

void Outside_Of_CH1_CH2_Area_Alpha() { write(kOutsideAlpha, PM_ALPHA_OUTSIDE_OF_CH1_CH2); }

int Set_CH1_Full_Area_Alpha(int alpha, int max) {
    PM_ALPHA[0] = alpha;
    // PM_ALPHA_MAX is shared, so either channel's setter changes the value the overlap register is
    // built from.
    PM_ALPHA_MAX = max;
    Full_Area_Alpha();
    return 1;
}

int Set_CH2_Full_Area_Alpha(int alpha, int max) {
    PM_ALPHA[1] = alpha;
    PM_ALPHA_MAX = max;
    Full_Area_Alpha();
    return 1;
}

int Set_PIPMode_Layer_Full_Area_Alpha(int ch, int alpha, int max) {
    if (!isChannel(ch)) return 0;
    PM_ALPHA[ch] = alpha;
    PM_ALPHA_MAX = max;
    PIPMode_Layer_Full_Area_Alpha(ch);
    return 1;
}

int Set_STDMode_Layer_Full_Area_Alpha(int ch, int alpha) {
    if (!isChannel(ch)) return 0;
    PM_ALPHA[ch] = alpha;
    STDMode_Layer_Full_Area_Alpha(ch);
    return 1;
}

int Set_CH1_Overlay_Area_Alpha(int alpha) {
    PM_ALPHA_OVERLAY[0] = alpha;
    Overlay_Area_Alpha();
    return 1;
}

int Set_CH2_Overlay_Area_Alpha(int alpha) {
    PM_ALPHA_OVERLAY[1] = alpha;
    Overlay_Area_Alpha();
    return 1;
}

int Set_CH1_Not_Overlay_Area_Alpha(int alpha) {
    PM_ALPHA_NOT_OVERLAY[0] = alpha;
    Not_Overlay_Area_Alpha();
    return 1;
}

int Set_CH2_Not_Overlay_Area_Alpha(int alpha) {
    PM_ALPHA_NOT_OVERLAY[1] = alpha;
    Not_Overlay_Area_Alpha();
    return 1;
}

int Set_Outside_Of_CH1_And_CH2_Area_Alpha(int alpha) {
    PM_ALPHA_OUTSIDE_OF_CH1_CH2 = alpha;
    Outside_Of_CH1_CH2_Area_Alpha();
    return 1;
}

int Set_CH1CH2_FadeInFadeOut_Time(int time) {
    PM_FADE_IN_FADE_OUT_TIME = time;
    return 1;
}

int Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(int direction, int end, int time) {
    // Direction 0 fades channel 1 out and channel 2 in, and 1 does the reverse; any other value
    // returns 1 and changes nothing.
    if (direction != 0 && direction != 1) return 1;
    int& out = PM_ALPHA[direction == 0 ? 0 : 1];
    int& in = PM_ALPHA[direction == 0 ? 1 : 0];

    int steps = 0;
    // stepSize stays 1 unless a timed fade starts with the fading-out alpha above the fading-in
    // one. For out 255 over 20 steps it is 255 / 20 = 12 with 15 left over, so 13.
    int stepSize = 1;
    std::int64_t waitUs = 0;
    if (time > 0) {
        if (end <= 0) {
            // A timed fade to an end of 0 or less is one step that sets out to 0 and in to end.
            steps = 1;
        } else {
            steps = end;
            // The time counts tenths of a second, less each step's write cost: time 10 with end 20
            // waits (1000000 − 900) / 20 = 49955 µs after each step.
            waitUs = (static_cast<std::int64_t>(time) * 100000 - kFadeStepCostUs * end) / end;
        }
        // The fading-out layer takes as many steps as the fading-in one,
        // rounded up only when more than 4 is left over.
        if (in < out) stepSize = out / steps + (out % steps > 4 ? 1 : 0);
    } else if (end > 0) {
        // An untimed fade runs end steps with no wait. With neither time nor end positive, no step
        // runs and nothing is written.
        steps = end;
    }

    for (int i = 0; i < steps; ++i) {
        if (i == steps - 1) {
            // The last step lands exactly on out 0 and in end, whatever the rounding of stepSize
            // left behind.
            out = 0;
            in = end;
        } else {
            out = std::max(out - stepSize, 0);
            in = std::min(in + 1, end);
        }
        Full_Area_Alpha();
        if (waitUs > 0) board::SleepUs(static_cast<std::uint64_t>(waitUs));
    }
    return 1;
}

// Each colour-key change rebuilds the picture of PM_CHANNEL. The setters only range-check their
// channel, because the key values are single values, not one per channel.
int Set_ColorKeyOnOff_Func() { return rebuild(); }
int Set_ColorKeyRed_Func() { return rebuild(); }
int Set_ColorKeyGreen_Func() { return rebuild(); }
int Set_ColorKeyBlue_Func() { return rebuild(); }
int Set_ColorKeyAlpha_Func() { return rebuild(); }

int Set_ColorKeyOnOff(int ch, int side, int on) {
    if (!isChannel(ch)) return 0;
    PM_COLOR_KEY_IN_OUT_SIDE = side;
    PM_COLOR_KEY = on;
    return Set_ColorKeyOnOff_Func();
}

int Set_ColorKeyRed(int ch, int min, int max) {
    if (!isChannel(ch)) return 0;
    PM_COLOR_KEY_RED_MIN = min;
    PM_COLOR_KEY_RED_MAX = max;
    return Set_ColorKeyRed_Func();
}

int Set_ColorKeyGreen(int ch, int min, int max) {
    if (!isChannel(ch)) return 0;
    PM_COLOR_KEY_GREEN_MIN = min;
    PM_COLOR_KEY_GREEN_MAX = max;
    return Set_ColorKeyGreen_Func();
}

int Set_ColorKeyBlue(int ch, int min, int max) {
    if (!isChannel(ch)) return 0;
    PM_COLOR_KEY_BLUE_MIN = min;
    PM_COLOR_KEY_BLUE_MAX = max;
    return Set_ColorKeyBlue_Func();
}

int Set_ColorKeyAlpha(int ch, int alpha) {
    if (!isChannel(ch)) return 0;
    PM_COLOR_KEY_ALPHA = alpha;
    return Set_ColorKeyAlpha_Func();
}

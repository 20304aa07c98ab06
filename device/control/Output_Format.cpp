/*
 * Sets the two video outputs' timing, either from a row of the signal-mode table or from fields
 * that the custom-timing commands set one at a time. Set_Output_Format and
 * Set_Custom_Output_Timing_Set_All both derive a pixel clock, write the output PLL dividers and
 * program the ICS307M synthesiser. They then run the channel's format function, which sets the
 * window, LVDS mode and picture and pulses the output enables. The custom setters only change the
 * fields Output_Fields gives for an output. The genlock helpers rewrite output 1's PLL and tie
 * output 2 to it.
 */
#include "device/control/Output_Format.h"

#include <cstdint>

#include "device/control/Rs232_Module.h"
#include "device/video/Build_Picture.h"
#include "device/video/Numeric.h"
#include "device/video/Display_Window.h"
#include "device/video/Fl_open.h"
#include "device/video/LVDS.h"
#include "device/video/Output_Timing.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/drvICS307M.h"
#include "device/video/set_Genlock.h"
#include "platform/board/Board.h"

// These hold the back porch each output was last given by the custom commands, while the fields
// themselves hold the start as back porch plus sync width.
int H_Back_Porch_Buffer[2];
int V_Back_Porch_Buffer[2];

namespace {

constexpr int kWideActiveWidth = 2176;
constexpr int kHalvedClockFromHz = 50000000;
constexpr int kOutputRestartMs = 100;
constexpr int kOneShotMs = 500;
constexpr int kOneShotBit = 0x40;
constexpr int kDualOutput = 5;

// Entry points that take `out` check it here and return 0 for anything but 0 or 1, before changing
// any state.
bool isOutput(int out) { return out == 0 || out == 1; }

// The output-enable pulse that restarts an output after a format change.
void restartOutput(int channel, int first, int second) {
    write_ZORV(kOutputEnable, first, channel);
    board::SleepMs(kOutputRestartMs);
    write_ZORV(kOutputEnable, second, channel);
}

// Output 2 follows the genlocked output 1.
void tieOutput2ToGenlock() {
    ZORV_Change_Bits(kOutput2ClockMode, 0, 0, kOutput2OwnClock);
    ZORV_Change_Bits(kOutputSyncWord, 1, kSyncSplitOutput, 0);
}

// The synthesiser gets pixel clocks of 50 MHz and more halved; the output
// PLL doubles them back.
int synthesiserClock(int clock) { return clock < kHalvedClockFromHz ? clock : clock >> 1; }

// Output 1's dividers for a pixel clock, then its synthesiser.
void programOutput1Clock(int clock, int feedback) {
    PS_REG_POREFDIV = 0;
    PS_REG_POODIV = 1;
    PS_REG_POFBDIV = feedback;
    // Below 50 MHz the feedback divider is forced to 4, overriding `feedback`, to match the
    // synthesiser clock that was not halved.
    if (clock < kHalvedClockFromHz) PS_REG_POFBDIV = 4;
    SetClockICS307M(0, synthesiserClock(clock));
}

void programOutput2Clock(int clock) {
    P2_REG_POFBDIV = 7;
    P2_REG_POODIV = 0;
    P2_REG_POREFDIV = 0;
    // Output 2 keeps feedback 7 and instead sets its output divider to 1 below 50 MHz.
    if (clock < kHalvedClockFromHz) P2_REG_POODIV = 1;
    SetClockICS307M(1, synthesiserClock(clock));
}

// Output 1's PLL inside the update bracket.
void writeOutput1PllTogether() {
    update_control_open();
    write_output1_pll();
    update_control_close();
}

// An output's timing as a row of the table gives it; the output counts
// pixels of the row's own pixel clock.
struct FormatTiming {
    int hsCycl;
    int vsCycl;
    int actVw;
    int clock;
    float vRate;
};

FormatTiming formatTiming(const ImodeRow& row) {
    const bool interlaced = row.scanMode == 1;
    FormatTiming t{};
    // vFreq is divided by 100, so 6000 gives a rate of 60.
    t.vRate = static_cast<float>(row.vFreq / 100);
    // An interlaced row (scanMode 1) is doubled: vTotal 562.5 gives 1125, actLines 541 gives
    // (541-1)*2 = 1080 and pixelClock 74.25 gives 148500000 Hz.
    t.vsCycl = double_to_int(interlaced ? row.vTotal * 2 : row.vTotal);
    t.actVw = interlaced ? (row.actLines - 1) * 2 : row.actLines;
    t.clock = double_to_int(interlaced ? row.pixelClock * 1000000 * 2 : row.pixelClock * 1000000);
    t.hsCycl = RowPixelsPerLine(row);
    return t;
}

}  // namespace

int Set_Output_Format(int out, int row) {
    if (!isOutput(out)) return 0;
    // The row is checked before anything changes, so a row without timing
    // leaves the running output and its model as they are.
    const ImodeRow* r = SignalModeRow(row);
    const FormatTiming t = r != nullptr ? formatTiming(*r) : FormatTiming{};
    if (r == nullptr || t.vsCycl == 0) {
        Console_Puts("no format param");
        return 0;
    }

    (out == 0 ? PM_1ST_OUTPUT : PM_2ND_OUTPUT) = row;
    V_Rate_Buffer[out] = t.vRate;
    Output_Timing_Fields f = Output_Fields(out);
    f.scanMode = r->scanMode;
    f.vsCycl = t.vsCycl;
    f.actVw = t.actVw;
    f.actVst = r->actVStart;
    // A negative-sync flag in the row gives polarity 0, otherwise 1; the custom polarity setters
    // apply the same inversion to their argument.
    f.hsPol = r->hSyncNeg != 0 ? 0 : 1;
    f.hsW = r->hSyncWidth;
    f.hsCycl = t.hsCycl;
    f.vsPol = r->vSyncNeg != 0 ? 0 : 1;
    f.vsW = r->vSyncWidth;
    f.actHst = r->actHStart;
    f.actHw = r->actWidth;
    f.actPol = 1;

    if (out == 0) {
        // Output 1 gets feedback 4 when genlock is 1 and the row is progressive, else 8; below 50
        // MHz programOutput1Clock still forces 4.
        const bool genlockFeedback = PM_GENLOCK_ON_OFF == 1 && r->scanMode != 1;
        PS_REG_IPREFDIV = 1;
        PS_REG_IPFBDIV = 17;
        programOutput1Clock(t.clock, genlockFeedback ? 4 : 8);
        Set_Output_CH1_Format_Func();
    } else {
        programOutput2Clock(t.clock);
        Set_Output_CH2_Format_Func();
    }
    // This runs after either output, and with genlock on, output 2 is then tied to output 1's
    // clock again.
    Set_CHA_CHB_Sync();
    if (PM_GENLOCK_ON_OFF != 0) tieOutput2ToGenlock();
    return 1;
}

void Set_Output_CH1_Format_Func() {
    // A panel active width above 2176 sets 0x80 in the wide-output register; output 1's register
    // gets the same value unless the display mode is 5, where Set_Output_CH2_Format_Func sets it
    // from output 2's panel.
    const int wide = PS_PANEL_ACT_HW > kWideActiveWidth ? 0x80 : 0;
    write_ZORV(kWideOutput, wide, 0);
    if (PM_DISPLAY_MODE != kDualOutput) write_ZORV(kWideOutput, wide, 1);
    set_clock();
    calc_display_window_init(0);
    iEBsetLVDS(0);
    Set_LVDS_Mode(0, PS_PANEL_SCANMODE == 1 ? 0 : 2);
    build_picture(0);
    // Both outputs are restarted, output 0 first.
    restartOutput(0, 242, 243);
    restartOutput(1, 242, 243);
}

void Set_Output_CH2_Format_Func() {
    write_ZORV(kWideOutput, P2_PANEL_ACT_HW > kWideActiveWidth ? 0x80 : 0, 1);
    calc_display_window_p2();
    set_clock_p2();
    Set_LVDS_Mode(1, P2_PANEL_SCANMODE == 1 ? 0 : 2);
    calc_input_window_init(1);
    build_picture(1);
    restartOutput(0, 242, 243);
    // In display modes 4 and 5 output 1 is restarted like output 0; otherwise its enable register
    // gets 0 both times.
    if (PM_DISPLAY_MODE == 4 || PM_DISPLAY_MODE == kDualOutput) {
        restartOutput(1, 242, 243);
    } else {
        restartOutput(1, 0, 0);
    }
}

// ---- custom timing

namespace {

// Applies `change` to the fields object for `out` and returns 1, or returns 0 for an invalid
// output; no clock or register is written until Set_Custom_Output_Timing_Set_All.
template <typename Change>
int customField(int out, Change change) {
    if (!isOutput(out)) return 0;
    Output_Timing_Fields f = Output_Fields(out);
    change(f);
    return 1;
}

}  // namespace

int Set_Custom_Output_Timing_H_Total(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.hsCycl = v; });
}
int Set_Custom_Output_Timing_H_Active(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.actHw = v; });
}
int Set_Custom_Output_Timing_H_Back_Porch(int out, int v) {
    return customField(out, [out, v](Output_Timing_Fields& f) {
        // The start is the back porch plus the current sync width, so H_Sync must be set before
        // H_Back_Porch: with hsW 44, a back porch of 148 gives actHst 192.
        f.actHst = v + f.hsW;
        H_Back_Porch_Buffer[out] = v;
    });
}
int Set_Custom_Output_Timing_H_Sync(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.hsW = v; });
}
int Set_Custom_Output_Timing_H_Rate(int out, int /*v*/) {
    // This changes no field and returns only whether `out` is valid.
    return customField(out, [](Output_Timing_Fields&) {});
}
int Set_Custom_Output_Timing_H_Polarity(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.hsPol = v != 0 ? 0 : 1; });
}
int Set_Custom_Output_Timing_V_Total(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.vsCycl = v; });
}
int Set_Custom_Output_Timing_V_Active(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.actVw = v; });
}
int Set_Custom_Output_Timing_V_Back_Porch(int out, int v) {
    return customField(out, [out, v](Output_Timing_Fields& f) {
        // This works like the horizontal case, using the current vsW, so V_Sync must be set first.
        f.actVst = v + f.vsW;
        V_Back_Porch_Buffer[out] = v;
    });
}
int Set_Custom_Output_Timing_V_Sync(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.vsW = v; });
}
int Set_Custom_Output_Timing_V_Rate(int out, int v) {
    return customField(out, [out, v](Output_Timing_Fields&) {
        // A rate of 5994 is stored as about 59.94 Hz, which Set_All multiplies by the two totals.
        V_Rate_Buffer[out] = static_cast<float>(v) / 100.0f;
    });
}
int Set_Custom_Output_Timing_V_Polarity(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.vsPol = v != 0 ? 0 : 1; });
}
int Set_Custom_Output_Timing_Interlaced(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.scanMode = v; });
}
int Set_Custom_Output_Timing_H_Start(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.actHst = v; });
}
int Set_Custom_Output_Timing_V_Start(int out, int v) {
    return customField(out, [v](Output_Timing_Fields& f) { f.actVst = v; });
}

int Set_Custom_Output_Timing_Set_All(int out, int id) {
    if (!isOutput(out)) return 0;
    // The fields are printed with the output's prefix, and those same values then give the pixel
    // clock.
    const Output_Timing_Fields f = Output_Fields(out);
    Console_Puts("Set_Output_Format : ");
    const struct {
        const char* name;
        int value;
    } lines[] = {{"HS_CYCL", f.hsCycl}, {"HS_POL", f.hsPol},   {"HS_W", f.hsW},         {"VS_CYCL", f.vsCycl},
                 {"VS_POL", f.vsPol},   {"VS_W", f.vsW},       {"ACT_HST", f.actHst},   {"ACT_HW", f.actHw},
                 {"ACT_VST", f.actVst}, {"ACT_VW", f.actVw},   {"ACT_POL", f.actPol},   {"SCANMODE", f.scanMode}};
    for (const auto& line : lines) Console_Printf("%s%s = %d\n", f.prefix, line.name, line.value);

    // Single precision, as the controllers' own clock figures are; the
    // product of two 16-bit totals is taken whole before it is scaled.
    const float total = static_cast<float>(static_cast<long long>(f.hsCycl) * f.vsCycl);
    // With hsCycl 2200, vsCycl 1125 and rate 60, the total is 2475000 and the pixel clock
    // 148500000 Hz; the printed synthesiser clock is 74250000.
    const float product = total * V_Rate_Buffer[out];
    const int pixelClock = double_to_int(product);
    if (out == 0) {
        // Custom timing always asks for feedback 8 on output 1, whatever the genlock state.
        programOutput1Clock(pixelClock, 8);
        Console_Printf("Set_Output_Format ID = %d output_1_PCLK = %d\n", id, synthesiserClock(pixelClock));
        Set_Output_CH1_Format_Func();
    } else {
        programOutput2Clock(pixelClock);
        Console_Printf("Set_Output_Format ID = %d output_2_PCLK = %d\n", id, synthesiserClock(pixelClock));
        Set_Output_CH2_Format_Func();
    }
    // Unlike Set_Output_Format, this path ends with Set_CHA_CHB_Sync_II and does not tie output 2
    // to genlock again.
    Set_CHA_CHB_Sync_II();
    return 1;
}

// ---- genlock

int Set_Output_Genlock_OnOff(int on) {
    Console_Printf("Set_Output_Genlock_OnOff %d\n", on);
    // PM_GENLOCK_ON_OFF keeps the raw value, while set_Genlock gets 0 or 1; other functions test
    // it against 1 in some places and against nonzero in others.
    PM_GENLOCK_ON_OFF = on;
    set_Genlock(on != 0 ? 1 : 0);
    return 1;
}

int Set_Genlock_Output_Format_PLL(int out) {
    if (out == 0) {
        // Output 1's PLL is rewritten only when genlock is exactly 1, with feedback 8 for a
        // nonzero panel scan mode and 4 for scan mode 0, all inside the update bracket.
        if (PM_GENLOCK_ON_OFF != 1) return 1;
        PS_REG_POFBDIV = PS_PANEL_SCANMODE != 0 ? 8 : 4;
        PS_REG_POREFDIV = 0;
        PS_REG_POODIV = 1;
        writeOutput1PllTogether();
        Console_Puts("CH1 set PLL");
    } else if (out == 1 && PM_GENLOCK_ON_OFF != 0) {
        update_control_open();
        tieOutput2ToGenlock();
        update_control_close();
    }
    return 1;
}

int Set_Genlock_Output_Format_PLL_Close(int out) {
    // Only output 0 with genlock off gets the plain feedback 8 back; every other call returns 1
    // with nothing changed.
    if (out != 0 || PM_GENLOCK_ON_OFF != 0) return 1;
    PS_REG_POFBDIV = 8;
    PS_REG_POREFDIV = 0;
    PS_REG_POODIV = 1;
    writeOutput1PllTogether();
    Console_Puts("CH1 set PLL Close");
    return 1;
}

int Set_Genlock_Output_One_Shot(int /*out*/) {
    // This pulses kOneShotBit in the genlock control register, moving it from one argument
    // position of ZORV_Change_Bits to the other, with 500 ms after each write.
    ZORV_Change_Bits(kGenlockControl, 0, kOneShotBit, 0);
    board::SleepMs(kOneShotMs);
    ZORV_Change_Bits(kGenlockControl, 0, 0, kOneShotBit);
    board::SleepMs(kOneShotMs);
    return 1;
}

void Output_Format_Reset() {
    // Only the back-porch buffers are reset here.
    for (int out = 0; out < 2; ++out) {
        H_Back_Porch_Buffer[out] = 0;
        V_Back_Porch_Buffer[out] = 0;
    }
}

/*
 * Programs the chip's two output timing generators and their pixel-clock PLLs from the parameter
 * globals, re-deriving every value on each call. set_output writes output 1's timing through
 * reg_set, which decides per display mode what channel 1 receives, then both sync words, the sync
 * source, the tie between the outputs and the enables; set_output_p2 covers output 2's own timing.
 * set_clock and set_clock_p2 load the PLL dividers and walk the enable steps with 10 ms waits
 * between them. set_flddly turns input and output frame rates, totals and active starts into a
 * channel's field delay.
 */
#include "device/video/Output_Timing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "device/video/Numeric.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

namespace {

// Display mode in which output 2 gets its own timing, PLL and enable sequence.
constexpr int kDualOutput = 5;
constexpr int kInterlaceBits = 0x09;
constexpr int kPllSettleMs = 10;

struct RegisterValue {
    int address;
    int value;
};

// The eight timing registers of an output, in the order they are written.
// The sync width is halved with truncation before the 1 is subtracted.
std::array<RegisterValue, 8> timingRegisters(const Output_Timing_Fields& t) {
    return {{
        {kOutputHorizontalTotal, t.hsCycl - 2},
        {kOutputVerticalTotal, t.vsCycl - 2},
        {kOutputHorizontalSync, (t.hsW / 2 - 1) | (t.hsPol == 0 ? 0x80 : 0)},
        {kOutputVerticalSync, (t.vsW - 1) | (t.vsPol == 0 ? 0x10 : 0)},
        {kOutputActiveHStart, t.actHst},
        {kOutputActiveHEnd, t.actHst + t.actHw},
        {kOutputActiveVStart, t.actVst - (t.scanMode == 1 ? 7 : 5)},
        {kOutputActiveVEnd, t.actVst + t.actVw - 5},
    }};
}

// Base of an output's sync word: active polarity from output 1, the frame
// update running unless the channel is frozen.
int syncBase(int freeze) {
    // Example: PS_PANEL_ACT_POL 0 and freeze 0 give 0x21 + 0x80 + 0x300 = 0x3A1; freeze 1 leaves
    // 0xA1.
    int b = 0x21;
    if (PS_PANEL_ACT_POL == 0) b += 0x80;
    if (freeze != 1) b += 0x300;
    return b;
}

// True when the two outputs' active sizes or rates differ, or genlock is on; in display mode 5
// that leaves output 2's sync word untied.
bool outputsDiffer() {
    return PS_PANEL_ACT_HW != P2_PANEL_ACT_HW || PS_PANEL_ACT_VW != P2_PANEL_ACT_VW ||
           V_Rate_Buffer[0] != V_Rate_Buffer[1] || PM_GENLOCK_ON_OFF != 0;
}

int output1SyncWord() { return syncBase(PM_FREEZE[0]); }

// Split output wins over the display mode, and kSyncSplitOutput already holds the tie bit.
// Otherwise output 2 is tied in every case but mode 5 with differing outputs, e.g. mode 3,
// polarity 1, not frozen: 0x321 + 0x1000 = 0x1321.
int output2SyncWord() {
    const int b = syncBase(PM_FREEZE[1]);
    if (PM_SPLIT_OUTPUT != 0) return b + kSyncSplitOutput;
    if (PM_DISPLAY_MODE == kDualOutput && outputsDiffer()) return b;
    return b + kSyncTieToOutput1;
}

int interlaceBits(int value, int scanMode) {
    // Scan mode 1 sets bits 0 and 3, any other value clears them; the other bits of the read value
    // pass through.
    return scanMode == 1 ? (value | kInterlaceBits) : (value & ~kInterlaceBits);
}

// 0x015001 of a channel through its three enable steps, each left to settle.
void enableSequence(int channel, const int (&steps)[3]) {
    // Three steps at 10 ms each hold the caller about 30 ms.
    for (int value : steps) {
        write_ZORV(kOutputEnable, value, channel);
        board::SleepMs(kPllSettleMs);
    }
}

// The output pixel clock by its PLL's dividers; 0 when a divider makes the
// formula meaningless. The two output PLLs count differently.
long long pixelClock(int output) {
    // Long long keeps the clock-times-feedback product out of int range. Output 0's feedback
    // divider counts as written, output 1's as one more; an out-of-range output divider index
    // falls to 16 or 2. Example, output 0: clock 27, feedback 44, reference 0, index 0 give 27 *
    // 44 / (1 * 2) = 594.
    long long numerator;
    long long denominator;
    if (output == 0) {
        constexpr int kDivide[3] = {2, 4, 8};
        const int d = PS_REG_POODIV >= 0 && PS_REG_POODIV < 3 ? kDivide[PS_REG_POODIV] : 16;
        numerator = static_cast<long long>(PEVB_POCLK) * PS_REG_POFBDIV;
        denominator = (static_cast<long long>(PS_REG_POREFDIV) + 1) * d;
    } else {
        constexpr int kDivide[3] = {4, 8, 12};
        const int d = P2_REG_POODIV >= 0 && P2_REG_POODIV < 3 ? kDivide[P2_REG_POODIV] : 2;
        numerator = static_cast<long long>(PEVB_POCLK) * (static_cast<long long>(P2_REG_POFBDIV) + 1);
        denominator = (static_cast<long long>(P2_REG_POREFDIV) + 1) * d;
    }
    // The divide truncates; the denominator is 0 only when a reference divider reads -1.
    return denominator == 0 ? 0 : numerator / denominator;
}

// Field delay written when none can be computed or the computed one is rejected.
constexpr int kFallbackDelay = 2;

}  // namespace

// The fields are references into the globals, so a write through the result changes the
// parameters; any output but 0 gives output 2's.
Output_Timing_Fields Output_Fields(int output) {
    if (output == 0) {
        return {PS_PANEL_HS_CYCL, PS_PANEL_VS_CYCL, PS_PANEL_HS_W,   PS_PANEL_VS_W,   PS_PANEL_ACT_HST,
                PS_PANEL_ACT_VST, PS_PANEL_ACT_HW,  PS_PANEL_ACT_VW, PS_PANEL_HS_POL, PS_PANEL_VS_POL,
                PS_PANEL_ACT_POL, PS_PANEL_SCANMODE, "PS_PANEL_"};
    }
    return {P2_PANEL_HS_CYCL, P2_PANEL_VS_CYCL, P2_PANEL_HS_W,   P2_PANEL_VS_W,   P2_PANEL_ACT_HST,
            P2_PANEL_ACT_VST, P2_PANEL_ACT_HW,  P2_PANEL_ACT_VW, P2_PANEL_HS_POL, P2_PANEL_VS_POL,
            P2_PANEL_ACT_POL, P2_PANEL_SCANMODE, "P2_PANEL_"};
}

// Channel 0 always gets the value; channel 1 gets 0 in display mode 0, nothing in mode 5
// (set_output_p2 writes it there), and the same value in any other mode.
void reg_set(int address, int value) {
    write_ZORV(address, value, 0);
    if (PM_DISPLAY_MODE == 0) {
        write_ZORV(address, 0, 1);
    } else if (PM_DISPLAY_MODE != kDualOutput) {
        write_ZORV(address, value, 1);
    }
}

void set_output() {
    for (const auto& r : timingRegisters(Output_Fields(0))) reg_set(r.address, r.value);
    write_ZORV(kOutputSyncWord, output1SyncWord(), 0);
    write_ZORV(kOutputSyncWord, output2SyncWord(), 1);
    // With genlock on the sync sources are left as they are; otherwise channel 1's source is 2 in
    // mode 0, 10 in modes other than 0 and 5, and untouched in mode 5.
    if (PM_GENLOCK_ON_OFF == 0) {
        write_ZORV(kOutputSyncSource, 2, 0);
        if (PM_DISPLAY_MODE == 0) {
            write_ZORV(kOutputSyncSource, 2, 1);
        } else if (PM_DISPLAY_MODE != kDualOutput) {
            write_ZORV(kOutputSyncSource, 10, 1);
        }
    }
    // After the sync words: Set_CHA_CHB_Sync changes bits of channel 1's word, which an earlier
    // call would see overwritten by the write above.
    Set_CHA_CHB_Sync();
    write_ZORV(kOutputEnable, 0xF3, 0);
    // Output 2 is enabled with 0xF3 only in display modes above 3, otherwise written 0.
    write_ZORV(kOutputEnable, PM_DISPLAY_MODE > 3 ? 0xF3 : 0, 1);
}

void set_output_p2() {
    // With output 2's active width 0 its timing registers keep their values, but the sync word is
    // still written.
    if (P2_PANEL_ACT_HW != 0) {
        for (const auto& r : timingRegisters(Output_Fields(1))) write_ZORV(r.address, r.value, 1);
    }
    write_ZORV(kOutputSyncWord, output2SyncWord(), 1);
}

void set_clock() {
    std::printf("Set clock.\r\n");
    write_output1_pll();
    board::SleepMs(kPllSettleMs);
    write_ZORV(kInputPllRefDiv, PS_REG_IPREFDIV, 0);
    write_ZORV(kInputPllFbDiv, PS_REG_IPFBDIV, 0);
    // Read-modify-write keeps the register's other bits.
    write_ZORV(kOutputInterlace, interlaceBits(read_ZORV(kOutputInterlace, 0), PS_PANEL_SCANMODE), 0);
    enableSequence(0, {0xC0, 0xC1, 0xC3});
    std::printf("Set clock over.\r\n");
}

void write_output1_pll() {
    write_ZORV(kOutput1PllRefDiv, PS_REG_POREFDIV, 0);
    write_ZORV(kOutput1PllFbDiv, PS_REG_POFBDIV, 0);
    write_ZORV(kOutput1PllOutDiv, PS_REG_POODIV, 0);
    write_ZORV(kOutput1PllStart, 1, 0);
}

int set_clock_p2() {
    // Outside mode 5 output 2's PLL control is cleared, its clock mode set to 4 and channel 1's
    // interlace bits zeroed, with no waits.
    if (PM_DISPLAY_MODE != kDualOutput) {
        write_ZORV(kOutput2PllControl, 0, 0);
        write_ZORV(kOutput2ClockMode, 4, 0);
        write_ZORV(kOutputInterlace, 0, 1);
        return 0;
    }
    write_ZORV(kOutput2PllControl, 2, 0);
    // 0x4D is 0x45 plus kOutput2OwnClock, so the own-clock bit is set unless PM_DUAL_INPUT is
    // non-zero.
    write_ZORV(kOutput2ClockMode, PM_DUAL_INPUT != 0 ? 0x45 : 0x4D, 0);
    write_ZORV(kOutput2PllRefDiv, P2_REG_POREFDIV, 0);
    write_ZORV(kOutput2PllFbDiv, P2_REG_POFBDIV, 0);
    write_ZORV(kOutput2PllOutDiv, P2_REG_POODIV, 0);
    write_ZORV(kOutput2PllControl, 0x21, 0);
    board::SleepMs(kPllSettleMs);
    write_ZORV(kOutputInterlace, interlaceBits(read_ZORV(kOutputInterlace, 0), P2_PANEL_SCANMODE), 1);
    enableSequence(1, {0xF0, 0xF1, 0xF3});
    return 0;
}

void Set_CHA_CHB_Sync() {
    // Outside mode 5, or with genlock on, neither register changes; this return is why genlock has
    // no place in the alike test.
    if (PM_DISPLAY_MODE != kDualOutput || PM_GENLOCK_ON_OFF != 0) return;
    // Example: both outputs 1920 by 1080 with equal V_Rate_Buffer entries are alike; a different
    // width, height or rate on either side is not.
    const bool alike = PS_PANEL_ACT_HW == P2_PANEL_ACT_HW && PS_PANEL_ACT_VW == P2_PANEL_ACT_VW &&
                       V_Rate_Buffer[0] == V_Rate_Buffer[1];
    if (alike) {
        ZORV_Change_Bits(kOutputSyncWord, 1, kSyncTieToOutput1, 0);
        ZORV_Change_Bits(kOutput2ClockMode, 0, 0, kOutput2OwnClock);
    } else {
        ZORV_Change_Bits(kOutputSyncWord, 1, 0, kSyncTieToOutput1);
        ZORV_Change_Bits(kOutput2ClockMode, 0, kOutput2OwnClock, 0);
    }
}

void Set_CHA_CHB_Sync_II() { Set_CHA_CHB_Sync(); }

void set_flddly(int o, int ch) {
    // A channel other than 0 or 1 writes nothing.
    if (ch != 0 && ch != 1) return;
    const int output = o != 0 ? 1 : 0;
    // Output 2's own timing and PLL count only in display modes above 4; otherwise output 1's
    // stand for both outputs.
    const bool ownTiming = output == 1 && PM_DISPLAY_MODE > 4;
    const int vst = ownTiming ? P2_PANEL_ACT_VST : PS_PANEL_ACT_VST;
    const int vw = ownTiming ? P2_PANEL_ACT_VW : PS_PANEL_ACT_VW;
    const int vt = ownTiming ? P2_PANEL_VS_CYCL : PS_PANEL_VS_CYCL;
    const long long p = pixelClock(ownTiming ? 1 : 0);
    // The output rate is per output only in mode 5; PI_FV is in hundredths, so 5994 gives 59.94.
    const double fo = static_cast<double>(V_Rate_Buffer[PM_DISPLAY_MODE == kDualOutput ? output : 0]);
    const double fi = PI_FV[ch] / 100.0;

    // Without a pixel clock, an input rate, an output rate or a total there
    // is no delay to compute; the computation's own fallback stands in.
    if (p == 0 || PI_FV[ch] == 0 || fo == 0.0 || vt == 0 || PI_VTOTAL[ch] == 0) {
        write_ZORV(kFieldDelay, kFallbackDelay, ch);
        return;
    }
    const double inTotal = PI_VTOTAL[ch];
    // t1 and t2 are the output's time to the first and past the last active line minus the
    // input's, each a frame fraction over the frame rate; d keeps the smaller.
    const double t1 = (vst / static_cast<double>(vt)) / fo - (PI_ACT_VST[ch] / inTotal) / fi;
    const double t2 =
        ((vst + static_cast<double>(vw)) / vt) / fo - ((PI_ACT_VST[ch] + static_cast<double>(PI_ACT_VW[ch])) / inTotal) / fi;
    const double d = std::min(t1, t2);
    // For interlaced input e adds x * 4 input line times, x being the de-interlacer's width class
    // read back; progressive input adds none.
    const int x = PI_SCAN_MODE[ch] != 0 ? read_ZORV(kIpWideInput, ch) : 0;
    const double e = x * (4.0 / inTotal) / fi - d;
    // u is the time of 8 output lines, so q is e in the register's units.
    const double u = (8.0 / fo) / vt;
    const double q = e / u;
    // Rounds vt / 80 + q to nearest. Example: vt 1125, q 3.2: 14.06 + 3.2 + 0.5 gives 17; the
    // upper clamp is (1125 - 20) / 8 = 138.
    int r = double_to_int(vt * 0.1 * 0.125 + q + 0.5);
    if (r < 2) {
        r = 2;
    } else {
        r = std::min(r, double_to_int((vt - 20.0) * 0.125));
    }
    // Close to q rounded up. Example: q 150 with vt 1125 gives 164, clamped to 138; 150 exceeds
    // it, so 2 is written.
    if (double_to_int(q + 0.9999999) > r) r = kFallbackDelay;
    write_ZORV(kFieldDelay, r, ch);
}

/*
 * Brings the chip from power-on to a programmed picture path. IP00ZORVA_Init fixes the order:
 * defaults and the signal-mode table first, then a chip reset pulse, board and clock set-up, and
 * the fixed registers and frame-memory map of both channels. The DDR3 interface, output timing and
 * gamma follow, then the user defaults, colour and colour regions. set_fix_reg lays out each
 * channel's frame buffers through frameMap before writing its fixed register tables.
 */
#include "device/video/IP00ZORVA.h"

#include <cstdio>

#include "device/video/Build_Picture.h"
#include "device/video/Cvr_hwinit3.h"
#include "device/video/Fl_open.h"
#include "device/video/LVDS.h"
#include "device/video/Output_Timing.h"
#include "device/video/RegisterMap.h"
#include "device/video/Set_Color.h"
#include "device/video/Set_IP.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/drvICS307M.h"
#include "platform/board/Board.h"

namespace {

constexpr int kResetSettleMs = 500;
constexpr int kDdr3StepMs = 10;
constexpr int kLineBytes = 512;
// Frequencies of the three clock synthesisers at start: the two output pixel
// clocks and the 48 MHz clock.
constexpr int kStartClockHz[3] = {27000000, 27000000, 48000000};
// Memory-control value while the de-interlacer lookup tables load.
constexpr int kLutLoadMemoryControl = 0x4040;
// Type argument of the colour-region table: the whole table.
constexpr int kWholeColorRegionTable = 3;

// Scaler write buffers take their addresses in the order kScalerWriteBuffer gives, while the read
// buffers take them in index order.
void frameMap(int ch) {
    for (int i = 0; i < 4; ++i) write_ZORV(kScalerWrite[i], PS_MEM_SC[ch][kScalerWriteBuffer[i]], ch);
    for (int i = 0; i < 4; ++i) write_ZORV(kScalerRead[i], PS_MEM_SC[ch][i], ch);
    write_ZORV(kScalerWriteWidth, PS_MWI_SC[ch], ch);
    write_ZORV(kScalerReadWidth, PS_MWI_SC[ch], ch);
    for (int i = 0; i < 3; ++i) write_ZORV(kFieldBuffer[i], PS_MEM_IP[ch][i], ch);
    for (int i = 0; i < 3; ++i) {
        // Each field buffer's first half starts one field width of 512-byte lines past its base,
        // so width 4 puts it at base + 2048; the second half starts at the base.
        write_ZORV(kFieldBufferHalves[i][0], PS_MEM_IP[ch][i] + PS_MWI_IP[ch] * kLineBytes, ch);
        write_ZORV(kFieldBufferHalves[i][1], PS_MEM_IP[ch][i], ch);
    }
    write_ZORV(kMotionBuffer, PS_MEM_MV[ch], ch);
    // The motion width goes to bits 5 to 7 and the field width's low five bits to bits 0 to 4:
    // widths 3 and 10 give 96 | 10 = 106.
    write_ZORV(kMotionFieldWidth, ((PS_MWI_MV[ch] * 32) % 256) | (PS_MWI_IP[ch] & 0x1F), ch);
    for (int i = 0; i < 2; ++i) write_ZORV(kNoiseReductionBuffer[i], PS_MEM_TNR[ch][i], ch);
    // Only the low three bits of the width count here: width 2 gives 33.
    write_ZORV(kNoiseReductionWidth, (PS_MWI_TNR[ch] & 7) * 16 + 1, ch);
    for (int i = 0; i < 4; ++i) write_ZORV(kRotationOutputBuffer[i], PS_MEM_RT[ch][i], ch);
    // Rotation input and output buffers share the same four addresses.
    for (int i = 0; i < 4; ++i) write_ZORV(kRotationInputBuffer[i], PS_MEM_RT[ch][i], ch);
    write_ZORV(kRotationWidth[0], PS_MWI_RT[ch], ch);
    write_ZORV(kRotationWidth[1], PS_MWI_RT[ch], ch);
}

}  // namespace

int IP00ZORVA_Init() {
    ZORx_VIOC_Init();
    Set_ZORx_Bank_Backup(0);
    Set_ZORVA_System_Param();
    Set_ZORVA_P2_Param();
    Load_Imode_TBL();

    write_ZORV(kChipReset, 1, 0);
    write_ZORV(kChipReset, 0, 0);
    // The reset is a 1-then-0 pulse on the reset register, followed by half a second before the
    // board is set up.
    board::SleepMs(kResetSettleMs);

    cvr_hwinit3();
    for (int s = 0; s < 3; ++s) SetClockICS307M(s, kStartClockHz[s]);
    set_clock();
    set_fix_reg();
    set_ddr3if();
    // Output timing and gamma run on the zero user settings; MY_SET gives
    // them their defaults only afterwards.
    set_output();
    for (int ch = 0; ch < 2; ++ch) set_gamma1_tbl7(ch);
    for (int ch = 0; ch < 2; ++ch) set_gamma2_tbl7(ch);
    MY_SET();
    set_frontend();
    iEBsetLVDS(set_clock_p2());
    for (int ch = 0; ch < 2; ++ch) set_mct(ch);
    for (int ch = 0; ch < 2; ++ch) set_color(ch);
    for (int ch = 0; ch < 2; ++ch) set_clrm(ch, PM_CLRM1[ch], PM_CLRM2[ch], PM_CLRM3[ch], kWholeColorRegionTable);
    PM_CCMODE = 0;
    for (int ch = 0; ch < 2; ++ch) {
        PM_NR_CHG[ch] = 0;
        PM_BNR_CHG[ch] = 0;
        PM_CNT_CLRM[ch] = 0;
        Colour_Region_Change_Type[ch] = 0;
    }
    return write_ZORV(kInterruptFlagControl, 0, 0);
}

void set_fix_reg() {
    std::printf("Set fix reg.\r\n");
    for (int ch = 0; ch < 2; ++ch) {
        frameMap(ch);
        for (const RegisterSetting& r : kFixedChannelRegisters) write_ZORV(r.address, r.value, ch);
    }
    for (const RegisterSetting& r : kFixedChipRegisters) write_ZORV(r.address, r.value, 0);
    // The de-interlacer tables of both channels load while memory control holds 0x4040; it is set
    // back to 0 afterwards.
    write_ZORV(kMemoryControl, kLutLoadMemoryControl, 0);
    for (int ch = 0; ch < 2; ++ch) set_ip_lut_L7_EP23(ch);
    write_ZORV(kMemoryControl, 0, 0);
    std::printf("Set fix reg done.\r\n");
}

void set_ddr3if() {
    std::printf("set_ddr3if():Start...");
    for (const RegisterSetting& r : kDdr3Configuration) write_ZORV(r.address, r.value, 0);
    for (const RegisterSetting& r : kDdr3StartSequence) {
        write_ZORV(r.address, r.value, 0);
        // Each start step gets 10 ms before the next one is written.
        board::SleepMs(kDdr3StepMs);
    }
    std::printf("Done\n");
}

void set_frontend() {
    for (int ch = 0; ch < 2; ++ch) {
        PI_ACT_HST[ch] = 0;
        PI_ACT_HW[ch] = 0;
        PI_ACT_VST[ch] = 0;
        PI_ACT_VW[ch] = 0;
        PI_SCAN_MODE[ch] = 0;
        PI_IFORMAT[ch] = 0;
        PI_COLOR_SPEC[ch] = 0;
        PI_SF24[ch] = 0;
        PI_RGFH[ch] = 0;
        PI_RGFV[ch] = 0;
        PI_HTOTAL[ch] = 0;
        PI_VTOTAL[ch] = 0;
        PI_ASP[ch] = 1000000;
    }
}

/*
 * Identifies a channel's input and fills its PI_* values. get_HVtotal samples two probe registers
 * with the sync plain and then inverted, picks the polarity from that pattern and stores the line
 * and field counts. get_input then looks up the matching row and passes its values to reset_input,
 * which restarts the chip's measurement, reads the measured active start and sets the per-input
 * processing defaults.
 */
#include "device/video/Get_Input.h"

#include "device/video/Check_input.h"
#include "device/video/Chip_Wait.h"
#include "device/video/Fl_open.h"
#include "device/video/Input_Sync.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"
#include "platform/board/Board.h"

namespace {

constexpr int kMeasureReady = 2;
constexpr int kLatchFreeze = 0x8000;
constexpr int kNoFormat = 0x01;
constexpr int kRestartBusy = 0x20;
constexpr int kSettleMs = 100;
// The chip answers within a frame; a dead chip must not hold the program.
constexpr int kChipAnswerMs = 500;

// Polarity class of the probe codes 3 to 14; every other code is -1.
constexpr int kProbeClass[12] = {1, -1, 2, -1, 2, -1, -1, 2, -1, 0, 3, 3};

bool isFixedPort(int port) { return port == 2 || port == 3; }

// Example: code 10 (a1 and b1 above 2) reads kProbeClass[7], class 2; code 3 reads index 0, class
// 1.
int probeClass(int code) { return code >= 3 && code <= 14 ? kProbeClass[code - 3] : -1; }

}  // namespace

int get_HVtotal(int channel) {
    if (!isChannel(channel)) return -1;
    write_ZORV(kInputProbeStart, kLatchFreeze, channel);
    write_ZORV(kInputSyncControl, 0, channel);
    board::SleepMs(kSettleMs);
    const int a1 = read_ZORV(kPolarityProbe[channel][0], 0);
    const int a2 = read_ZORV(kPolarityProbe[channel][1], 0);
    write_ZORV(kInputSyncControl, kInputSyncInvert, channel);
    board::SleepMs(kSettleMs);
    const int b1 = read_ZORV(kPolarityProbe[channel][0], 0);
    const int b2 = read_ZORV(kPolarityProbe[channel][1], 0);
    // Each sample counts only as above 2 or not; the four bits give a code from 0 to 15, with a1
    // as the highest bit.
    const int code = 8 * (a1 > 2) + 4 * (a2 > 2) + 2 * (b1 > 2) + (b2 > 2);

    const int port = input_port(channel);
    const int polarityClass = isFixedPort(port) ? 2 : probeClass(code);
    // Classes 1 and 3 invert the sync. Class -1, from a code outside 3 to 14, also inverts, since
    // -1 % 2 is -1 in C++. Ports 2 and 3 always take class 2 and so stay plain.
    if (polarityClass % 2 != 0) {
        PI_SYNC_POL[channel] = 1;
        write_ZORV(kInputSyncControl, kInputSyncInvert, channel);
    } else {
        PI_SYNC_POL[channel] = 0;
        write_ZORV(kInputSyncControl, 0, channel);
    }
    Reset_Input_Pol(channel);
    board::SleepMs(kSettleMs);

    // The genlock follows the sync mode on channel 1's input.
    if (PM_GENLOCK_ON_OFF != 0 && GENLOCK_Type == 1) genlockSyncMode(PI_SCAN_MODE[channel]);

    write_ZORV(kUpdateControl, kLatchFreeze, 0);
    const int v = read_ZORV(kVerticalCount[channel], 0);
    const int h = read_ZORV(kHorizontalCount[channel], 0);
    write_ZORV(kUpdateControl, 0, 0);

    // On port 2 or 3 with bit 0x02 of the fixed-port signal register clear, the fixed totals
    // 0x4000 and 0x3FFF replace the counts. Otherwise the horizontal count is stored plus one, so
    // a count of 2199 gives 2200.
    if (isFixedPort(port) && (read_ZORV(kFixedPortSignal, 0) & 0x02) == 0) {
        PI_HTOTAL[channel] = 0x4000;
        PI_VTOTAL[channel] = 0x3FFF;
    } else {
        PI_HTOTAL[channel] = h + 1;
        PI_VTOTAL[channel] = v;
    }
    return polarityClass;
}

int get_input(int channel) {
    if (!isChannel(channel)) return -1;
    get_HVtotal(channel);
    const int id = GetInputFormat_ID(channel);
    ImodeRow* row = SignalModeRow(id);
    if (row == nullptr) {
        ZORV_Change_Bits(kInputSyncControl, channel, kNoFormat, 0);
        PI_SCAN_MODE[channel] = 0;
        return -1;
    }
    InputFormat_Changed[channel] = 1;
    // The table may hold any scan mode; only 1 is interlaced.
    const int scanMode = row->scanMode == 1 ? 1 : 0;
    SCAN_MODE_Backup[channel] = scanMode;
    row->used = 1;
    reset_input(channel, row->actWidth, row->actLines, scanMode, row->colorSpace, double_to_int(row->vTotal),
                row->hTotal, 1, row->sf24, row->aspect);
    return id;
}

void reset_input(int channel, int actWidth, int actLines, int scanMode, int colorSpace, int vTotal, int hTotal,
                 int iformat, int sf24, int aspect) {
    if (!isChannel(channel)) return;
    PI_SF24[channel] = 0;
    PI_ACT_HST[channel] = 0;
    PI_ACT_VST[channel] = 0;
    PI_ACT_HW[channel] = 0;
    PI_ACT_VW[channel] = 0;
    PI_IFORMAT[channel] = 0;
    PI_ASP[channel] = 0;
    PI_SCAN_MODE[channel] = 0;
    PI_COLOR_SPEC[channel] = 0;

    write_ZORV(kInputFormat, 0, channel);
    write_ZORV(kMeasurementRestartMode, 4, channel);
    write_ZORV(kMeasurementRestart, 0x81, channel);
    write_ZORV(kMeasurementRestart, 0xA1, channel);
    // Both waits end after kChipAnswerMs at most, and the active start is read afterwards whether
    // or not the chip reached the state waited for.
    wait_chip_status(kMeasurementRestart, channel, kRestartBusy, 0, kChipAnswerMs);

    wait_chip_status(kMeasurementState[channel], 0, 0xFF, kMeasureReady, kChipAnswerMs);
    const int hs = read_ZORV(kMeasuredActiveStart[channel][0], 0);
    const int vs = read_ZORV(kMeasuredActiveStart[channel][1], 0);
    read_ZORV(kMeasuredActiveStart[channel][2], 0);
    read_ZORV(kMeasuredActiveStart[channel][3], 0);

    const int port = input_port(channel);
    // The measured start is offset by input port: ports 0 and 1 add one line, the others four, and
    // the horizontal start always adds 12. So hs 100 and vs 35 on port 2 give 112 and 39.
    PI_ACT_VST[channel] = vs + (port == 0 || port == 1 ? 1 : 4);
    PI_ACT_HST[channel] = hs + 12;

    PI_ACT_VW[channel] = actLines;
    PI_ACT_HW[channel] = actWidth;
    PI_COLOR_SPEC[channel] = colorSpace;
    PI_VTOTAL[channel] = vTotal;
    PI_HTOTAL[channel] = hTotal;
    PI_IFORMAT[channel] = iformat;
    PI_SF24[channel] = sf24;
    PI_ASP[channel] = aspect;
    PI_SCAN_MODE[channel] = scanMode;

    measure_input_counts(channel, PI_RGFH[channel], PI_RGFV[channel]);
    PI_FV[channel] = calc_vfreq(PI_RGFH[channel], PI_RGFV[channel]);

    // A rotated picture is handled as progressive.
    if (PM_FLIP_90DEGREE[channel] > 0) PI_SCAN_MODE[channel] = 0;

    // This runs after the rotation check, so a rotated input always gets PM_IPEN 0 and, off ports
    // 2 and 3, PM_TNR 0.
    PM_IPEN[channel] = PI_SCAN_MODE[channel] != 0 ? 1 : 0;
    PM_22PDSQTH[channel] = isFixedPort(port) ? 4 : 1;
    PM_23PDSQTH[channel] = 1;
    PM_MVFLT[channel] = 3;
    PM_DIAG[channel] = 3;
    PM_IP_DELAY[channel] = 1;
    PM_TNR[channel] = isFixedPort(port) ? 3 : (PI_SCAN_MODE[channel] == 1 ? 2 : 0);
    PM_24SF[channel] = 0;
}

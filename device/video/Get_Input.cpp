#include "device/video/Get_Input.h"

#include "device/video/Build_Picture.h"
#include "device/video/Check_input.h"
#include "device/video/Fl_open.h"
#include "device/video/Pending_Picture.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"
#include "platform/board/Board.h"

namespace {

constexpr int kHCount[2] = {0x1A0802, 0x1A0E02};
constexpr int kVCount[2] = {0x1A0A02, 0x1A1002};
// The two sync measurements of the polarity probe.
constexpr int kProbe[2][2] = {{0x1A1402, 0x1A1602}, {0x1A1802, 0x1A1A02}};
constexpr int kMeasureState[2] = {0x1A2101, 0x1A2D01};
constexpr int kMeasureReady = 2;
// Measured start of the active area (horizontal, vertical) and the two
// registers read after them.
constexpr int kActiveStart[2][4] = {{0x1A2402, 0x1A2602, 0x1A2802, 0x1A2A02}, {0x1A3002, 0x1A3202, 0x1A3402, 0x1A3602}};
constexpr int kLatch = 0x000402;
constexpr int kLatchFreeze = 0x8000;
constexpr int kSyncControl = 0x070901;
constexpr int kSyncInvert = 0x18;
constexpr int kNoFormat = 0x01;
constexpr int kProbeStart = 0x070A02;
constexpr int kInputControl = 0x070801;
constexpr int kRestartMode = 0x086B01;
constexpr int kRestart = 0x086201;
constexpr int kRestartBusy = 0x20;
constexpr int kFixedPortSignal = 0x180A02;
constexpr int kSettleMs = 100;
// The chip answers within a frame; a dead chip must not hold the program.
constexpr int kChipAnswerMs = 500;

// Polarity class of the probe codes 3 to 14; every other code is -1.
constexpr int kProbeClass[12] = {1, -1, 2, -1, 2, -1, -1, 2, -1, 0, 3, 3};

bool isChannel(int channel) { return channel == 0 || channel == 1; }
bool isFixedPort(int port) { return port == 2 || port == 3; }

int probeClass(int code) { return code >= 3 && code <= 14 ? kProbeClass[code - 3] : -1; }

void changeBits(int address, int channel, int set, int clear) {
    write_ZORV(address, (read_ZORV(address, channel) & ~clear) | set, channel);
}

void applyPolarity(int channel) {
    if (PI_SYNC_HV_POL[channel] != 0) {
        changeBits(kSyncControl, channel, 0, kSyncInvert);
    } else {
        changeBits(kSyncControl, channel, kSyncInvert, 0);
    }
}

}  // namespace

int get_HVtotal(int channel) {
    if (!isChannel(channel)) return -1;
    write_ZORV(kProbeStart, kLatchFreeze, channel);
    write_ZORV(kSyncControl, 0, channel);
    board::SleepMs(kSettleMs);
    const int a1 = read_ZORV(kProbe[channel][0], 0);
    const int a2 = read_ZORV(kProbe[channel][1], 0);
    write_ZORV(kSyncControl, kSyncInvert, channel);
    board::SleepMs(kSettleMs);
    const int b1 = read_ZORV(kProbe[channel][0], 0);
    const int b2 = read_ZORV(kProbe[channel][1], 0);
    const int code = 8 * (a1 > 2) + 4 * (a2 > 2) + 2 * (b1 > 2) + (b2 > 2);

    const int port = input_port(channel);
    const int polarityClass = isFixedPort(port) ? 2 : probeClass(code);
    if (polarityClass % 2 != 0) {
        PI_SYNC_POL[channel] = 1;
        write_ZORV(kSyncControl, kSyncInvert, channel);
    } else {
        PI_SYNC_POL[channel] = 0;
        write_ZORV(kSyncControl, 0, channel);
    }
    Reset_Input_Pol(channel);
    board::SleepMs(kSettleMs);

    if (PM_GENLOCK_ON_OFF != 0 && GENLOCK_Type == 1) {
        // The genlock follows the sync mode on channel 1's input.
        if (PI_SCAN_MODE[channel] == 0) {
            changeBits(kSyncControl, 1, 0x03, 0);
        } else {
            changeBits(kSyncControl, 1, 0, 0x03);
            changeBits(kSyncControl, 1, 0x02, 0);
        }
    }

    write_ZORV(kLatch, kLatchFreeze, 0);
    const int v = read_ZORV(kVCount[channel], 0);
    const int h = read_ZORV(kHCount[channel], 0);
    write_ZORV(kLatch, 0, 0);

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
        changeBits(kSyncControl, channel, kNoFormat, 0);
        PI_SCAN_MODE[channel] = 0;
        return -1;
    }
    InputFormat_Changed[channel] = 1;
    SCAN_MODE_Backup[channel] = row->scanMode;
    row->used = 1;
    reset_input(channel, row->actWidth, row->actLines, row->scanMode, row->colorSpace, double_to_int(row->vTotal),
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

    write_ZORV(kInputControl, 0, channel);
    write_ZORV(kRestartMode, 4, channel);
    write_ZORV(kRestart, 0x81, channel);
    write_ZORV(kRestart, 0xA1, channel);
    wait_chip_status(kRestart, channel, kRestartBusy, 0, kChipAnswerMs);

    wait_chip_status(kMeasureState[channel], 0, 0xFF, kMeasureReady, kChipAnswerMs);
    const int hs = read_ZORV(kActiveStart[channel][0], 0);
    const int vs = read_ZORV(kActiveStart[channel][1], 0);
    read_ZORV(kActiveStart[channel][2], 0);
    read_ZORV(kActiveStart[channel][3], 0);

    const int port = input_port(channel);
    PI_ACT_VST[channel] = vs + (isFixedPort(port) ? 4 : 1);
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

    PM_IPEN[channel] = PI_SCAN_MODE[channel] != 0 ? 1 : 0;
    PM_22PDSQTH[channel] = isFixedPort(port) ? 4 : 1;
    PM_23PDSQTH[channel] = 1;
    PM_MVFLT[channel] = 3;
    PM_DIAG[channel] = 3;
    PM_IP_DELAY[channel] = 1;
    PM_TNR[channel] = isFixedPort(port) ? 3 : (PI_SCAN_MODE[channel] == 1 ? 2 : 0);
    PM_24SF[channel] = 0;
}

void Reset_Input_Pol(int channel) {
    if (!isChannel(channel)) return;
    if (PM_NO_SIGNAL_BLACK[channel] != 0) return;
    if (PM_DUAL_INPUT != 0) {
        if (PM_SPLIT_OUTPUT != 0) return;
        applyPolarity(0);
        applyPolarity(1);
        return;
    }
    applyPolarity(channel);
}

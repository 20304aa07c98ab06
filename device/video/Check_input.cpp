/*
 * Identifies the input of channel 0 or 1 from counts the chip measures, and decides whether that
 * input changed. GetInputFormat_ID averages five readings of calc_vfreq over latched counts,
 * stores the results in the per-channel buffers and PI_FV, then searches imode through
 * GetVideoFormat. check_input compares that row with PM_SIGMODE, and the buffers with their
 * backups. It then copies the buffers into the backups, so each call is judged against the call
 * before it.
 */
#include "device/video/Check_input.h"

#include <climits>
#include <cmath>

#include "device/video/Chip_Wait.h"
#include "device/video/Fl_open.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

int HTotal_Buf[2];
int VTotal_Buf[2];
int VFreq[2];
int HTotal_Buf_Backup[2];
int VTotal_Buf_Backup[2];
int VFreq_Backup[2];
int InputFormat_FV[2];
int InputFormat_Changed[2];
int SCAN_MODE_Backup[2];

namespace {

// Written to kUpdateControl while the two counts are read, and cleared back to 0 afterwards.
constexpr int kLatchFreeze = 0x8000;

// GetInputFormat_ID averages this many readings. Each reading waits three output frames, so one
// identification waits about fifteen.
constexpr int kSamples = 5;
// Change-test thresholds on the same row.
constexpr long long kHTotalMoved = 20;
constexpr long long kVTotalMoved = 5;
// Given in hundredths of a hertz, so 500 is 5 Hz. Each threshold must be exceeded, not merely met.
constexpr long long kVFreqMoved = 500;
// 60.00 and 59.94 Hz (and their multiples) count as the same input.
constexpr double kNtscRatio = 1.001;

bool isFixedPort(int port) { return port == 2 || port == 3; }
long long distance(long long a, long long b) { return a > b ? a - b : b - a; }

}  // namespace

int input_port(int channel) { return channel == 0 ? PM_SEL_INPUT_MAIN : PM_SEL_INPUT_SUB; }

int calc_vfreq(int h, int v) {
    const double period = static_cast<double>(h) + 1.0;
    // An h of -1 gives a zero period, and either zero returns 0 instead of dividing. Example: h
    // 999 and v 500 give PS_MCLKO x 100 / 1000 x 0.5 / 500, which is PS_MCLKO / 10000.
    if (v == 0 || period == 0.0) return 0;
    return double_to_int(static_cast<double>(PS_MCLKO) * 100.0 / period * 0.5 / v);
}

void measure_input_counts(int channel, int& h, int& v) {
    h = 0;
    v = 0;
    if (!isChannel(channel)) return;
    const int saved = read_ZORV(kMeasurementControl, channel);
    // Bit 0x80 of the channel's measurement control is cleared for the wait, and the saved value
    // is restored at the end.
    write_ZORV(kMeasurementControl, saved & ~0x80, channel);
    wait1_povs();
    wait1_povs();
    wait1_povs();
    write_ZORV(kUpdateControl, kLatchFreeze, 0);
    h = read_ZORV(kHorizontalCount[channel], 0);
    v = read_ZORV(kVerticalCount[channel], 0);
    write_ZORV(kUpdateControl, 0, 0);
    write_ZORV(kMeasurementControl, saved, channel);
}

int GetVFreqZORV(int channel) {
    int h = 0;
    int v = 0;
    measure_input_counts(channel, h, v);
    return calc_vfreq(h, v);
}

int Re_Index_Format(int row, int vFreq) {
    struct Sibling {
        int lowest;
        int highest;
        int from[3];
        int to[3];
    };
    static constexpr Sibling kSiblings[3] = {
        {5990, 5998, {2, 10, 38}, {3, 11, 63}},
        {2995, 2999, {5, 13, 14}, {6, 15, 16}},
        {2398, 2398, {8, 19, 20}, {9, 21, 22}},
    };
    // The frequency ranges do not overlap, so at most one sibling set applies. Row 10 at 5994
    // becomes 11; at 6000 it stays 10.
    for (const Sibling& sibling : kSiblings) {
        if (vFreq < sibling.lowest || vFreq > sibling.highest) continue;
        for (int i = 0; i < 3; ++i) {
            if (row == sibling.from[i]) return sibling.to[i];
        }
    }
    return row;
}

int GetVideoFormat(int hTotal, int vTotal, int vFreq) {
    // Each test is strict, so a value exactly one tolerance away misses the row. The first
    // matching row wins, so row order settles any overlaps.
    for (int index = 0; index < imode_p && index < IMODE_MAX_ROWS; ++index) {
        const ImodeRow& row = imode[index];
        if (!(row.vTotalTol > std::fabs(row.vTotal - vTotal))) continue;
        if (!(distance(hTotal, row.hTotal) < row.hTotalTol)) continue;
        if (!(distance(vFreq, row.vFreq) < row.vFreqTol)) continue;
        return index;
    }
    return -1;
}

int GetInputFormat_ID(int channel) {
    if (!isChannel(channel)) return -1;
    int h = read_ZORV(kHorizontalCount[channel], 0);
    if (PM_DUAL_INPUT != 0) h *= 2;
    const int v = read_ZORV(kVerticalCount[channel], 0);

    long long sum = 0;
    for (int i = 0; i < kSamples; ++i) sum += GetVFreqZORV(channel);
    int f = static_cast<int>(sum / kSamples);
    // The truncated mean snaps to 5994 anywhere from 59.91 to 59.97 Hz. Readings summing to 29960
    // give 5992, which is stored as 5994.
    if (f >= 5991 && f <= 5997) f = 5994;

    InputFormat_FV[channel] = f;
    PI_FV[channel] = f;
    if (PM_DUAL_INPUT != 0) {
        InputFormat_FV[0] = InputFormat_FV[1] = f;
        PI_FV[0] = PI_FV[1] = f;
    }

    const int id = GetVideoFormat(h, v, f);
    HTotal_Buf[channel] = h;
    VFreq[channel] = f;
    VTotal_Buf[channel] = v;
    return id;
}

int check_input(int channel) {
    if (!isChannel(channel)) return 0;
    if (PM_FREEZE[channel] != 0) return 0;

    if (isFixedPort(input_port(channel))) {
        int id = -1;
        // For fixed ports the id is -1 without the signal bit, else 2 or 0 by the id bit. The
        // backups are left untouched.
        if ((read_ZORV(kFixedPortSignal, 0) & 0x02) != 0) id = (read_ZORV(kFixedPortId, 0) & 0x01) != 0 ? 2 : 0;
        return id != PM_SIGMODE[channel] ? 1 : 0;
    }

    const int id = GetInputFormat_ID(channel);
    const int previous = PM_SIGMODE[channel];
    int changed = 0;
    if (id == previous) {
        // On the same row, a change is reported only when a count or the frequency drifted past
        // its threshold, for example HTotal 1125 after 1100.
        const bool moved = distance(HTotal_Buf[channel], HTotal_Buf_Backup[channel]) > kHTotalMoved ||
                           distance(VTotal_Buf[channel], VTotal_Buf_Backup[channel]) > kVTotalMoved ||
                           distance(VFreq[channel], VFreq_Backup[channel]) > kVFreqMoved;
        changed = moved ? 1 : 0;
    } else {
        // A row that is not in the table (none, or a stale index) counts as
        // no row: a change without looking at frequencies.
        const ImodeRow* now = SignalModeRow(id);
        const ImodeRow* before = SignalModeRow(previous);
        if (now == nullptr || before == nullptr) {
            changed = 1;
        } else {
            const int a = now->vFreq;
            const int b = before->vFreq;
            // For 1000/1001 siblings, a row at 6000 and one at 5994 give 6000 / 1.001 = 5994.006,
            // truncated to 5994, so there is no change.
            const bool sameInput = b == static_cast<int>(a / kNtscRatio) || a == static_cast<int>(b / kNtscRatio);
            changed = sameInput ? 0 : 1;
        }
    }
    HTotal_Buf_Backup[channel] = HTotal_Buf[channel];
    VTotal_Buf_Backup[channel] = VTotal_Buf[channel];
    VFreq_Backup[channel] = VFreq[channel];
    return changed;
}

int GetVTotalZORV(int channel) { return isChannel(channel) ? read_ZORV(kVerticalCount[channel], 0) : channel; }

int GetHTotalZORV(int channel) { return isChannel(channel) ? read_ZORV(kHorizontalCount[channel], 0) : channel; }

int get_SigID(int channel) {
    if (!isChannel(channel)) return -1;
    const int rows = imode_p < IMODE_MAX_ROWS ? imode_p : IMODE_MAX_ROWS;
    int group = -1;
    // The group comes from the first row whose vertical total lies within 7 of PI_VTOTAL. With no
    // such row, group stays -1.
    for (int index = 0; index < rows; ++index) {
        if (std::fabs(imode[index].vTotal - PI_VTOTAL[channel]) < 7.0) {
            group = imode[index].groupId;
            break;
        }
    }
    constexpr int kOutsideGroup = 99999;
    int best = -1;
    for (int index = 0; index < rows; ++index) {
        ImodeRow& row = imode[index];
        const long long gap = distance(PI_HTOTAL[channel], row.hTotal);
        // Writes a score into every row's scratch: the horizontal gap inside the group, or 99999
        // outside it. Strict < keeps the earlier row on ties, and only a gap under 1025 is
        // returned.
        row.scratch = row.groupId == group && gap < kOutsideGroup ? static_cast<int>(gap) : kOutsideGroup;
        if (best < 0 || row.scratch < imode[best].scratch) best = index;
    }
    return best >= 0 && imode[best].scratch < 1025 ? best : -1;
}

void Check_input_Reset() {
    for (int ch = 0; ch < 2; ++ch) {
        HTotal_Buf[ch] = VTotal_Buf[ch] = VFreq[ch] = 0;
        HTotal_Buf_Backup[ch] = VTotal_Buf_Backup[ch] = VFreq_Backup[ch] = 0;
        InputFormat_FV[ch] = InputFormat_Changed[ch] = SCAN_MODE_Backup[ch] = 0;
    }
}

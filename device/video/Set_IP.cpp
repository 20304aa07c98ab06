/*
 * Programs a channel's de-interlacer and noise-reduction registers from the PM_ and PI_ tables.
 * For interlaced input or any noise reduction, set_ip writes line timing and sizes, then calls the
 * motion, diagonal, field-set, comb and noise-reduction setters and loads a weight table.
 * Otherwise it closes the path and still sets noise reduction. In both cases it then writes sync
 * and scan control, may switch genlock sync mode, and maps the frame memory. Most setters take
 * levels 1 to 3 and write a disabling value for anything else.
 */
#include "device/video/Set_IP.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "device/video/Display_Window.h"
#include "device/video/Fl_open.h"
#include "device/video/Input_Sync.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"

namespace {

// Any nonzero scan mode counts as interlaced.
int interlaced(int ch) { return PI_SCAN_MODE[ch] != 0 ? 1 : 0; }

bool noiseReductionOn(int ch) {
    return PM_TNR[ch] != 0 || PM_BNR[ch] != 0 || PM_MNR[ch] != 0 || PM_HNR[ch] != 0 || PM_VNR[ch] != 0;
}

// Values to a run of registers, in order.
template <std::size_t N>
void writeRun(const int (&registers)[N], std::initializer_list<int> values, int ch) {
    // Values beyond the register count are dropped. With fewer values, the remaining registers are
    // left unwritten.
    std::size_t i = 0;
    for (int value : values) {
        if (i < N) write_ZORV(registers[i++], value, ch);
    }
}

constexpr int kProgressiveLineCycle = 2200;

// Ticks of the de-interlacer per input line, from the row's total in pixels.
// Without a usable row (no signal, a row not loaded, a zero pixel clock) the
// progressive value is taken, never a division by zero.
int lineCycle(int ch) {
    if (interlaced(ch) == 0) return kProgressiveLineCycle;
    const ImodeRow* row = SignalModeRow(PM_SIGMODE[ch]);
    if (row == nullptr || !(row->pixelClock > 0.0)) return kProgressiveLineCycle;
    // A row with pixelClock 74.25 and 2200 pixels per line gives 148500000 / 148500000 x 2200 - 2
    // = 2198.
    const double cycle = 148500000.0 / (2 * 1000000.0 * row->pixelClock) * RowPixelsPerLine(*row) - 2.0;
    // Results outside the 16-bit range also fall back to the progressive value.
    if (!std::isfinite(cycle) || cycle < 0.0 || cycle > 65535.0) return kProgressiveLineCycle;
    return static_cast<int>(cycle);
}

// ---- weight table
constexpr int kRampStart = 0x42000;
constexpr int kRampStep = 0x7C00;
constexpr int kStepIncrement = 0xF7C01;

// Falls by kRampStep per address and holds from address 8 on: 0x42000 at address 0, down to 0x4000
// from address 8.
int ramp(int i) { return kRampStart - std::min(i, 8) * kRampStep; }

// Step k of the step half, by address within the half.
int stepOf(int index) {
    // k counts the boundaries passed: index 0 gives 0, 1 and 2 give 1, and 24 to 31 give 8. Index
    // 10 gives k = 4, which is 0x421004.
    constexpr int kFirstAddressOfStep[9] = {0, 1, 3, 5, 8, 12, 16, 20, 24};
    int k = 0;
    while (k < 8 && index >= kFirstAddressOfStep[k + 1]) ++k;
    return kRampStart + k * kStepIncrement;
}

// For each address the data is written if it changed, then the address is written, then the
// commit.
void loadWeightTable(int ch, bool stepHalfFirst) {
    for (int address = 0; address < 64; ++address) {
        const int value = ip_lut_word(address, stepHalfFirst);
        // The data register keeps its word, so it is written only on a change.
        if (address == 0 || value != ip_lut_word(address - 1, stepHalfFirst)) write_ZORV(kIpWeightData, value, ch);
        write_ZORV(kIpWeightAddress, address, ch);
        write_ZORV(kIpWeightCommit, 255, ch);
    }
}

// ---- block noise
struct BlockFormat {
    int modeLow;  // levels 1 and 2
    int modeHigh;  // level 3
    // These two are written the same at every level.
    int set5902, set5B02;
    int set6002[3], set6202[3];  // by level 1, 2, 3
    int set7601[3];
};

// set_nr_block picks one of these by active line count: 240, 480, 540, 720 or 1080.
constexpr BlockFormat kBlock480i = {0x2297, 0x0C97, 0x40, 0x10, {0x40, 0x40, 0x40}, {0x10, 0x10, 0x10}, {8, 8, 8}};
constexpr BlockFormat kBlock480p = {0xA297, 0x8C97, 0x40, 0x10, {0x80, 0x80, 0x80}, {0x20, 0x20, 0x20}, {6, 6, 6}};
constexpr BlockFormat kBlock1080i = {0x2297, 0x0C97, 0x180, 0x60, {0x180, 0x300, 0x300}, {0x60, 0xC0, 0xC0},
                                     {0x30, 0x24, 0x24}};
constexpr BlockFormat kBlock720p = {0xA297, 0x8C97, 0xAB, 0x2B, {0x156, 0x156, 0x156}, {0x56, 0x56, 0x56},
                                    {0x10, 0x10, 0x10}};
constexpr BlockFormat kBlock1080p = {0xA297, 0x8C97, 0x180, 0x60, {0x300, 0x300, 0x300}, {0xC0, 0xC0, 0xC0},
                                     {0x24, 0x24, 0x24}};

void blockNoiseSet(int ch, const BlockFormat& f) {
    if (!isChannel(ch)) return;
    const int level = PM_BNR[ch];
    // Levels outside 1 to 3 write nothing at all, not even the mode.
    if (level < 1 || level > 3) return;
    const int i = level - 1;
    const bool strong = level >= 2;
    // Written in order to kNrBlockSet; levels 2 and 3 share the strong values. Level 2 starts with
    // 0xA0.
    const int values[39] = {
        0x90 + 0x10 * i,                                      // 0x0A4701
        0x40, 0x50, 0x60, 0x80,                               // 0x0A4801 to 0x0A4B01
        strong ? 0x10 : 0x20, strong ? 0x42 : 0x84,           // 0x0A4C01, 0x0A4D01
        strong ? 0x33 : 0x41, strong ? 4 : 6,                 // 0x0A4E01, 0x0A4F01
        level == 3 ? 6 : 0x10,                                // 0x0A5001
        0x40, 0, 0, 6, 4, 0x40, 0x12, 0x10,                   // 0x0A5101 to 0x0A5801
        f.set5902, f.set5B02,                                 // 0x0A5902, 0x0A5B02
        0x40, 0x12, 0x10,                                     // 0x0A5D01 to 0x0A5F01
        f.set6002[i], f.set6202[i],                           // 0x0A6002, 0x0A6202
        0, 0, 0, 0, 0, 0, 0, 0,                               // 0x0A6401 to 0x0A6E02
        0x12, 0, 0, 0, 8,                                     // 0x0A7001 to 0x0A7501
        f.set7601[i],                                         // 0x0A7601
    };
    // The high mode is used only at level 3.
    write_ZORV(kNrBlockMode, level == 3 ? f.modeHigh : f.modeLow, ch);
    for (int k = 0; k < 39; ++k) write_ZORV(kNrBlockSet[k], values[k], ch);
}

// ---- pull-down and field processing sets of the rows that have one
struct FieldSet {
    // The signal-mode rows that use this set; a row is given twice when only one row uses it.
    int rows[2];
    // 0x40 and 0x80 are added to this for the 2:2 and 2:3 pull-down settings.
    int pulldownBase;
    int values[29];
};

constexpr FieldSet kFieldSets[] = {
    {{36, 71}, 0x3E, {12, 4, 53, 2, 0, 40, 196, 196, 196, 196, 194, 194, 0, 0, 0,  //
                      1, 2, 0, 16, 2, 57, 3, 13, 6, 128, 16, 8, 16, 86}},
    {{37, 72}, 0x0E, {12, 4, 69, 2, 0, 40, 0, 0, 0, 0, 0, 0, 7, 0, 0,  //
                      1, 2, 0, 16, 2, 57, 3, 13, 6, 128, 16, 8, 16, 86}},
    {{38, 63}, 0x2D, {45, 24, 142, 6, 33, 192, 193, 193, 193, 0, 193, 193, 7, 2, 2,  //
                      4, 8, 0, 16, 2, 57, 3, 0, 0, 0, 0, 0, 0, 0}},
    {{39, 39}, 0x0D, {24, 24, 142, 6, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1, 1,  //
                      2, 4, 1, 16, 2, 57, 3, 0, 0, 0, 0, 0, 0, 0}},
};

const FieldSet* fieldSetOf(int row) {
    for (const auto& set : kFieldSets) {
        // The first set listing the row wins.
        if (set.rows[0] == row || set.rows[1] == row) return &set;
    }
    return nullptr;
}

bool outputInterlaced(int ch) {
    // Channel 1 in display mode 5 follows the second panel's scan mode.
    if (ch == 1 && PM_DISPLAY_MODE == 5) return P2_PANEL_SCANMODE == 1;
    return PS_PANEL_SCANMODE == 1;
}

void programFrameMemory(int ch) {
    const std::int64_t first = PS_MEM_IP[ch][0];
    const std::int64_t second = PS_MEM_IP[ch][1];
    // The field offset is PS_MWI_IP times 512, worked in 64 bits so the sums cannot overflow int.
    // Only the low 32 bits reach the register.
    const std::int64_t field = static_cast<std::int64_t>(PS_MWI_IP[ch]) * 512;
    // Interlaced input alternates each buffer with itself plus the field offset; progressive input
    // alternates the two buffers.
    const std::int64_t interlacedMap[4] = {first + field, first, second + field, second};
    const std::int64_t progressiveMap[4] = {first, second, first, second};
    const std::int64_t* map = interlaced(ch) != 0 ? interlacedMap : progressiveMap;
    // Frame-memory addresses are 32-bit registers.
    for (int i = 0; i < 4; ++i) write_ZORV(kIpFrameMemory[i], static_cast<int>(static_cast<std::uint32_t>(map[i])), ch);
}

}  // namespace

void set_ip(int ch) {
    if (!isChannel(ch)) return;
    const int il = interlaced(ch);
    const bool nr = noiseReductionOn(ch);
    if (il != 0 || nr) {
        write_ZORV(kIpLineCycle, lineCycle(ch), ch);
        // Active widths over 1023 take 0x20.
        write_ZORV(kIpWideInput, PI_ACT_HW[ch] > 1023 ? 0x20 : 0x10, ch);
        write_ZORV(kIpLineWidth, std::min(PM_IWIN_HW[ch], PM_OWIN_HW[ch]), ch);
        // Interlaced input doubles the active line count.
        Write_Register_Clamped(kIpFrameLines, static_cast<long long>(PI_ACT_VW[ch]) * (il + 1), ch);
        set_mvflt(ch);
        set_diag(ch);
        set_ipregs(ch);
        set_comb(ch);
        set_nr(ch);
        int base = 0xC2;
        // A delay of 1 loads the table with its step half first and uses base 0xC0. Otherwise the
        // ramp half comes first and the base is 0xC2.
        if (PM_IP_DELAY[ch] == 1) {
            set_ip_lut_L7_EP23(ch);
            base = 0xC0;
        } else {
            set_ip_lut_L7_1F_EP23(ch);
        }
        // The base is written as it stands only for interlaced input at most 1023 wide. Otherwise
        // 0xC0 is taken off it, leaving 0 or 2.
        write_ZORV(kIpWeightBase, PI_ACT_HW[ch] <= 1023 && il == 1 ? base : base - 0xC0, ch);
    } else {
        write_ZORV(kIpPathControl, 0, ch);
        set_nr(ch);
    }

    const int syncPolarity = PI_SYNC_POL[ch] != 0 ? 0x18 : 0;
    // 0x18 follows the sync polarity; the low bits are 2 for interlaced input and 1 for
    // progressive.
    write_ZORV(kInputSyncControl, syncPolarity | (il != 0 ? 2 : 1), ch);
    Reset_Input_Pol(ch);
    if (PM_GENLOCK_ON_OFF != 0 && GENLOCK_Type == 1) genlockSyncMode(il);
    int scan = il != 0 ? 0x80 : 0;
    // 0x8C applies only when both input and output are interlaced.
    if (il != 0 && outputInterlaced(ch)) scan = 0x8C;
    write_ZORV(kInputScanControl, scan, ch);
    // 0x81 applies to progressive input with noise reduction, or whenever PM_IPEN is 0.
    write_ZORV(kIpBypass, (il == 0 && nr) || PM_IPEN[ch] == 0 ? 0x81 : 0x80, ch);
    programFrameMemory(ch);
    // Written with channel 0 whichever channel was set.
    write_ZORV(kIpMemoryEnable, 0x41, 0);
}

void set_mvflt(int ch) {
    if (!isChannel(ch)) return;
    const int level = PM_MVFLT[ch];
    // The enable is written before the range check, so a level outside 0 to 4 leaves the eight
    // filter registers as they were. Level 3 writes 8, 8, 8, 8, 16, 16, 24, 24.
    write_ZORV(kIpMotionEnable, level != 0 ? 31 : 0, ch);
    constexpr int kLevels[5][3] = {{0, 0, 0}, {4, 8, 8}, {8, 8, 16}, {8, 16, 24}, {16, 24, 31}};
    if (level < 0 || level > 4) return;
    const int* v = kLevels[level];
    const int values[8] = {v[0], v[0], v[0], v[0], v[1], v[1], v[2], v[2]};
    for (int i = 0; i < 8; ++i) write_ZORV(kIpMotionFilter[i], values[i], ch);
}

void set_diag(int ch) {
    if (!isChannel(ch)) return;
    const int level = PM_DIAG[ch];
    // Levels outside 1 to 3 zero the first sixteen diagonal registers. A valid level writes
    // twenty, of which only the first five vary by level.
    if (level < 1 || level > 3) {
        for (int i = 0; i < 16; ++i) write_ZORV(kIpDiagonal[i], 0, ch);
        return;
    }
    constexpr int kLevels[3][5] = {{9, 255, 119, 0, 4}, {11, 127, 119, 3, 9}, {11, 124, 102, 3, 9}};
    const int* v = kLevels[level - 1];
    const int values[20] = {v[0], v[1], v[2], v[3], v[4], 16, 3, 8, 10, 20,
                                           4,    4,    2,    2,    16,   50, 0, 0, 0,  0};
    for (int i = 0; i < 20; ++i) write_ZORV(kIpDiagonal[i], values[i], ch);
}

void set_ipregs(int ch) {
    if (!isChannel(ch)) return;
    const FieldSet* set = fieldSetOf(PM_SIGMODE[ch]);
    // Rows without a set leave every field and pull-down register untouched.
    if (set == nullptr) return;
    for (int i = 0; i < 29; ++i) write_ZORV(kIpFieldSet[i], set->values[i], ch);
    int pulldown = set->pulldownBase;
    if (PM_22PD[ch] != 0) pulldown |= 0x40;
    if (PM_23PD[ch] != 0) pulldown |= 0x80;
    write_ZORV(kIpPulldownControl, pulldown, ch);
    write_ZORV(kIp24sfControl, PM_24SF[ch] != 0 ? 0x98 : 0x88, ch);
    // The 2:2 threshold goes in the upper nibble and the 2:3 threshold in the lower, so 3 and 5
    // give 0x35.
    write_ZORV(kIpPulldownThreshold, (PM_22PDSQTH[ch] << 4) | PM_23PDSQTH[ch], ch);
}

void set_comb(int ch) {
    if (!isChannel(ch)) return;
    constexpr int kLevels[3][2] = {{16, 128}, {20, 128}, {112, 160}};
    const int level = PM_COMB[ch];
    // Outside 1 to 3 only the enable register is cleared.
    if (level < 1 || level > 3) {
        write_ZORV(kIpComb[0], 0, ch);
        return;
    }
    write_ZORV(kIpComb[0], 1, ch);
    write_ZORV(kIpComb[1], kLevels[level - 1][0], ch);
    write_ZORV(kIpComb[2], kLevels[level - 1][1], ch);
}

void set_nr(int ch) {
    // Block noise, temporal, horizontal and vertical, then mosquito, in that order.
    set_nr_block(ch);
    set_nr_tpx(ch);
    set_nr_hvpx(ch);
    set_nr_mosq(ch);
}

void set_nr_block(int ch) {
    if (!isChannel(ch)) return;
    // Block noise is applied only when PM_BNR is nonzero and the active line count is listed.
    // Otherwise the mode is 0 for scan mode 1 and 0x8000 for any other scan mode.
    if (PM_BNR[ch] != 0) {
        switch (PI_ACT_VW[ch]) {
            case 240: set_nr_b_480i(ch); return;
            case 480: set_nr_b_480p(ch); return;
            case 540: set_nr_b_1080i(ch); return;
            case 720: set_nr_b_720p(ch); return;
            case 1080: set_nr_b_1080p(ch); return;
            default: break;
        }
    }
    write_ZORV(kNrBlockMode, PI_SCAN_MODE[ch] == 1 ? 0 : 0x8000, ch);
}

void set_nr_b_480i(int ch) { blockNoiseSet(ch, kBlock480i); }
void set_nr_b_480p(int ch) { blockNoiseSet(ch, kBlock480p); }
void set_nr_b_1080i(int ch) { blockNoiseSet(ch, kBlock1080i); }
void set_nr_b_720p(int ch) { blockNoiseSet(ch, kBlock720p); }
void set_nr_b_1080p(int ch) { blockNoiseSet(ch, kBlock1080p); }

void set_nr_tpx(int ch) {
    if (!isChannel(ch)) return;
    const int level = PM_TNR[ch];
    if (level < 1 || level > 3) {
        write_ZORV(kNrTemporal[0], 0, ch);
        return;
    }
    constexpr int kCurves[3][7] = {
        {18, 20, 24, 27, 28, 29, 30}, {17, 18, 20, 22, 24, 26, 28}, {0, 8, 12, 16, 20, 24, 28}};
    const int* c = kCurves[level - 1];
    // Thirteen values go out: five fixed, the level's seven-point curve, then 31.
    writeRun(kNrTemporal, {3, 0x31, 0x75, 0xB9, 0xFD, c[0], c[1], c[2], c[3], c[4], c[5], c[6], 31}, ch);
}

void set_nr_hvpx(int ch) {
    if (!isChannel(ch)) return;
    constexpr int kPairs[4][2] = {{0, 0}, {66, 150}, {117, 201}, {168, 252}};
    // Levels outside 1 to 3 get the zero pair.
    auto pair = [&](int level) { return kPairs[level >= 1 && level <= 3 ? level : 0]; };
    // Any nonzero level sets the axis's enable bit, even a level that gets the zero pair.
    write_ZORV(kNrHvEnable, (PM_VNR[ch] != 0 ? 0x10 : 0) | (PM_HNR[ch] != 0 ? 1 : 0), ch);
    const int* h = pair(PM_HNR[ch]);
    write_ZORV(kNrHorizontal[0], h[0], ch);
    write_ZORV(kNrHorizontal[1], h[1], ch);
    const int* v = pair(PM_VNR[ch]);
    write_ZORV(kNrVertical[0], v[0], ch);
    write_ZORV(kNrVertical[1], v[1], ch);
}

void set_nr_mosq(int ch) {
    if (!isChannel(ch)) return;
    const int level = PM_MNR[ch];
    if (level < 1 || level > 3) {
        write_ZORV(kNrMosquito[0], 0, ch);
        return;
    }
    const int i = level - 1;
    // Only at level 1 do the first two registers of each group of six drop to 0x3F.
    const int e = level == 1 ? 0x3F : 0x7F;  // the first two of each group of six at level 1
    constexpr int k2901[3] = {0x20, 0x3F, 0xFF};
    constexpr int k2A01[3] = {0xD5, 0xD9, 0xD9};
    constexpr int k2B01[3] = {0x7F, 0xFF, 0x6F};
    constexpr int k2C01[3] = {0x18, 0x18, 0};
    constexpr int k2D01[3] = {0x24, 0, 0};
    constexpr int k3401[3] = {0x40, 0x40, 0};
    constexpr int k3501[3] = {0x51, 0, 0};
    // Thirty-nine values are written in order; the per-level ones are indexed by level - 1.
    writeRun(kNrMosquito,
             {1,    0x80, 0x38, 8,    0x80, 0x38, 8,                                 // 0x0A1501 to 0x0A1B01
              e,    e,    0x7F, 0x7F, 0x7F, 0x7F, e, e, 0x7F, 0x7F, 0x7F, 0x7F,    // 0x0A1C01 to 0x0A2701
              0xFC, k2901[i], k2A01[i], k2B01[i], k2C01[i], k2D01[i],             // 0x0A2801 to 0x0A2D01
              0,    0,    0,    0,    0,    0,                                     // 0x0A2E01 to 0x0A3301
              k3401[i], k3501[i],                                                  // 0x0A3401, 0x0A3501
              0,    0,    0,    0,    0,    0},                                    // 0x0A3601 to 0x0A3B01
             ch);
}

int ip_lut_word(int address, bool stepHalfFirst) {
    if (address < 0 || address > 63) return 0;
    // The 64 addresses form two halves of 32, and stepHalfFirst picks which half is the step half.
    // With it false, address 40 gives stepOf(8) and address 5 gives ramp(5) = 0x1B400.
    const bool stepHalf = (address < 32) == stepHalfFirst;
    const int index = address % 32;
    return stepHalf ? stepOf(index) : ramp(index);
}

void set_ip_lut_L7_EP23(int ch) {
    // set_ip chooses this loader when PM_IP_DELAY is 1.
    if (isChannel(ch)) loadWeightTable(ch, true);
}

void set_ip_lut_L7_1F_EP23(int ch) {
    if (isChannel(ch)) loadWeightTable(ch, false);
}

int calc_ipohcyc(int ch) {
    constexpr int kDefault = 2359;
    if (!isChannel(ch)) return kDefault;
    constexpr struct {
        int row;
        int cycle;
    } kListed[] = {{0, 2200}, {1, 2376}, {2, 3300},  {4, 3960},  {10, 2200},
                   {12, 2640}, {37, 2376}, {38, 2200}, {39, 2640}, {72, 2376}};
    for (const auto& entry : kListed) {
        if (entry.row == PM_SIGMODE[ch]) return entry.cycle;
    }
    return kDefault;
}

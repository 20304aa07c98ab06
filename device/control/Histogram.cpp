/*
 * Draws a channel's brightness histogram as eight OSD bars and manages that OSD window and its
 * palette. osd_func249 sets the histogram bit, opens the window and calls osd_func249d. That
 * function reads each bin count from the chip and erases only what shrank, measured against the
 * lengths kept per channel in the pm_HIST arrays. Window register writes are bracketed by the
 * update control, so they apply together.
 */
#include "device/control/Histogram.h"

#include <array>

#include "device/control/Rs232_Module.h"
#include "device/video/Chip_Wait.h"
#include "device/video/Set_OSD.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

int pm_HIST0_Buf[2];
int pm_HIST1_Buf[2];
int pm_HIST2_Buf[2];
int pm_HIST3_Buf[2];
int pm_HIST4_Buf[2];
int pm_HIST5_Buf[2];
int pm_HIST6_Buf[2];
int pm_HIST7_Buf[2];

namespace {

constexpr int kBins = 8;
constexpr int kPaletteColours = 256;
// OSD window changes take effect together: 3 before, 1 after and 0 once the
// next output frame has started.
constexpr int kOsdUpdateOpen = 3;
constexpr int kOsdUpdateClose = 1;
constexpr int kOsdWindowOn = 0x02;
constexpr int kHistogramBit = 0x20;
constexpr int kHiddenColour = 238;

// Colours 10 to 245 follow one rule; the twenty at both ends are fixed.
constexpr std::array<unsigned char, 768> MakePalette() {
    std::array<unsigned char, 768> p{};
    constexpr unsigned char fixedLow[10][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                               {0, 0, 128},   {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                               {192, 220, 192}, {166, 202, 240}};
    constexpr unsigned char fixedHigh[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                                {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                                {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < kPaletteColours; ++i) {
        const unsigned char* rgb = nullptr;
        unsigned char rule[3] = {static_cast<unsigned char>(32 * (i % 8)), static_cast<unsigned char>(32 * ((i / 8) % 8)),
                                 static_cast<unsigned char>(64 * (i / 64))};
        if (i < 10) rgb = fixedLow[i];
        else if (i >= 246) rgb = fixedHigh[i - 246];
        else rgb = rule;
        for (int c = 0; c < 3; ++c) p[static_cast<std::size_t>(3 * i + c)] = rgb[c];
    }
    return p;
}

int* const kBarLengths[kBins] = {pm_HIST0_Buf, pm_HIST1_Buf, pm_HIST2_Buf, pm_HIST3_Buf,
                                 pm_HIST4_Buf, pm_HIST5_Buf, pm_HIST6_Buf, pm_HIST7_Buf};

void OsdWindowChange(int value) { write_ZORV(kUpdateControl, value, 0); }

// Callers write kOsdUpdateOpen before touching window registers; this writes 1 and clears the
// update control only after wait1_povs returns.
void EndOsdWindowChange() {
    OsdWindowChange(kOsdUpdateClose);
    wait1_povs();
    OsdWindowChange(0);
}

}  // namespace

extern const std::array<unsigned char, 768> Osd_Palette = MakePalette();

// Counts the thresholds, from the largest down, that the area does not exceed. 1920x1080
// (0x1FA400) gives 1, 640x480 (0x4B000) gives 3, and an area of 0 gives 10.
int Histogram_Scale_Code(unsigned area) {
    static constexpr unsigned kAbove[] = {0x200000, 0x100000, 0x80000, 0x40000, 0x20000,
                                          0x10000,  0x8000,   0x4000,  0x2000,  0x1000};
    int code = 0;
    while (code < 10 && area <= kAbove[code]) ++code;
    return code;
}

void osd_func249d(int channel) {
    if (!isChannel(channel)) return;
    const unsigned area = static_cast<unsigned>(PM_OWIN_HW[channel]) * static_cast<unsigned>(PM_OWIN_VW[channel]);
    write_ZORV(kHistogramScale, Histogram_Scale_Code(area) + 16, channel);

    // Only display mode 5 paints each channel on its own plane; every other mode uses plane 0.
    const int plane = PM_DISPLAY_MODE == 5 ? channel : 0;
    for (int k = 0; k < kBins; ++k) {
        // A count of 0 to 255 draws 1 to 256 pixels, up to the end mark.
        const int length = (read_ZORV(kHistogramBins[channel] + (k << 8), 0) & 0xFF) + 1;
        // Each bar sits one bar height below the last, starting one below PM_OSD_VST: bar 0 at
        // VST+40, bar 7 at VST+320.
        const int y = PM_OSD_VST + kHistogramBarHeight * (k + 1);
        const int colour = k % 2 == 0 ? kHistogramEvenColour : kHistogramOddColour;
        osd_paint(PM_OSD_HST, length, y, kHistogramBarHeight, colour, plane);
        const int old = kBarLengths[k][channel];
        // Only what a longer previous bar left is erased: old 255 and new 100 paint 155 empty
        // pixels from column 100.
        if (length < old) {
            osd_paint(PM_OSD_HST + length, old - length, y, kHistogramBarHeight, kHistogramEmptyColour, plane);
        }
        // The one-pixel end mark at column 256 lies just past the longest bar (256 pixels), so
        // erasing never reaches it.
        osd_paint(PM_OSD_HST + kHistogramEndMark, 1, y, kHistogramBarHeight, colour, plane);
        kBarLengths[k][channel] = length;
    }
}

void osd_func249(int channel) {
    Console_Printf("ch %d\n", channel);
    osd_write_inh_ct(1, 1);
    osd_func249d(channel);
    int width = PS_PANEL_ACT_HW;
    int height = PS_PANEL_ACT_VW;
    bool open = isChannel(channel);
    // In display mode 4, channel 1's window takes output 2's active size; every other case uses
    // output 1's.
    if (PM_DISPLAY_MODE == 4 && channel == 1) {
        width = P2_PANEL_ACT_HW;
        height = P2_PANEL_ACT_VW;
    }
    if (open) osd_on(0, width, 0, height, PM_OSD_TRANS, 0, 0, 0, 0, channel);
    osd_write_inh_ct(0, 1);
}

void osd_write_plt() {
    for (int ch = 0; ch < 2; ++ch) {
        write_ZORV(kOsdPaletteIndex, 0, ch);
        // The index is set to 0 first, then all 768 bytes follow in red, green, blue order before
        // the load write.
        for (unsigned char byte : Osd_Palette) write_ZORV(kOsdPaletteData, byte, ch);
        write_ZORV(kOsdPaletteLoad, 0x40, ch);
    }
}

void osd_on(int x, int width, int y, int height, int flag, int c1, int c2, int c3, int /*spare*/, int ch) {
    if (!isChannel(ch)) return;
    const int control = read_ZORV(kOsdWindowControl, ch);
    OsdWindowChange(kOsdUpdateOpen);
    // The window sits in output 1's active area whichever output shows it.
    write_ZORV(kOsdWindowAddress, ST_OSDAD[ch], ch);
    write_ZORV(kOsdWindowHStart, (x + PS_PANEL_ACT_HST - 6) & 0xFFFF, ch);
    write_ZORV(kOsdWindowWidth, width & 0xFFFF, ch);
    write_ZORV(kOsdWindowVStart, (y + PS_PANEL_ACT_VST + 1) & 0xFFFF, ch);
    write_ZORV(kOsdWindowHeight, height & 0xFFFF, ch);
    // Keeps the bits of 0xEC and sets 0x13, which includes the window-on bit: a control of 0x00
    // becomes 0x13, and 0xFF stays 0xFF.
    write_ZORV(kOsdWindowControl, (control & 0xEC) + 0x13, ch);
    const int colours[3] = {c1, c2, c3};
    for (int i = 0; i < 3; ++i) write_ZORV(kOsdTransparent[i], flag != 0 ? colours[i] : kHiddenColour, ch);
    write_ZORV(kOsdTransparent[3], kHistogramEmptyColour, ch);
    EndOsdWindowChange();
}

void osd_off(int ch) {
    if (!isChannel(ch)) return;
    const int control = read_ZORV(kOsdWindowControl, ch);
    OsdWindowChange(kOsdUpdateOpen);
    write_ZORV(kOsdWindowControl, control & ~kOsdWindowOn, ch);
    EndOsdWindowChange();
}

void osd_write_inh_ct(int mode, int value) {
    // Clears bits 0x27 of OSDCT and sets 0x20 for mode 1, so 0xFF becomes 0xF8 for mode 1 and 0xD8
    // otherwise.
    OSDCT = (OSDCT & 0xD8) + (mode == 1 ? kHistogramBit : 0);
    write_ZORV(kOsdControl, OSDCT, 0);
    write_ZORV(kOsdEnable, value & 0xFF, 0);
}

void reset_pm_HIST_Buf() {
    // A stored 255 makes the next draw erase each bar up to column 255 past its new length;
    // Histogram_Reset's 0 makes it erase nothing.
    for (int* lengths : kBarLengths) lengths[0] = lengths[1] = 255;
}

void Histogram_Reset() {
    for (int* lengths : kBarLengths) lengths[0] = lengths[1] = 0;
}

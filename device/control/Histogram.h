#pragma once
// The brightness histogram on the on-screen display: eight horizontal bars,
// one per brightness bin the chip counts for a channel, redrawn by the main
// loop while the channel's PM_DIS_HISTOGRAM is set; and the OSD palette and
// window functions it uses.

#include <array>

// Length of each bin's bar as last drawn, per channel (255 after a reset).
extern int pm_HIST0_Buf[2];
extern int pm_HIST1_Buf[2];
extern int pm_HIST2_Buf[2];
extern int pm_HIST3_Buf[2];
extern int pm_HIST4_Buf[2];
extern int pm_HIST5_Buf[2];
extern int pm_HIST6_Buf[2];
extern int pm_HIST7_Buf[2];

// 256 colours of red, green, blue.
extern const std::array<unsigned char, 768> Osd_Palette;

// Palette colours the histogram paints with.
inline constexpr int kHistogramEvenColour = 252;  // blue
inline constexpr int kHistogramOddColour = 249;   // red
inline constexpr int kHistogramEmptyColour = 239;  // shown as transparent
inline constexpr int kHistogramBarHeight = 40;
inline constexpr int kHistogramEndMark = 256;

// Draws the eight bars of a channel.
void osd_func249d(int channel);
// Opens the histogram's OSD window of a channel and draws it once.
void osd_func249(int channel);
// Loads the OSD palette into both outputs.
void osd_write_plt();
// Opens the OSD window of channel `ch` at (x, y) of output 1's active area;
// with `flag` the colours c1, c2, c3 are shown, else 238 each.
void osd_on(int x, int width, int y, int height, int flag, int c1, int c2, int c3, int spare, int ch);
// Closes the OSD window of a channel.
void osd_off(int ch);
// Sets the histogram bit of the OSD control (mode 1 sets it) and the OSD
// enable byte.
void osd_write_inh_ct(int mode, int value);
// Forgets the drawn bar lengths.
void reset_pm_HIST_Buf();

// The count scale code (0 to 10) of an output window's area in pixels.
int Histogram_Scale_Code(unsigned area);

// Back to the start state.
void Histogram_Reset();

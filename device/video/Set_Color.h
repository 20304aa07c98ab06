#pragma once
// Colour processing of a channel: background, gains, brightness, the
// colour-space matrix with colour temperature and hue, colour inversion, the
// gamma tables and curve, the sharpness filters and the colour-region warp
// table. The chip-programming functions do nothing for a channel other than
// 0 or 1; the computations beside them are plain functions.

// Background, gains, brightness, format bits, matrix and gamma curve.
void set_color(int ch);
// The colour-space matrix and colour-temperature gains for W (1: wide or
// format 0 input), b (always 0 from set_color), the colour temperature and
// the hue in degrees.
void set_color_matrix(int ch, int W, int b, int ctemp, int hue);
// 0x80 of the channel's output control follows PM_COLOR_INVERT.
void set_ColorInvert(int ch);
// Gamma tables 1 and 2 of the channel's register set, seven curves each.
void set_gamma1_tbl7(int ch);
void set_gamma2_tbl7(int ch);
// Horizontal and vertical sharpness filters from PM_HSHARP and PM_VSHARP
// with the scaler's compensation; the stored settings stay as they are.
void set_sharpness(int ch);
// Recomputes rows of the colour-region table from the three levels: type 0
// blue, 1 green, 2 skin (one row per call, PM_CNT_CLRM carrying the rest and
// Colour_Region_Change_Type the type), 3 the whole table at once.
void set_clrm(int ch, int blue, int green, int skin, int type);
// Rows (and columns) of the colour-region table.
inline constexpr int kColourRegionTableSide = 64;

// ---- computations
// A gain setting in percent as the chip's 11-bit gain (512 is unity).
int color_gain(int percent);
// A brightness setting as the chip's 12-bit two's-complement offset.
int color_brightness(int value);

struct ColorMatrix {
    int coefficients[6];  // 0x055802 to 0x056202, 16-bit words
    int gains[3];  // 0x056402, 0x056602, 0x056802
};
// The matrix for key ctemp + 4 b + 8 W at a hue in degrees.
ColorMatrix color_matrix(int key, int hue);

// Point x (0 to 4095) of gamma curve c (0 to 6, exponent 1.0 to 1.6).
int gamma_point(int curve, int x);

struct SharpnessFilter {
    int mode;  // 0 off, 1 softening, 2 sharpening
    int coefficients[5];
    int index;
};
// The filter for a compensated sharpness value h and the axis's scaling
// ratio (output size over input size).
SharpnessFilter sharpness_filter(int h, double ratio);

struct ClrmPoint {
    double x;
    double y;
};
// Moves the colour at (x, y) of the 1024 x 1024 plane towards a region's
// centre (cx, cy): fully at a quarter of the size R from the centre, not at
// all from half of it on, and only within the angles around the reference
// point's direction that k1 and k2 allow. G is the strength; a region of
// size or strength 0 moves nothing. The result lies within 0 to 1023.
ClrmPoint calc_clrm(double x, double y, double cx, double cy, double px, double py, double k1, double k2, double R,
                    double G);

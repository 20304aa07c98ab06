/*
 * Turns a channel's colour settings from the PM_ tables into register writes through write_ZORV.
 * set_color is the main path: it writes background, gains, brightness and contrast, then the
 * format bits, waiting on the receiver through colourFormatLowBit for some signal rows. It then
 * builds a matrix key, calls set_color_matrix, and calls setGammaCurve, which only selects one of
 * the seven curves the two gamma loaders write from gamma_point. set_sharpness picks filter sets
 * from the scaling ratios. set_clrm warps the colour-region table through calc_clrm, one row per
 * call for the partial windows, keeping its progress in PM_CNT_CLRM between calls.
 */
#include "device/video/Set_Color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "device/video/Chip_Wait.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

// The angle constant the hue and colour-region values are worked out with;
// full-precision pi would move some of them by one.
constexpr double kPi = 3.14159;

// The receiver settles on its colour format within a few frames; a receiver
// that never gets there leaves the general rule's low bit in force.
constexpr int kReceiverWaitMs = 500;
// The status value the measurement-state register is waited for, under mask 0xFF.
constexpr int kReceiverReady = 2;

// Signal-mode rows whose colour-format low bit is taken from the measured active start when the
// input format is 1.
bool receiverRow(int row) { return row == 36 || row == 37 || row == 71 || row == 72; }

// Low bit of the colour-format byte.
int colourFormatLowBit(int ch) {
    const int sel = ch == 0 ? PM_SEL_INPUT_MAIN : PM_SEL_INPUT_SUB;
    // General rule: an input selection of 2 or more, or input format 1, gives 1; otherwise 0.
    const int general = sel >= 2 || PM_IFORMAT[ch] == 1 ? 1 : 0;
    if (PM_IFORMAT[ch] != 1 || !receiverRow(PM_SIGMODE[ch])) return general;
    // A zero from the wait means the receiver did not reach the ready state in time.
    if (wait_chip_status(kMeasurementState[ch], 0, 0xFF, kReceiverReady, kReceiverWaitMs) == 0) return general;
    // An even measured active start gives 1 and an odd one gives 0, so a start of 44 yields 1.
    return (read_ZORV(kMeasuredActiveStart[ch][0], 0) & 1) == 0 ? 1 : 0;
}

// Channel 0 takes the curve in gamma 1 with gamma 2 set to 0x40, no curve. Channel 1 takes it in
// gamma 2, through the channel-1 register set in display modes 4 and 5. PM_GAMMA 3 gives v = 2,
// the third curve.
void setGammaCurve(int ch) {
    // PM_GAMMA 1 to 7 picks curve 0 to 6, 0 no curve; nothing beyond the
    // seven curves loaded is ever selected.
    const int gamma = std::clamp(PM_GAMMA[ch], 0, 7);
    const int v = gamma == 0 ? 0x40 : gamma - 1;
    if (ch == 0) {
        write_ZORV(kGamma1Curve[0], v, 0);
        write_ZORV(kGamma2Curve[0], 0x40, 0);
    } else if (PM_DISPLAY_MODE == 4 || PM_DISPLAY_MODE == 5) {
        write_ZORV(kGamma1CurveOfChannel1Set, 0x40, 0);
        write_ZORV(kGamma2CurveOfChannel1Set, v, 0);
    } else {
        write_ZORV(kGamma1Curve[1], 0x40, 0);
        write_ZORV(kGamma2Curve[1], v, 0);
    }
}

// q(x): a coefficient in units of 1/8192, as a 16-bit word.
int fixedPoint(double x) { return static_cast<int>(x * 8192.0 + 0.5) & 0xFFFF; }

// Four constants that color_matrix combines with the hue's cosine and sine, plus three gains
// passed through unchanged.
struct ColourSpace {
    double s, v, w, u;
    int gains[3];
};

// Keys come from ctemp + 4 b + 8 W. Keys 0 and 5 share constants, as do 8 and 13. Any other key,
// including -1, gets key 12's constants with all three gains at 8192.
ColourSpace colourSpace(int key) {
    switch (key) {
        case 0:
        case 5: return {-0.3441, -0.7141, 1.772, 1.402, {8192, 8192, 8192}};
        case 1: return {-0.3479, -0.7221, 2.3811, 1.1857, {6928, 11008, 8284}};
        case 2: return {-0.3002, -0.6231, 0.5476, 2.332, {13626, 2531, 7148}};
        case 4: return {-0.3403, -0.7062, 1.3187, 1.6578, {9686, 6096, 8101}};
        case 8:
        case 13: return {-0.1873, -0.4681, 1.8556, 1.5748, {8192, 8192, 8192}};
        case 9: return {-0.1894, -0.4733, 2.4934, 1.3318, {6928, 11008, 8284}};
        case 10: return {-0.1634, -0.4084, 0.5735, 2.6194, {13626, 2531, 7148}};
        case 12: return {-0.1852, -0.4629, 1.3809, 1.8621, {9686, 6096, 8101}};
        default: return {-0.1852, -0.4629, 1.3809, 1.8621, {8192, 8192, 8192}};
    }
}

// ---- gamma tables
constexpr int kCurves = 7;

// The control word is set and the address is given two zero writes. writeData then streams the
// whole table in order from address 0, because the address is set only once. The closing control
// word follows last.
template <typename Write>
void loadGammaTable(int ch, int control, int address, Write writeData) {
    write_ZORV(control, 0x3C00, ch);
    write_ZORV(address, 0, ch);
    write_ZORV(address, 0, ch);
    writeData();
    write_ZORV(control, 0x0301, ch);
}

// ---- sharpness
constexpr int kSoftening[11][5] = {
    {24, 3, 5, 6, 6}, {28, 3, 5, 5, 5}, {32, 4, 4, 4, 4}, {36, 4, 4, 4, 2}, {40, 4, 4, 4, 0}, {44, 4, 4, 2, 0},
    {48, 4, 4, 0, 0}, {52, 4, 2, 0, 0}, {56, 4, 0, 0, 0}, {60, 2, 0, 0, 0}, {0, 0, 0, 0, 0},
};

// The scaling ratio of one axis in single precision; an empty input counts
// as no scaling up (the last set).
double axisRatio(float outputSize, float inputSize) {
    if (inputSize == 0) return 0.0;
    // The division is done in float and only then widened. For example, 1920 over 768 is exactly
    // 2.5, which is not above 2.5, so the sharpening set chosen is 1.
    return static_cast<double>(outputSize / inputSize);
}

// The mode goes first, then the five coefficients, with the index written last.
void writeSharpness(const SharpnessFilter& f, int modeRegister, const int (&coefficients)[5], int indexRegister,
                    int ch) {
    write_ZORV(modeRegister, f.mode, ch);
    for (int i = 0; i < 5; ++i) write_ZORV(coefficients[i], f.coefficients[i], ch);
    write_ZORV(indexRegister, f.index, ch);
}

// ---- colour regions
constexpr int kPlaneStep = 16;

// calc_clrm's parameters in call order. A value-initialised Region has R = 0, and calc_clrm treats
// that as no movement.
struct Region {
    double cx, cy, px, py, k1, k2, R, G;
};

// Level 0 leaves every value 0: a region that moves nothing.
Region skinRegion(int level) {
    if (level == 0) return {};
    // The strength rises 10 per level, so level 1 gives G = 46 and level 3 gives 66.
    return {456, 688, 456, 0, 1, 1, 348, 10.0 * level + 36};
}
Region blueRegion(int level) {
    if (level == 0) return {};
    // The strength rises 20 per level from 84 at level 1.
    return {772, 352, 0, 352, 9, 2, 648, 20.0 * level + 64};
}
Region greenRegion(int level) {
    if (level == 0) return {};
    return {328, 300, 1020, 1020, 4, 4, 516, 20.0 * level + 64};
}

// Passes the point and all eight region values straight to calc_clrm.
ClrmPoint moveBy(const Region& r, ClrmPoint p) {
    return calc_clrm(p.x, p.y, r.cx, r.cy, r.px, r.py, r.k1, r.k2, r.R, r.G);
}

// Inclusive bounds, counted in table cells.
struct Window {
    int firstRow, lastRow, firstColumn, lastColumn;
};

// Types 0 to 2 cover only part of the table; any other type covers the whole 64 x 64.
Window regionWindow(int type) {
    switch (type) {
        case 0: return {18, 42, 29, 48};
        case 1: return {19, 34, 21, 36};
        case 2: return {33, 53, 18, 39};
        default: return {0, 63, 0, 63};
    }
}

// Angle of a direction from +y towards +x, 0 to 2 x kPi.
double angleOf(double ux, double uy) {
    // acos gives 0 to pi, and a negative x mirrors it into the second half-turn. (0, 1) gives 0,
    // (1, 0) gives pi/2, and (-1, 0) gives 2 x kPi minus pi/2. uy is clamped because a normalised
    // component can round past 1, which would make acos NaN.
    const double a = std::acos(std::clamp(uy, -1.0, 1.0));
    return ux >= 0 ? a : 2 * kPi - a;
}

// (A - P) wrapped into 0 up to 2 x kPi.
double wrapped(double difference) {
    const double turn = 2 * kPi;
    // fmod keeps the sign of the difference, so a negative result is lifted by one turn: -1
    // becomes 5.28318.
    double d = std::fmod(difference, turn);
    if (d < 0) d += turn;
    return d;
}

// Clamps each coordinate separately onto the 1024 x 1024 plane.
ClrmPoint onPlane(double x, double y) { return {std::clamp(x, 0.0, 1023.0), std::clamp(y, 0.0, 1023.0)}; }

// The start cell row x 64 + firstColumn is written as its low byte, then its high byte, once per
// row. Each column then follows as a four-byte group for the point (16 x column, 16 x row), moved
// through all three regions in order. x = 1000 and y = 700 give the bytes 0xE8, 0xF3, 0x0A, 0: x's
// low byte, then y's low six bits above x's bits 8 and 9, then y's bits 6 to 9.
void writeRegionRow(int ch, int row, const Window& window, const Region (&regions)[3]) {
    const int address = row * kColourRegionTableSide + window.firstColumn;
    write_ZORV(kColorRegionAddress, address & 0xFF, ch);
    write_ZORV(kColorRegionAddress, (address >> 8) & 0xFF, ch);
    for (int column = window.firstColumn; column <= window.lastColumn; ++column) {
        ClrmPoint p{static_cast<double>(kPlaneStep * column), static_cast<double>(kPlaneStep * row)};
        for (const Region& region : regions) p = moveBy(region, p);
        // Truncation is exact here, since onPlane has already kept both values within 0 to 1023,
        // which is ten bits.
        const int x = static_cast<int>(p.x);
        const int y = static_cast<int>(p.y);
        write_ZORV(kColorRegionData, x & 0xFF, ch);
        write_ZORV(kColorRegionData, ((y << 2) & 0xFC) | ((x >> 8) & 3), ch);
        write_ZORV(kColorRegionData, (y >> 6) & 0x0F, ch);
        write_ZORV(kColorRegionData, 0, ch);
    }
}

}  // namespace

int color_gain(int percent) {
    // 100 percent gives 512 and 150 gives 768. The result is truncated, so 33 gives 168. Negatives
    // become 0, and anything from about 399.8 percent up saturates at 2047.
    const double gain = percent / 100.0 * 512.0;
    return static_cast<int>(std::clamp(gain, 0.0, 2047.0));
}

// Clamping to the signed 12-bit range and then masking gives two's complement: -1 becomes 0xFFF
// and -2048 becomes 0x800.
int color_brightness(int value) { return std::clamp(value, -2048, 2047) & 0xFFF; }

// Rotates the constants by the hue angle. At hue 0 the sine terms vanish, so the coefficients are
// u, w, v, s, 0, 0. For key 0 that is 11485, 14516, -5849 and -2818, with the negatives masked to
// 59687 and 62718.
ColorMatrix color_matrix(int key, int hue) {
    const ColourSpace c = colourSpace(key);
    const double t = hue * kPi / 180.0;
    const double cosT = std::cos(t);
    const double sinT = std::sin(t);
    ColorMatrix m{};
    m.coefficients[0] = fixedPoint(c.u * cosT);
    m.coefficients[1] = fixedPoint(c.w * cosT);
    m.coefficients[2] = fixedPoint(c.s * sinT + c.v * cosT);
    m.coefficients[3] = fixedPoint(c.s * cosT - c.v * sinT);
    m.coefficients[4] = fixedPoint(-c.u * sinT);
    m.coefficients[5] = fixedPoint(c.w * sinT);
    for (int i = 0; i < 3; ++i) m.gains[i] = c.gains[i];
    return m;
}

int gamma_point(int curve, int x) {
    // The exponent is 1.0 plus 0.1 per curve. Scaling by 4095 / 4095^g keeps 0 and 4095 fixed.
    // Curve 0 is the identity, and curve 6 maps 2048 to about 1351.
    const double g = (10 + std::clamp(curve, 0, kCurves - 1)) * 0.1;
    return static_cast<int>(4095.0 / std::pow(4095.0, g) * std::pow(static_cast<double>(std::clamp(x, 0, 4095)), g));
}

// h = 0 turns the filter off with the all-zero row. A negative h softens with row h + 10, so -3
// picks {52, 4, 2, 0, 0}. A positive h sharpens with a coefficient set chosen by the ratio and
// uses h itself as the index.
SharpnessFilter sharpness_filter(int h, double ratio) {
    SharpnessFilter f{};
    f.mode = h == 0 ? 0 : (h < 0 ? 1 : 2);
    if (h <= 0) {
        // Below the strongest softening there is no row: it stays the
        // strongest.
        const int* row = kSoftening[std::max(h, -10) + 10];
        std::copy(row, row + 5, f.coefficients);
        f.index = 0;
        return f;
    }
    constexpr int kSets[4][5] = {{64, 0x1F, 0xE5, 0xE1, 0xFB},
                                 {64, 0x16, 0xE0, 0xF7, 0xF3},
                                 {64, 10, 0xE0, 10, 0xEC},
                                 {64, 0x38, 0x38, 0x38, 0x38}};
    // Ratios above 2.5, above 2.0 and above 1.25 pick sets 0, 1 and 2. Anything else, including
    // the 0 from an empty input, picks set 3; for example 1920 / 1280 = 1.5 picks set 2.
    const int set = ratio > 2.5 ? 0 : ratio > 2.0 ? 1 : ratio > 1.25 ? 2 : 3;
    std::copy(kSets[set], kSets[set] + 5, f.coefficients);
    f.index = h;
    return f;
}

// The weight w is 0 at the centre, rises quadratically to G at R/4, and falls back to 0 at R/2.
// The factor f tapers with the angle between the point's direction P and the reference direction
// A. The point then moves w x f towards the centre. For skin level 1, (456, 601) lies exactly R/4
// = 87 below the centre (456, 688) in the reference direction, so w = 46 and f = 1, and it moves
// to (456, 647).
ClrmPoint calc_clrm(double x, double y, double cx, double cy, double px, double py, double k1, double k2, double R,
                    double G) {
    // The negated comparisons also catch NaN sizes and exponents, which return the point unmoved
    // but clamped.
    if (!(R > 0) || G == 0 || !(k1 > 0) || !(k2 > 0)) return onPlane(x, y);
    const double dx = x - cx;
    const double dy = y - cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double quarter = R / 4;
    double w = 0;
    if (d <= quarter) {
        w = G * (d / quarter) * (d / quarter);
    } else if (d <= R / 2) {
        w = G * ((d - R / 2) / quarter) * ((d - R / 2) / quarter);
    }
    // At the centre itself there is no direction; w is 0 there anyway.
    const double ux = d > 0 ? dx / d : 0;
    const double uy = d > 0 ? dy / d : 0;
    const double P = angleOf(ux, uy);
    const double rx = px - cx;
    const double ry = py - cy;
    const double rd = std::sqrt(rx * rx + ry * ry);
    // A reference point on the centre falls back to angleOf(0, 0), which is the +x direction,
    // pi/2.
    const double A = rd > 0 ? angleOf(rx / rd, ry / rd) : angleOf(0, 0);

    double f = 0;
    // The k1 taper covers directions where A lies ahead of P, and the k2 taper covers the other
    // side. Beyond both, f stays 0.
    if (wrapped(A - P) <= kPi / k1) {
        f = (std::cos((A - P) * k1) + 1) * 0.5;
    } else if (wrapped(P - A) <= kPi / k2) {
        f = (std::cos((A - P) * k2) + 1) * 0.5;
    }
    const double X = x - w * f * ux;
    const double Y = y - w * f * uy;
    // Non-finite results, such as from infinite inputs, fall back to the original point.
    if (!std::isfinite(X) || !std::isfinite(Y)) return onPlane(x, y);
    return onPlane(X, Y);
}

void set_color(int ch) {
    if (!isChannel(ch)) return;
    // The background is 0xFF when PM_NOSIG_BK is 1. The control becomes 0x81 only when no-signal
    // black is on and no signal mode is set (-1).
    write_ZORV(kBackgroundColor, PM_NOSIG_BK[ch] == 1 ? 0xFF : 0, ch);
    write_ZORV(kBackgroundControl, PM_NO_SIGNAL_BLACK[ch] != 0 && PM_SIGMODE[ch] == -1 ? 0x81 : 0x80, ch);
    write_ZORV(kColorGainY, color_gain(PM_COLOR_Y[ch]), ch);
    write_ZORV(kColorGainU, color_gain(PM_COLOR_U[ch]), ch);
    write_ZORV(kColorGainV, color_gain(PM_COLOR_V[ch]), ch);
    write_ZORV(kBrightness[0], color_brightness(PM_BRIGHT_R[ch]), ch);
    write_ZORV(kBrightness[1], color_brightness(PM_BRIGHT_G[ch]), ch);
    write_ZORV(kBrightness[2], color_brightness(PM_BRIGHT_B[ch]), ch);
    write_ZORV(kContrast[0], color_gain(PM_CONTRAST_R[ch]), ch);
    write_ZORV(kContrast[1], color_gain(PM_CONTRAST_G[ch]), ch);
    write_ZORV(kContrast[2], color_gain(PM_CONTRAST_B[ch]), ch);
    write_ZORV(kColorClear, 0, ch);
    const int format = PM_IFORMAT[ch];
    // Input formats 0 and 1 pass through; every other format is written as 2.
    write_ZORV(kInputFormat, format == 0 || format == 1 ? format : 2, ch);
    write_ZORV(kColorFormat, (format == 0 ? 0xA0 : 0x20) | colourFormatLowBit(ch), ch);
    // W adds 8 to the matrix key for format-0 input or for an active width over 1024. Format 1 at
    // 1920 wide with ctemp 2 gives key 10.
    const int W = format == 0 || PI_ACT_HW[ch] > 1024 ? 1 : 0;
    set_color_matrix(ch, W, 0, PM_CTEMP[ch], PM_HUE[ch]);
    setGammaCurve(ch);
}

void set_color_matrix(int ch, int W, int b, int ctemp, int hue) {
    if (!isChannel(ch)) return;
    // The key is summed in long long so that no ctemp value overflows it. Keys outside 0 to 16
    // become -1 and get the default constants.
    const long long key = static_cast<long long>(ctemp) + 4LL * b + 8LL * W;
    const ColorMatrix m = color_matrix(key >= 0 && key <= 16 ? static_cast<int>(key) : -1, hue);
    for (int i = 0; i < 6; ++i) write_ZORV(kColorMatrix[i], m.coefficients[i], ch);
    for (int i = 0; i < 3; ++i) write_ZORV(kColorMatrixGain[i], m.gains[i], ch);
}

void set_ColorInvert(int ch) {
    if (!isChannel(ch)) return;
    // Read-modify-write that changes only bit 0x80.
    const int value = read_ZORV(kColorInvert, ch);
    write_ZORV(kColorInvert, PM_COLOR_INVERT[ch] != 0 ? (value | 0x80) : (value & ~0x80), ch);
}

void set_gamma1_tbl7(int ch) {
    if (!isChannel(ch)) return;
    // Each of the seven curves gets 128 points, one every 32 inputs, as the low then high byte of
    // the 12-bit value. Seven closing entries of 0x0FFF follow.
    loadGammaTable(ch, kGamma1Control, kGamma1Address, [ch] {
        for (int c = 0; c < kCurves; ++c) {
            for (int x = 0; x < 4096; x += 32) {
                const int v = gamma_point(c, x);
                write_ZORV(kGamma1Data, v & 0xFF, ch);
                write_ZORV(kGamma1Data, (v >> 8) & 0xFF, ch);
            }
        }
        for (int c = 0; c < kCurves; ++c) {
            write_ZORV(kGamma1Data, 0xFF, ch);
            write_ZORV(kGamma1Data, 0x0F, ch);
        }
    });
    // Both curve selectors are reset to 0x40, no curve, after the load.
    write_ZORV(kGamma1Curve[0], 0x40, ch);
    write_ZORV(kGamma1Curve[1], 0x40, ch);
}

void set_gamma2_tbl7(int ch) {
    if (!isChannel(ch)) return;
    // Each curve gets 32 points, one every 128 inputs, each written as v shifted left by two in
    // low-then-high byte order; 4095 becomes 0xFC, 0x3F. The curve is then padded with 32 entries
    // of 0x3FFF and 64 zero entries, making 128 per curve, and seven closing entries of 0x7FFF
    // follow.
    loadGammaTable(ch, kGamma2Control, kGamma2Address, [ch] {
        auto pair = [ch](int low, int high) {
            write_ZORV(kGamma2Data, low, ch);
            write_ZORV(kGamma2Data, high, ch);
        };
        for (int c = 0; c < kCurves; ++c) {
            for (int x = 0; x < 4096; x += 128) {
                const int v = gamma_point(c, x);
                pair((v << 2) & 0xFC, (v >> 6) & 0xFF);
            }
            for (int i = 0; i < 32; ++i) pair(0xFF, 0x3F);
            for (int i = 0; i < 64; ++i) pair(0, 0);
        }
        for (int c = 0; c < kCurves; ++c) pair(0xFF, 0x7F);
    });
    write_ZORV(kGamma2Curve[0], 64, ch);
    write_ZORV(kGamma2Curve[1], 64, ch);
}

void set_sharpness(int ch) {
    if (!isChannel(ch)) return;
    int h = PM_HSHARP[ch];
    // Compensation is added only to zero or sharpening values; softening values stay as set.
    if (h >= 0) h += Sharpness_H_Compensate[ch];
    int v = PM_VSHARP[ch];
    if (v >= 0) v += Sharpness_V_Compensate[ch];
    const double hRatio = axisRatio(static_cast<float>(PM_OWIN_HW[ch]), static_cast<float>(PM_IWIN_HW[ch]));
    // The input height is multiplied by PI_SCAN_MODE + 1. With scan mode 1, 240 input lines shown
    // on 1080 give 1080 / 480 = 2.25, which picks set 1.
    const double vRatio = axisRatio(static_cast<float>(PM_OWIN_VW[ch]),
                                    static_cast<float>(PM_IWIN_VW[ch]) * static_cast<float>(PI_SCAN_MODE[ch] + 1));
    writeSharpness(sharpness_filter(h, hRatio), kSharpnessHMode, kSharpnessHCoefficient, kSharpnessHIndex, ch);
    writeSharpness(sharpness_filter(v, vRatio), kSharpnessVMode, kSharpnessVCoefficient, kSharpnessVIndex, ch);
}

void set_clrm(int ch, int blue, int green, int skin, int type) {
    if (!isChannel(ch)) return;
    const bool any = blue != 0 || green != 0 || skin != 0;
    // The value 2 is written only when all three levels are 0.
    if (!any) write_ZORV(kColorRegionControl, 2, ch);
    // Skin first, then blue, then green: each moves what the one before left.
    const Region regions[3] = {skinRegion(skin), blueRegion(blue), greenRegion(green)};
    const Window window = regionWindow(type);
    write_ZORV(kColorRegionControl, any ? 7 : 6, ch);

    int& count = PM_CNT_CLRM[ch];
    // A count of 0 starts a new pass at the window's first row. For type 0, rows 18 to 42 give 25,
    // so successive calls write rows 18, 19 and so on. After 25 calls the count is back at 0 and
    // the next call starts over.
    if (count == 0) count = window.lastRow + 1 - window.firstRow;
    Colour_Region_Change_Type[ch] = type;
    for (;;) {
        // A count left by a change of another window can point outside this
        // one; the table has 64 rows whatever the count says.
        const int row = std::clamp(window.lastRow + 1 - count, 0, kColourRegionTableSide - 1);
        writeRegionRow(ch, row, window, regions);
        --count;
        // Types 0 to 2 write one row per call. Type 3 keeps going until the last row or the end of
        // the count, so a fresh count of 64 writes all rows in one call.
        if (type != 3 || row >= window.lastRow || count <= 0) break;
    }
    write_ZORV(kColorRegionControl, 7, ch);
}

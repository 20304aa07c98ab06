/*
 * Checks the colour path in two layers. The pure computations (gains, brightness words, colour
 * matrices, gamma points, sharpness filters and the colour-region warp calc_clrm) are compared
 * with tabled numbers and need no board. The ColourTest fixture then runs on the input-detection
 * board: it sets the parameters of each case, calls set_color, set_ColorInvert, the gamma table
 * loaders, set_sharpness or set_clrm, and reads back the chip writes the simulator logged. The log
 * is cleared before each call so that only that call's writes are seen. Channel-1 registers are
 * found 11 banks (0x0B0000) above channel 0's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "InputDetectionFixture.h"
#include "device/video/Set_Color.h"

namespace {

using Values = std::vector<std::uint32_t>;

// ---------------------------------------------------------------- computations

TEST(ColourComputations, GainsScaleFromPercentAndSaturate) {
    // Gain scales the percent so that 100 gives 512, rounded down: 57 * 512 / 100 = 291.84 gives
    // 291, and 399 gives 2042. Results saturate to 0..2047, so 400 and 65535 both give 2047 and
    // any negative percent gives 0.
    const struct {
        int percent;
        int gain;
    } cases[] = {{100, 512}, {150, 768}, {400, 2047}, {57, 291}, {0, 0}, {-20, 0}, {65535, 2047}, {399, 2042}};
    for (const auto& c : cases) EXPECT_EQ(color_gain(c.percent), c.gain) << c.percent;
}

// Values are clamped to -2048..2047 before the low 12 bits are taken: -1 becomes 0xFFF, 2048
// saturates to 0x7FF and -32768 to 0x800.
TEST(ColourComputations, BrightnessIsTwelveBitTwosComplementAndSaturates) {
    const struct {
        int value;
        int word;
    } cases[] = {{0, 0}, {1, 1}, {-1, 0xFFF}, {2047, 0x7FF}, {-2048, 0x800}, {2048, 0x7FF}, {-32768, 0x800}};
    for (const auto& c : cases) EXPECT_EQ(color_brightness(c.value), c.word) << c.value;
}

// Keys 3 and 70000 give the same coefficients with unity gains 8192, so a key with no row falls
// back to one default. A hue of 10 or -90 fills the last two coefficients, which stay 0 at hue 0
// and at hue 180.
TEST(ColourComputations, MatrixForColourSpaceTemperatureAndHue) {
    const struct {
        const char* name;
        int key;
        int hue;
        ColorMatrix expected;
    } cases[] = {
        {"narrow unity, no hue", 0, 0, {{11485, 14516, 59687, 62718, 0, 0}, {8192, 8192, 8192}}},
        {"narrow unity, hue 10", 0, 10, {{11311, 14296, 59286, 63777, 63543, 2521}, {8192, 8192, 8192}}},
        {"narrow unity, hue -90", 5, -90, {{0, 0, 2819, 59687, 11485, 51021}, {8192, 8192, 8192}}},
        {"narrow unity, hue 180", 0, 180, {{54052, 51021, 5850, 2819, 0, 0}, {8192, 8192, 8192}}},
        {"wide, temperature 1", 9, 0, {{10910, 20426, 61660, 63985, 0, 0}, {6928, 11008, 8284}}},
        {"key without a row", 3, 0, {{15254, 11312, 61745, 64020, 0, 0}, {8192, 8192, 8192}}},
        {"far key", 70000, 0, {{15254, 11312, 61745, 64020, 0, 0}, {8192, 8192, 8192}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Coefficients and gains are compared one by one, so a failure names the index that
        // differs.
        const ColorMatrix m = color_matrix(c.key, c.hue);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(m.coefficients[i], c.expected.coefficients[i]) << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(m.gains[i], c.expected.gains[i]) << i;
    }
    // Gains of the remaining rows.
    EXPECT_EQ(color_matrix(2, 0).gains[1], 2531);
    EXPECT_EQ(color_matrix(12, 0).gains[0], 9686);
    EXPECT_EQ(color_matrix(13, 0).gains[2], 8192);
}

TEST(ColourComputations, GammaCurvePoints) {
    const struct {
        int curve;
        int x;
        int point;
    } cases[] = {
        {0, 0, 0}, {0, 2048, 2048}, {0, 4064, 4064}, {1, 2048, 1910},
        {3, 2048, 1663}, {6, 128, 16}, {6, 3968, 3893}, {6, 4064, 4045},
    };
    // The table samples x from 0 to 4064 in steps of 32, which is 128 points per curve, the count
    // the gamma table loaders stream.
    for (const auto& c : cases) EXPECT_EQ(gamma_point(c.curve, c.x), c.point) << c.curve << " " << c.x;
    // Curve 0 is the identity at every point it is sampled at.
    for (int x = 0; x < 4096; x += 32) ASSERT_EQ(gamma_point(0, x), x);
}

// A setting of 0 turns the filter off (mode 0). Negative settings soften (mode 1), saturate at -10
// and keep index 0. Positive settings sharpen (mode 2), with the setting as the index and a
// coefficient set chosen by the scaling ratio; the boundaries at 2.5, 2.0 and 1.25 are checked
// exactly, and 1.25 shares its set with scaling down.
TEST(ColourComputations, SharpnessFilterBySettingAndScaling) {
    const struct {
        const char* name;
        int h;
        double ratio;
        SharpnessFilter expected;
    } cases[] = {
        {"off", 0, 2.7, {0, {0, 0, 0, 0, 0}, 0}},
        {"softening 3", -3, 2.7, {1, {52, 4, 2, 0, 0}, 0}},
        {"strongest softening", -10, 1.0, {1, {24, 3, 5, 6, 6}, 0}},
        {"below the strongest", -11, 1.0, {1, {24, 3, 5, 6, 6}, 0}},
        {"far below", -32768, 1.0, {1, {24, 3, 5, 6, 6}, 0}},
        {"720 to 1920", 2, 1920.0 / 720.0, {2, {64, 0x1F, 0xE5, 0xE1, 0xFB}, 2}},
        {"exactly 2.5", 1, 2.5, {2, {64, 0x16, 0xE0, 0xF7, 0xF3}, 1}},
        {"exactly 2.0", 5, 2.0, {2, {64, 10, 0xE0, 10, 0xEC}, 5}},
        {"exactly 1.25", 3, 1.25, {2, {64, 0x38, 0x38, 0x38, 0x38}, 3}},
        {"scaling down", 7, 0.5, {2, {64, 0x38, 0x38, 0x38, 0x38}, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SharpnessFilter f = sharpness_filter(c.h, c.ratio);
        EXPECT_EQ(f.mode, c.expected.mode);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f.coefficients[i], c.expected.coefficients[i]) << i;
        EXPECT_EQ(f.index, c.expected.index);
    }
}

// The skin region at level 5: centre (456, 688), reference straight down
// the y axis, size 348, strength 86.
ClrmPoint Skin(double x, double y) { return calc_clrm(x, y, 456, 688, 456, 0, 1, 1, 348, 86); }

// In the first case 601 lies 87 below the centre 688, a quarter of the size 348, so it moves the
// full strength of 86 towards the centre and ends at 687. At half the size (174 away, y 514) the
// pull has fallen to nothing.
TEST(ColourRegionWarp, PullsTowardsTheCentreOnlyInsideTheRegion) {
    const struct {
        const char* name;
        ClrmPoint in;
        ClrmPoint out;
    } cases[] = {
        {"a quarter of the size out along the reference: moved by the strength", {456, 601}, {456, 687}},
        {"the centre itself", {456, 688}, {456, 688}},
        {"half the size out", {456, 514}, {456, 514}},
        {"beyond half the size", {700, 688}, {700, 688}},
        {"opposite the reference direction", {456, 775}, {456, 775}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClrmPoint p = Skin(c.in.x, c.in.y);
        // calc_clrm returns doubles, so points are compared within 1e-6.
        EXPECT_NEAR(p.x, c.out.x, 1e-6);
        EXPECT_NEAR(p.y, c.out.y, 1e-6);
    }
}

TEST(ColourRegionWarp, EmptyRegionsMoveNothingAndResultsStayOnThePlane) {
    // Level 0: every value of the region 0, the grid point (0, 0) on its
    // centre.
    const ClrmPoint origin = calc_clrm(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    const ClrmPoint far = calc_clrm(1008, 1008, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(far.x, 1008);
    EXPECT_EQ(far.y, 1008);

    // A pull far stronger than the distance to the edge stops at the edge.
    const ClrmPoint clamped = calc_clrm(110, 10, 10, 10, 110, 10, 1, 1, 400, 5000);
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.y, 10);
    const ClrmPoint pushed = calc_clrm(600, 500, 500, 500, 600, 500, 1, 1, 400, -5000);
    EXPECT_EQ(pushed.x, 1023);
}

TEST(ColourRegionWarp, AngularRangeWrapsAroundTheStartOfTheCircle) {
    // Reference a little past the +y direction, the point a little before
    // it: the lower side reaches across the wrap.
    const double d = 100;  // a quarter of the size: full weight
    const double ref = 0.1;
    const double at = -0.1;
    // The reference point lies one unit from the centre at angle ref, and the point lies 100 from
    // the centre at angle at.
    const ClrmPoint p =
        calc_clrm(500 + d * std::sin(at), 500 + d * std::cos(at), 500, 500, 500 + std::sin(ref), 500 + std::cos(ref),
                  1, 1, 4 * d, 50);
    const double moved = std::hypot(p.x - (500 + d * std::sin(at)), p.y - (500 + d * std::cos(at)));
    // The point is 0.2 radians from the reference, so the expected move is the strength scaled by
    // (cos 0.2 + 1) / 2, about 49.75.
    EXPECT_NEAR(moved, 50 * (std::cos(0.2) + 1) * 0.5, 1e-3);

    // Outside a narrow side (k1 = 9: 20 degrees) nothing moves.
    const ClrmPoint q =
        calc_clrm(500 + d * std::sin(-0.5), 500 + d * std::cos(-0.5), 500, 500, 500, 600, 9, 9, 4 * d, 50);
    EXPECT_NEAR(q.x, 500 + d * std::sin(-0.5), 1e-9);
}

// ---------------------------------------------------------------- chip programming

class ColourTest : public InputDetectionTest {
protected:
    // Returns the values written to exactly this address, in write order, with bank selects
    // skipped.
    Values Written(std::uint32_t address) const {
        Values values;
        for (const auto& w : sim_->ChipWrites()) {
            if (!w.IsBankSelect() && w.Address() == address) values.push_back(w.value);
        }
        return values;
    }

    std::uint32_t Last(std::uint32_t address) const {
        const Values values = Written(address);
        // 0xDEAD marks a register that was never written, so a missing write fails the comparison
        // instead of passing as 0.
        return values.empty() ? 0xDEADu : values.back();
    }

    // Counts register writes and leaves bank selects out; set_sharpness must make exactly 14,
    // seven for each direction.
    int Writes() const {
        int n = 0;
        for (const auto& w : sim_->ChipWrites()) n += w.IsBankSelect() ? 0 : 1;
        return n;
    }

    // Colour-region entries written, decoded back to plane points.
    struct Entry {
        int x, y;
    };
    // Each entry is four bytes written to the data register, low byte first. They form a 24-bit
    // word whose low 10 bits are x and whose upper bits are y, and the fourth byte must be 0.
    std::vector<Entry> RegionEntries(int ch) const {
        const auto bytes = Written(0x054D01 + (ch == 1 ? 11u << 16 : 0u));
        std::vector<Entry> entries;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            EXPECT_EQ(bytes[i + 3], 0u);
            const std::uint32_t word = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16;
            entries.push_back({static_cast<int>(word & 0x3FF), static_cast<int>(word >> 10)});
        }
        return entries;
    }
};

// The expected Y, U and V gains follow the color_gain rule (100, 150 and 400 give 512, 768 and
// 2047). Brightness -10 gives 0xFF6 and 3000 saturates to 0x7FF, and contrast 57 gives 291.
TEST_F(ColourTest, SetColorWritesBackgroundGainsBrightnessAndFormat) {
    PM_NOSIG_BK[0] = 1;
    PM_NO_SIGNAL_BLACK[0] = 1;
    PM_SIGMODE[0] = -1;
    PM_COLOR_Y[0] = 100;
    PM_COLOR_U[0] = 150;
    PM_COLOR_V[0] = 400;
    PM_BRIGHT_R[0] = -10;
    PM_BRIGHT_G[0] = 3000;
    PM_BRIGHT_B[0] = 0;
    PM_CONTRAST_R[0] = 57;
    PM_CONTRAST_G[0] = 100;
    PM_CONTRAST_B[0] = 0;
    PM_IFORMAT[0] = 0;
    PM_SEL_INPUT_MAIN = 2;
    set_color(0);
    const struct {
        std::uint32_t address;
        std::uint32_t value;
    } expected[] = {
        {0x054003, 0xFF}, {0x054301, 0x81}, {0x072402, 512},  {0x072202, 768}, {0x072602, 2047},
        {0x052202, 0xFF6}, {0x052402, 0x7FF}, {0x052602, 0},   {0x051C02, 291}, {0x051E02, 512},
        {0x052002, 0},    {0x097401, 0},    {0x070801, 0},    {0x072101, 0xA1},
    };
    for (const auto& e : expected) EXPECT_EQ(Written(e.address), Values{e.value}) << std::hex << e.address;

    const struct {
        int iformat;
        int port;
        std::uint32_t format;
        std::uint32_t colourFormat;
    } formats[] = {{1, 0, 1, 0x21}, {2, 0, 2, 0x20}, {2, 3, 2, 0x21}, {7, 1, 2, 0x20}, {0, 0, 0, 0xA0}};
    // Channel 1's format registers are 0x070801 and 0x072101 plus 0x0B0000. Format 7 is written as
    // 2. With format 2 the colour format is 0x21 on port 3 but 0x20 on port 0, and format 7 on
    // port 1 also gives 0x20.
    for (const auto& f : formats) {
        PM_IFORMAT[1] = f.iformat;
        PM_SEL_INPUT_SUB = f.port;
        sim_->ClearLogs();
        set_color(1);
        EXPECT_EQ(Written(0x120801), Values{f.format}) << f.iformat;
        EXPECT_EQ(Written(0x122101), Values{f.colourFormat}) << f.iformat << " " << f.port;
    }
}

// A width of 1920 takes the wide matrix row, while 1024 and 720 take the narrow one. Format 0 is
// treated as wide at any width. The key then also depends on the colour temperature, so
// temperature 1 gives the gain 6928 in both the wide and the 1024 case.
TEST_F(ColourTest, MatrixKeyFollowsFormatAndWidth) {
    const struct {
        const char* name;
        int iformat;
        int width;
        int ctemp;
        std::uint32_t s;  // 0x055E02 at hue 0: q(s)
        std::uint32_t gain;
    } cases[] = {
        {"1920 wide, temperature 1: key 9", 1, 1920, 1, 63985, 6928},
        {"720 wide YUV, temperature 3: key 3", 1, 720, 3, 64020, 8192},
        {"1024 wide counts as narrow", 1, 1024, 1, 62687, 6928},
        {"format 0 is always wide", 0, 720, 0, 64003, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_IFORMAT[0] = c.iformat;
        PI_ACT_HW[0] = c.width;
        PM_CTEMP[0] = c.ctemp;
        PM_HUE[0] = 0;
        sim_->ClearLogs();
        set_color(0);
        EXPECT_EQ(Written(0x055E02), Values{c.s});
        EXPECT_EQ(Written(0x056402), Values{c.gain});
    }
}

// For rows 36, 37, 71 and 72, set_color polls 0x1A2101 until it reads 2, about 1 ms apart, since
// the third read comes 2 ms in. It then takes bit 0 of 0x1A2402: a set bit gives colour format
// 0x20 and a clear bit gives 0x21. Row 37 never reads 2, so after about 500 ms it falls back to
// 0x21. Row 38 does not poll at all.
TEST_F(ColourTest, ReceiverFormatBitIsReadAfterABoundedWait) {
    const struct {
        const char* name;
        int row;
        Values state;  // reads of 0x1A2101
        std::uint32_t format;  // read of 0x1A2402
        std::uint32_t colourFormat;
        std::uint64_t waitedAtLeastUs;
    } cases[] = {
        {"ready at once, bit 0 set", 36, {2}, 0x01, 0x20, 0},
        {"ready on the third read, bit 0 clear", 72, {0, 1, 2}, 0x10, 0x21, 2000},
        {"row 71 reads the receiver too", 71, {2}, 0x01, 0x20, 0},
        {"never ready: the general rule", 37, {}, 0x01, 0x21, 500000},
        {"another row: no wait", 38, {}, 0x01, 0x21, 0},
    };
    // With the signal removed, the measurement no longer supplies receiver reads, so only the
    // scripted values decide when the receiver is ready.
    sim_->SetInput(0, "none");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_IFORMAT[0] = 1;
        PM_SEL_INPUT_MAIN = 0;
        PM_SIGMODE[0] = c.row;
        sim_->ScriptReads(0x1A2101, c.state);
        sim_->ScriptReads(0x1A2402, {c.format});
        sim_->ClearLogs();
        const std::uint64_t start = clock_.NowUs();
        set_color(0);
        const std::uint64_t waited = clock_.NowUs() - start;
        EXPECT_EQ(Written(0x072101), Values{c.colourFormat});
        EXPECT_GE(waited, c.waitedAtLeastUs);
        EXPECT_LT(waited, c.waitedAtLeastUs + 20000);
        // The scripts are emptied after each case so that leftover scripted reads cannot reach the
        // next case or a later test.
        sim_->ScriptReads(0x1A2101, {});
        sim_->ScriptReads(0x1A2402, {});
    }
}

// A gamma setting of 0 or below writes 0x40, meaning no curve. A setting of n picks curve n-1,
// capped at curve 6. Channel 0's choice goes to the first select register and channel 1's to the
// second, with 0x40 written to the other. In modes 4 and 5, channel 1 uses the 0x0E bank through
// channel-0 addresses.
TEST_F(ColourTest, GammaCurveChoiceGoesToTheChannelsSelectRegisters) {
    const struct {
        const char* name;
        int ch;
        int mode;
        int gamma;
        std::uint32_t table1, table2;  // registers, written on channel 0
        std::uint32_t curve;
    } cases[] = {
        {"channel 0, no curve", 0, 1, 0, 0x033D01, 0x034301, 0x40},
        {"channel 0, curve 1", 0, 1, 2, 0x033D01, 0x034301, 1},
        {"channel 0, beyond the seven curves", 0, 1, 9, 0x033D01, 0x034301, 6},
        {"channel 0, below 0", 0, 1, -1, 0x033D01, 0x034301, 0x40},
        {"channel 1 in a shared-output mode", 1, 3, 7, 0x033E01, 0x034401, 6},
        {"channel 1 in mode 4: channel 1's set through channel 0", 1, 4, 3, 0x0E3D01, 0x0E4301, 2},
        {"channel 1 in mode 5", 1, 5, 0, 0x0E3D01, 0x0E4301, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_DISPLAY_MODE = c.mode;
        PM_GAMMA[c.ch] = c.gamma;
        sim_->ClearLogs();
        set_color(c.ch);
        const bool firstCarriesTheCurve = c.ch == 0;
        EXPECT_EQ(Written(c.table1), Values{firstCarriesTheCurve ? c.curve : 0x40u});
        EXPECT_EQ(Written(c.table2), Values{firstCarriesTheCurve ? 0x40u : c.curve});
        // Channel 1's own gamma registers are reached through channel 0,
        // never as a channel-1 write that would land 11 banks further.
        EXPECT_TRUE(Written(0x193D01).empty());
        EXPECT_TRUE(Written(0x194301).empty());
    }
}

TEST_F(ColourTest, ColourInversionChangesOnlyItsBit) {
    // The preset 0x35 shows that only bit 0x80 changes: the register reads 0xB5 when inversion is
    // on and returns to 0x35 when it is off.
    sim_->SetRegister(0x0C2001, 0x35);
    PM_COLOR_INVERT[1] = 1;
    set_ColorInvert(1);
    EXPECT_EQ(sim_->Register(0x0C2001), 0xB5u);
    PM_COLOR_INVERT[1] = 0;
    set_ColorInvert(1);
    EXPECT_EQ(sim_->Register(0x0C2001), 0x35u);
}

// Table 1 holds 7 curves of 128 points, each point two bytes low byte first, followed by seven end
// points of 0x0FFF, and both select registers are left at 0x40. Table 2 packs each point as (value
// << 2) & 0xFC then value >> 6, 256 bytes per curve, and its last end pair is 0xFF, 0x7F.
TEST_F(ColourTest, GammaTablesStreamSevenCurvesAndTheirEnds) {
    set_gamma1_tbl7(0);
    EXPECT_EQ(Written(0x033B02), (Values{0x3C00, 0x0301}));
    EXPECT_EQ(Written(0x033F01), (Values{0, 0}));
    EXPECT_EQ(Written(0x033D01), Values{0x40});
    EXPECT_EQ(Written(0x033E01), Values{0x40});
    const Values one = Written(0x034001);
    ASSERT_EQ(one.size(), 7u * 128 * 2 + 14);
    auto point1 = [&](int curve, int i) { return one[(curve * 128 + i) * 2] | one[(curve * 128 + i) * 2 + 1] << 8; };
    EXPECT_EQ(point1(0, 0), 0u);
    EXPECT_EQ(point1(1, 64), 1910u);  // x = 2048
    EXPECT_EQ(point1(6, 127), 4045u);  // x = 4064
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(one[7 * 256 + 2 * i], 0xFFu);
        EXPECT_EQ(one[7 * 256 + 2 * i + 1], 0x0Fu);
    }

    sim_->ClearLogs();
    set_gamma2_tbl7(1);
    EXPECT_EQ(Written(0x0E4102), (Values{0x3C00, 0x0301}));
    EXPECT_EQ(Written(0x0E4301), Values{64});
    EXPECT_EQ(Written(0x0E4401), Values{64});
    const Values two = Written(0x0E4601);
    ASSERT_EQ(two.size(), 7u * 256 + 14);
    auto pair2 = [&](int curve, int i) { return Values{two[curve * 256 + 2 * i], two[curve * 256 + 2 * i + 1]}; };
    EXPECT_EQ(pair2(6, 1), (Values{16 << 2, 0}));  // curve 6 at x = 128 holds 16
    EXPECT_EQ(pair2(0, 31), (Values{(3968 << 2) & 0xFC, 3968 >> 6}));
    EXPECT_EQ(pair2(3, 32), (Values{0xFF, 0x3F}));
    EXPECT_EQ(pair2(3, 64), (Values{0, 0}));
    EXPECT_EQ(pair2(3, 127), (Values{0, 0}));
    EXPECT_EQ((Values{two[7 * 256 + 12], two[7 * 256 + 13]}), (Values{0xFF, 0x7F}));
}

// The horizontal index is the setting plus the compensation, 0 + 2 = 2 at the ratio 1920/720,
// while softening ignores the compensation. The parameter itself must come back unchanged.
// Interlaced input counts its lines twice, so 540 lines shown on 1080 is a ratio of 1.0. An empty
// input window gets the same coefficient set as the lowest ratios.
TEST_F(ColourTest, SharpnessUsesTheCompensationWithoutKeepingIt) {
    const struct {
        const char* name;
        int h, v;
        signed char hComp, vComp;
        int iw, ow, ivw, ovw, scan;
        Values horizontal;  // mode, five coefficients, index
        Values vertical;
    } cases[] = {
        {"720 to 1920 with compensation 2", 0, 0, 2, 0, 720, 1920, 480, 1080, 0,
         {2, 64, 0x1F, 0xE5, 0xE1, 0xFB, 2}, {0, 0, 0, 0, 0, 0, 0}},
        {"softening takes no compensation", -3, -1, 2, 4, 720, 1920, 240, 1080, 1,
         {1, 52, 4, 2, 0, 0, 0}, {1, 60, 2, 0, 0, 0, 0}},
        {"interlaced lines count twice", 0, 1, 0, 0, 1920, 1920, 540, 1080, 1,
         {0, 0, 0, 0, 0, 0, 0}, {2, 64, 0x38, 0x38, 0x38, 0x38, 1}},
        {"empty input window", 4, 4, 0, 0, 0, 1920, 0, 1080, 0,
         {2, 64, 0x38, 0x38, 0x38, 0x38, 4}, {2, 64, 0x38, 0x38, 0x38, 0x38, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_HSHARP[0] = c.h;
        PM_VSHARP[0] = c.v;
        Sharpness_H_Compensate[0] = c.hComp;
        Sharpness_V_Compensate[0] = c.vComp;
        PM_IWIN_HW[0] = c.iw;
        PM_OWIN_HW[0] = c.ow;
        PM_IWIN_VW[0] = c.ivw;
        PM_OWIN_VW[0] = c.ovw;
        PI_SCAN_MODE[0] = c.scan;
        sim_->ClearLogs();
        set_sharpness(0);
        Values h = {Last(0x041001), Last(0x041401), Last(0x041501), Last(0x041601),
                    Last(0x041701), Last(0x041801), Last(0x041101)};
        Values v = {Last(0x041901), Last(0x041D01), Last(0x041E01), Last(0x041F01),
                    Last(0x042001), Last(0x042101), Last(0x041A01)};
        EXPECT_EQ(h, c.horizontal);
        EXPECT_EQ(v, c.vertical);
        EXPECT_EQ(Writes(), 14);
        EXPECT_EQ(PM_HSHARP[0], c.h);
        EXPECT_EQ(PM_VSHARP[0], c.v);
    }
}

// With a last argument of 2, one row of the region table is computed per call. This first call
// writes the row address 33 * 64 + 18 as two bytes, writes 22 entries, and leaves PM_CNT_CLRM at
// 20.
TEST_F(ColourTest, ColourRegionChangeComputesOneRowPerCall) {
    PM_CNT_CLRM[0] = 0;
    set_clrm(0, 0, 0, 5, 2);
    EXPECT_EQ(Written(0x054C01), (Values{(33 * 64 + 18) & 0xFF, (33 * 64 + 18) >> 8}));
    EXPECT_EQ(RegionEntries(0).size(), 22u);
    EXPECT_EQ(PM_CNT_CLRM[0], 20);
    EXPECT_EQ(Written(0x054B01), (Values{7, 7}));

    // The main loop's calls go on one row at a time.
    sim_->ClearLogs();
    PM_CNT_CLRM[1] = 0;
    Values rows;
    // Over 26 calls the row address steps from 18 * 64 + 29 to 42 * 64 + 29, which is 25 rows. The
    // count is then spent, so the 26th call starts again at row 18.
    for (int i = 0; i < 26; ++i) {
        set_clrm(1, 3, 0, 0, 0);
        rows.push_back(Written(0x104C01).at(2 * i) + 256 * Written(0x104C01).at(2 * i + 1));
    }
    EXPECT_EQ(rows.front(), 18u * 64 + 29);
    EXPECT_EQ(rows[24], 42u * 64 + 29);
    EXPECT_EQ(rows[25], 18u * 64 + 29);  // the count ran out: a new change begins
    EXPECT_EQ(PM_CNT_CLRM[1], 24);
}

// With every level at 0, each of the 4096 entries equals its grid point (16 * column, 16 * row).
// Sixty-four two-byte row addresses are written, and the count ends at 0.
TEST_F(ColourTest, WholeTableWithEveryLevelZeroIsTheIdentity) {
    set_clrm(1, 0, 0, 0, 3);
    EXPECT_EQ(Written(0x104B01), (Values{2, 6, 7}));
    const auto entries = RegionEntries(1);
    ASSERT_EQ(entries.size(), 4096u);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(entries[i].x, 16 * (i % 64)) << i;
        ASSERT_EQ(entries[i].y, 16 * (i / 64)) << i;
    }
    EXPECT_EQ(Written(0x104C01).size(), 128u);
    EXPECT_EQ(PM_CNT_CLRM[1], 0);
}

TEST_F(ColourTest, WholeTableWithRegionsMovesOnlyPointsNearTheirCentres) {
    // Blue 3, green 2 and skin 5, as in the next test. The top rows (y < 32) with x above 880 lie
    // far from every centre.
    set_clrm(0, 3, 2, 5, 3);
    const auto entries = RegionEntries(0);
    ASSERT_EQ(entries.size(), 4096u);
    int moved = 0;
    for (int i = 0; i < 4096; ++i) {
        const int x = 16 * (i % 64);
        const int y = 16 * (i / 64);
        if (entries[i].x != x || entries[i].y != y) ++moved;
        // Far from all three centres nothing moves.
        if (y < 32 && x > 16 * 55) {
            EXPECT_TRUE(entries[i].x == x && entries[i].y == y) << i;
        }
    }
    EXPECT_GT(moved, 100);
    // A point just below the skin centre, near its reference direction,
    // is pulled up towards it.
    const auto& below = entries[37 * 64 + 28];  // (448, 592)
    EXPECT_GT(below.y, 592 + 50);
}

TEST_F(ColourTest, WholeTableMovesEachCellBySkinThenBlueThenGreen) {
    // Blue 3, green 2, skin 5. Each cell is where the three regions of their
    // own centres, references, factors, sizes and strengths move it, in this
    // order; the cells where two regions meet come out differently in any
    // other order.
    set_clrm(0, 3, 2, 5, 3);
    const auto entries = RegionEntries(0);
    ASSERT_EQ(entries.size(), 4096u);
    const struct {
        const char* regions;
        int row, column;
        int x, y;
    } cases[] = {
        {"blue", 18, 33, 531, 289},        {"blue", 18, 35, 562, 288},        {"green", 27, 23, 358, 402},
        {"skin", 36, 22, 354, 579},        {"skin", 39, 23, 399, 646},        {"blue then green", 25, 31, 493, 391},
        {"skin then blue", 36, 35, 557, 579},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regions);
        // Entries are stored row by row, 64 to a row, so cell (row, column) is entry row * 64 +
        // column.
        const auto& e = entries[static_cast<std::size_t>(c.row * 64 + c.column)];
        EXPECT_EQ(e.x, c.x) << c.row << "," << c.column;
        EXPECT_EQ(e.y, c.y) << c.row << "," << c.column;
    }
}

TEST_F(ColourTest, ChannelOutsideZeroAndOneChangesNothing) {
    for (int ch : {2, -1, 255}) {
        set_color(ch);
        set_color_matrix(ch, 1, 0, 0, 0);
        set_ColorInvert(ch);
        set_gamma1_tbl7(ch);
        set_gamma2_tbl7(ch);
        set_sharpness(ch);
        set_clrm(ch, 1, 1, 1, 3);
    }
    // ChipLog includes bank selects, so an empty log means that out-of-range channels reach the
    // chip in no way at all.
    EXPECT_TRUE(sim_->ChipLog().empty());
}

}  // namespace

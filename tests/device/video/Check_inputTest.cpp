// Identification of the simulated board's inputs against the shipped
// signal-mode table, the frequency measurement and the change test.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "InputDetectionFixture.h"
#include "device/video/Check_input.h"
#include "device/video/Get_Input.h"

namespace {

// Channel 0's horizontal count register. Some tests script it: the first read is the count, and
// the next five are frequency samples.
constexpr std::uint32_t kHCount0 = 0x1A0802;
// Channel 0's sync-control register, which identification writes.
constexpr std::uint32_t kSyncControl0 = 0x070901;
constexpr std::uint32_t kSyncControl1 = 0x120901;  // channel 1's copy of bank 7

using Identification = InputDetectionTest;

// Each format the simulated source sends must be identified as the row with the same name. The
// scan mode is then loaded from that row.
TEST_F(Identification, EveryFormatTheSourceSendsIsFoundAsItsOwnRow) {
    const char* names[] = {"1080p60",    "1080p59.94", "1080p50",      "1080p30",       "1080p29.97",
                           "1080p25",    "1080p24",    "1080p23.98",   "720p60",        "720p59.94",
                           "720p50",     "720p30",     "720p25",       "576p50",        "480p59.94",
                           "480p60",     "1080i60",    "1080i59.94",   "1080i50",       "576i50",
                           "480i59.94",  "800x600@60", "1024x768@60",  "1280x1024@60",  "1920x1200@60RB"};
    for (const char* name : names) {
        SetInput(0, name);
        const int row = get_input(0);
        EXPECT_EQ(RowName(row), name);
        // A row of -1 means nothing was found, and it must not be used to index imode.
        if (row >= 0) {
            EXPECT_EQ(PI_SCAN_MODE[0], imode[row].scanMode) << name;
        }
    }
}

// The loaded total is the measured count plus one: 1080p60 is measured as 2843 and stored as 2844.
// Sync control becomes 0x18 exactly where the row's sync polarity is 1. PM_IPEN copies the scan
// mode, and the interlaced row sets PM_TNR to 2.
TEST_F(Identification, FoundRowLoadsTheInputParametersAndPerInputDefaults) {
    struct Case {
        const char* input;
        int channel;
        int row;
        int width, lines, hTotal, vTotal, hStart, vStart;
        int frequency;  // -1: one field of an interlaced input, not checked
        int scan, syncPol;
        std::uint32_t syncControl;
        int tnr;
    };
    const Case cases[] = {
        {"1080p60", 0, 0, 1920, 1080, 2844, 1125, 192, 41, 6000, 0, 0, 0x00, 0},
        {"720p50", 1, 4, 1280, 720, 5120, 750, 260, 25, 5000, 0, 0, 0x00, 0},
        {"1080i60", 0, 38, 1920, 540, 5689, 562, 192, 20, -1, 1, 0, 0x00, 2},
        {"576p50", 0, 1, 720, 576, 6144, 625, 132, 44, 5000, 0, 1, 0x18, 0},
        {"1024x768@60", 1, 29, 1024, 768, 3970, 806, 296, 35, 6000, 0, 1, 0x18, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The detection state and every used flag are reset, so that each case's used flag comes
        // only from its own identification.
        Check_input_Reset();
        for (auto& row : imode) row.used = 0;
        SetInput(c.channel, c.input);
        EXPECT_EQ(get_input(c.channel), c.row);
        const int ch = c.channel;
        EXPECT_EQ(PI_ACT_HW[ch], c.width);
        EXPECT_EQ(PI_ACT_VW[ch], c.lines);
        EXPECT_EQ(PI_HTOTAL[ch], c.hTotal);
        EXPECT_EQ(PI_VTOTAL[ch], c.vTotal);
        EXPECT_EQ(PI_ACT_HST[ch], c.hStart);
        EXPECT_EQ(PI_ACT_VST[ch], c.vStart);
        if (c.frequency >= 0) {
            EXPECT_EQ(PI_FV[ch], c.frequency);
        }
        EXPECT_EQ(PI_SCAN_MODE[ch], c.scan);
        EXPECT_EQ(PI_IFORMAT[ch], 1);
        EXPECT_EQ(PI_SYNC_POL[ch], c.syncPol);
        EXPECT_EQ(sim_->Register(ch == 0 ? kSyncControl0 : kSyncControl1), c.syncControl);
        EXPECT_EQ(PM_IPEN[ch], c.scan);
        EXPECT_EQ(PM_TNR[ch], c.tnr);
        EXPECT_EQ(PM_22PDSQTH[ch], 1);
        EXPECT_EQ(InputFormat_Changed[ch], 1);
        EXPECT_EQ(SCAN_MODE_Backup[ch], c.scan);
        EXPECT_EQ(imode[c.row].used, 1);
    }
}

TEST_F(Identification, NoRowTellsTheChipAndKeepsThePreviousParameters) {
    SetInput(0, "1080p60");
    // A first successful identification fills the parameters that the failed cases below must
    // keep.
    ASSERT_EQ(get_input(0), 0);
    const struct {
        const char* name;
        board::SimulatedBoard::InputSignal signal;
        std::uint32_t syncControl;  // probe result with the no-format bit
    } cases[] = {
        {"no signal", {}, 0x19},
        {"a signal no row describes", Unknown(), 0x01},
        {"a field of no lines", Unknown(2843, 0), 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed identification returns -1 and writes sync control (0x19 with no signal, 0x01
        // otherwise). It forces scan mode 0 and leaves InputFormat_Changed at 0.
        sim_->SetInput(0, c.signal);
        InputFormat_Changed[0] = 0;
        EXPECT_EQ(get_input(0), -1);
        EXPECT_EQ(sim_->Register(kSyncControl0), c.syncControl);
        EXPECT_EQ(PI_SCAN_MODE[0], 0);
        EXPECT_EQ(InputFormat_Changed[0], 0);
        // The measured totals are taken; the rest stays as the last input left it.
        EXPECT_EQ(PI_HTOTAL[0], c.signal.hCount + 1);
        EXPECT_EQ(PI_ACT_HW[0], 1920);
        EXPECT_EQ(PI_ACT_VST[0], 41);
    }
}

// calc_vfreq gives the frame rate in 0.01 Hz units. It returns 0 for no lines, an unset clock or a
// negative count, and INT_MAX when the result would overflow int.
TEST_F(Identification, FrequencyFollowsTheMeasurementClock) {
    const struct {
        int clock, h, v, expected;
    } cases[] = {
        {384000000, 2843, 1125, 6000},  // 1080p60
        {384000000, 2846, 1125, 5994},  // 1080p59.94
        {384000000, 12287, 312, 5008},  // one field of 576i50
        {384000000, 3199, 0, 0},        // no lines: no frequency, no division
        {0, 2843, 1125, 0},             // clock not set yet
        {384000000, 0, 1, INT_MAX},     // beyond the int range
        {384000000, -1, 1125, 0},
    };
    for (const auto& c : cases) {
        PS_MCLKO = c.clock;
        EXPECT_EQ(calc_vfreq(c.h, c.v), c.expected) << c.h << " " << c.v;
    }
}

// GetInputFormat_ID averages five samples. A mean from 5991 to 5997 is stored as 5994, while 5990
// and 5998 stay as measured. The same value goes to VFreq, InputFormat_FV and PI_FV.
TEST_F(Identification, FiveSamplesAveragingNear5994CountAs5994) {
    const struct {
        std::vector<std::uint32_t> samples;  // horizontal counts of the five samples
        int frequency;
    } cases[] = {
        {{3203, 3202, 3203, 3202, 3202}, 5994},  // mean 5993
        {{3203, 3203, 3203, 3204, 3204}, 5994},  // mean 5991
        {{3200, 3200, 3200, 3201, 3201}, 5994},  // mean 5997
        {{3204, 3204, 3204, 3204, 3204}, 5990},
        {{3200, 3200, 3200, 3200, 3200}, 5998},
        {{3199, 3199, 3199, 3199, 3199}, 6000},
    };
    sim_->SetInput(0, Unknown(3199, 1000));
    for (const auto& c : cases) {
        // The first scripted read is the count kept in HTotal_Buf; only the five samples after it
        // feed the mean.
        std::vector<std::uint32_t> reads{3199};
        reads.insert(reads.end(), c.samples.begin(), c.samples.end());
        sim_->ScriptReads(kHCount0, reads);
        GetInputFormat_ID(0);
        EXPECT_EQ(VFreq[0], c.frequency);
        EXPECT_EQ(InputFormat_FV[0], c.frequency);
        EXPECT_EQ(PI_FV[0], c.frequency);
        EXPECT_EQ(HTotal_Buf[0], 3199);
        EXPECT_EQ(VTotal_Buf[0], 1000);
    }
}

// With dual input, channel 1's count is doubled (2 x 2843), and the frequency is stored under
// channel 0.
TEST_F(Identification, DualInputDoublesTheLineCountAndSharesTheFrequency) {
    PM_DUAL_INPUT = 1;
    SetInput(1, "1080p60");
    GetInputFormat_ID(1);
    EXPECT_EQ(HTotal_Buf[1], 2 * 2843);
    EXPECT_EQ(PI_FV[0], 6000);
    EXPECT_EQ(InputFormat_FV[0], 6000);
}

TEST_F(Identification, SameRowChangesOnlyPastTheThresholds) {
    // An input no row describes stays on "no row", so only the measured
    // values decide.
    const struct {
        const char* name;
        board::SimulatedBoard::InputSignal now;
        std::vector<std::uint32_t> hReads;  // scripted: the count, then five samples
        int changed;
    } cases[] = {
        {"same input", Unknown(), {}, 0},
        {"line period 20 longer", Unknown(2579), {}, 0},
        {"line period 21 longer", Unknown(2580), {}, 1},
        {"line period 21 shorter", Unknown(2538), {}, 1},
        {"5 more lines", Unknown(2559, 1005), {}, 0},
        {"6 more lines", Unknown(2559, 1006), {}, 1},
        {"6 fewer lines", Unknown(2559, 994), {}, 1},
        // 7500 Hz x 0.01 before; the samples give 8000 and 8001.
        {"frequency 500 higher", Unknown(), {2559, 2399, 2399, 2399, 2399, 2399}, 0},
        {"frequency 501 higher", Unknown(), {2559, 2399, 2399, 2399, 2398, 2398}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With PM_SIGMODE at -1 and an input that no row describes, the first check_input only
        // takes the baseline, which is 7500 here.
        PM_SIGMODE[0] = -1;
        sim_->SetInput(0, Unknown());
        check_input(0);
        ASSERT_EQ(VFreq[0], 7500);
        sim_->SetInput(0, c.now);
        // An empty script lets the counts come from the simulated signal itself.
        sim_->ScriptReads(kHCount0, c.hReads);
        // A change needs the line period to move by more than 20, the line count by more than 5,
        // or the frequency by more than 500 units. Each case sits on one side of one of these
        // limits.
        EXPECT_EQ(check_input(0), c.changed);
        // The values just measured are what the next test compares with.
        EXPECT_EQ(HTotal_Buf_Backup[0], HTotal_Buf[0]);
        EXPECT_EQ(VTotal_Buf_Backup[0], VTotal_Buf[0]);
        EXPECT_EQ(VFreq_Backup[0], VFreq[0]);
    }
}

TEST_F(Identification, DifferentRowIsAChangeUnlessOnlyTheNtscFactorLiesBetween) {
    const struct {
        int before;
        const char* input;
        int changed;
    } cases[] = {
        {0, "1080p59.94", 0},   // 60.00 Hz row, 59.94 Hz input
        {11, "1080p60", 0},     // and the other way round
        {5, "1080p29.97", 0},   // 30.00 and 29.97
        {0, "720p50", 1},
        {-1, "1080p60", 1},     // from no row
        {0, "none", 1},         // to no row
        {200, "1080p60", 1},    // a row that is not in the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        SetInput(0, c.input);
        PM_SIGMODE[0] = c.before;
        EXPECT_EQ(check_input(0), c.changed);
    }
}

// A frozen channel makes no chip access and always reports no change.
TEST_F(Identification, FrozenChannelIsNotMeasuredAndReportsNoChange) {
    SetInput(0, "720p50");
    PM_FREEZE[0] = 1;
    sim_->ClearLogs();
    EXPECT_EQ(check_input(0), 0);
    EXPECT_TRUE(sim_->ChipLog().empty());
}

// No measurement is made on these ports. The cases vary only the two registers and PM_SIGMODE, and
// they alone decide the result.
TEST_F(Identification, Ports2And3HaveOnlyASignalPresentTest) {
    const struct {
        int port;
        std::uint32_t present;  // 0x180A02
        std::uint32_t which;    // 0x180801
        int sigmode;
        int changed;
    } cases[] = {
        {3, 0x00, 0x01, -1, 0}, {3, 0x00, 0x00, 0, 1}, {2, 0x02, 0x00, 0, 0},
        {2, 0x02, 0x01, 2, 0},  {3, 0x02, 0x01, 0, 1}, {3, 0x02, 0x00, -1, 1},
    };
    for (const auto& c : cases) {
        PM_SEL_INPUT_MAIN = c.port;
        PM_SIGMODE[0] = c.sigmode;
        sim_->SetRegister(0x180A02, c.present);
        sim_->SetRegister(0x180801, c.which);
        EXPECT_EQ(check_input(0), c.changed) << c.port << " " << c.present << " " << c.which << " " << c.sigmode;
    }
}

TEST_F(Identification, UnusedLookupsAgreeWithTheTable) {
    // GetVideoFormat matches counts and frequency together: row 0's counts at 5000 find no row.
    EXPECT_EQ(GetVideoFormat(2843, 1125, 6000), 0);
    EXPECT_EQ(GetVideoFormat(5119, 750, 5000), 4);
    EXPECT_EQ(GetVideoFormat(2843, 1125, 5000), -1);
    SetInput(1, "720p50");
    // The ZORV getter returns the raw count 5119, one less than the row's total of 5120.
    EXPECT_EQ(GetHTotalZORV(1), 5119);
    EXPECT_EQ(GetVTotalZORV(1), 750);
    EXPECT_EQ(GetVTotalZORV(7), 7);

    const struct {
        int vTotal, hTotal, row;
    } cases[] = {
        {1125, 2844, 0},
        {1126, 5000, 5},   // nearest line period of the 1125-line group
        {1125, 9000, -1},  // nearest one is more than 1024 away
        {2000, 2844, -1},  // no group has this many lines
    };
    // get_SigID picks the row of the matching line-count group whose line period is nearest. The
    // match is rejected when even the nearest is more than 1024 away, or when no group has that
    // line count.
    for (const auto& c : cases) {
        PI_VTOTAL[0] = c.vTotal;
        PI_HTOTAL[0] = c.hTotal;
        EXPECT_EQ(get_SigID(0), c.row) << c.vTotal << " " << c.hTotal;
    }
}

TEST(ReIndexFormat, MovesOnlyTheListedRowsAtTheirFrequencies) {
    const struct {
        int row, vFreq, expected;
    } cases[] = {
        {2, 5990, 3},   {10, 5994, 11}, {38, 5998, 63}, {2, 5989, 2},  {2, 5999, 2},  {2, 6000, 2},
        {5, 2997, 6},   {13, 2995, 15}, {14, 2999, 16}, {5, 2994, 5},  {5, 3000, 5},  {8, 2398, 9},
        {19, 2398, 21}, {20, 2398, 22}, {8, 2397, 8},   {8, 2400, 8},  {3, 5994, 3},  {2, 2997, 2},
        {5, 5994, 5},   {-1, 5994, -1},
    };
    // Only listed rows move. Row 2 moves at 5990 to 5998, the 30 Hz rows at 2995 to 2999 and the
    // 24 Hz rows at 2398 only. Other rows, other frequencies and -1 come back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(Re_Index_Format(c.row, c.vFreq), c.expected) << c.row << " at " << c.vFreq;
    }
}

}  // namespace

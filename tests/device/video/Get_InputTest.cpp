// The polarity probe, the loading of an identified input and the sync
// polarity reset, on the simulated board.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "InputDetectionFixture.h"
#include "device/video/Get_Input.h"
#include "device/video/Input_Sync.h"

namespace {

// Addresses pack bank, register and access width into one word. kSyncControl1 is channel 1's copy
// of kSyncControl0, 11 banks further on.
constexpr std::uint32_t kSyncControl0 = 0x070901;
constexpr std::uint32_t kSyncControl1 = 0x120901;
constexpr std::uint32_t kProbeH0 = 0x1A1402;
constexpr std::uint32_t kProbeV0 = 0x1A1602;
constexpr std::uint32_t kRestart0 = 0x086201;
constexpr std::uint32_t kMeasureState0 = 0x1A2101;

using Probe = InputDetectionTest;

// Each 4-bit code sets the four probe reads: bits 8 and 2 drive the two horizontal reads, and bits
// 4 and 1 drive the two vertical ones. Code 12, for example, reads 3 then 2 on both probes, giving
// class 0 with no inversion. Code 3 reads 2 then 3, giving class 1, inverted, with 0x18 in the
// sync control.
TEST_F(Probe, EveryCodeGivesItsClassAndSyncInversion) {
    // Class of codes 0 to 15; odd classes (and -1) invert the sync.
    const int classes[16] = {-1, -1, -1, 1, -1, 2, -1, 2, -1, -1, 2, -1, 0, 3, 3, -1};
    for (int code = 0; code < 16; ++code) {
        SCOPED_TRACE(code);
        // Above 2 counts as a sync seen; 2 does not.
        auto level = [&](int bit) -> std::uint32_t { return (code & bit) != 0 ? 3 : 2; };
        sim_->ScriptReads(kProbeH0, {level(8), level(2)});
        sim_->ScriptReads(kProbeV0, {level(4), level(1)});
        EXPECT_EQ(get_HVtotal(0), classes[code]);
        // In C++ -1 % 2 is -1, so class -1 also counts as inverted here.
        const bool inverted = classes[code] % 2 != 0;
        EXPECT_EQ(PI_SYNC_POL[0], inverted ? 1 : 0);
        EXPECT_EQ(sim_->Register(kSyncControl0), inverted ? 0x18u : 0x00u);
    }
}

// In the first three cases the probe classifies real simulated timings on port 0. On port 3 the
// negative 576p50 syncs still give class 2 and a cleared sync control.
TEST_F(Probe, SimulatedSyncPolaritiesAreFoundAndPorts2And3SkipTheDecision) {
    const struct {
        const char* input;
        int port;
        int polarityClass;
        std::uint32_t syncControl;
    } cases[] = {
        {"1080p60", 0, 0, 0x00},         // both syncs positive
        {"576p50", 0, 1, 0x18},          // both negative
        {"1920x1200@60RB", 0, -1, 0x18}, // mixed
        {"576p50", 3, 2, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        SetInput(0, c.input);
        PM_SEL_INPUT_MAIN = c.port;
        EXPECT_EQ(get_HVtotal(0), c.polarityClass);
        EXPECT_EQ(sim_->Register(kSyncControl0), c.syncControl);
    }
}

// On ports 2 and 3 the fixed totals 0x4000 and 0x3FFF are used only while bit 0x02 of the register
// set below is clear. Port 1 ignores that register, and port 2 with the bit set reports the
// measured totals.
TEST_F(Probe, TotalsComeFromTheMeasurementOrTheNoSignalValuesOfPorts2And3) {
    SetInput(1, "720p50");
    const struct {
        int port;
        std::uint32_t present;
        int hTotal, vTotal;
    } cases[] = {
        {1, 0x00, 5120, 750},
        {3, 0x00, 0x4000, 0x3FFF},
        {2, 0x02, 5120, 750},
    };
    for (const auto& c : cases) {
        PM_SEL_INPUT_SUB = c.port;
        sim_->SetRegister(0x180A02, c.present);
        get_HVtotal(1);
        EXPECT_EQ(PI_HTOTAL[1], c.hTotal) << c.port;
        EXPECT_EQ(PI_VTOTAL[1], c.vTotal) << c.port;
    }
}

// With the genlock board on, channel 1's sync control keeps its upper bits and gets 3 in its low
// two bits for scan mode 0, or 2 for scan mode 1, whatever they held before. So 0xE0 becomes 0xE3
// and 0x03 becomes 0x02.
TEST_F(Probe, GenlockBoardFollowsTheScanModeOnChannel1) {
    PM_GENLOCK_ON_OFF = 1;
    GENLOCK_Type = 1;
    SetInput(0, "1080p60");
    const struct {
        int scanMode;
        std::uint32_t before, after;
    } cases[] = {{0, 0xE0, 0xE3}, {1, 0xE1, 0xE2}, {1, 0x03, 0x02}};
    for (const auto& c : cases) {
        sim_->SetRegister(kSyncControl1, c.before);
        PI_SCAN_MODE[0] = c.scanMode;
        get_HVtotal(0);
        EXPECT_EQ(sim_->Register(kSyncControl1), c.after) << c.before;
    }
}

TEST_F(Probe, IdentificationTakesTheProbesSettleTimesAndBoundedFrameWaits) {
    SetInput(0, "1080p60");
    const std::uint64_t start = clock_.NowUs();
    ASSERT_EQ(get_input(0), 0);
    // Three 100 ms settles, then 15 frame waits of the identification and
    // 3 of the loading, each bounded at 150 polls 100 us apart.
    const std::uint64_t took = clock_.NowUs() - start;
    EXPECT_GE(took, 300000u);
    // The upper bound is 300000 + 18 × 15000 + 5000 = 575000 us. Each of the 18 frame waits lasts
    // at most 150 × 100 us = 15000 us, and 5 ms is slack.
    EXPECT_LE(took, 300000u + 18 * 15000u + 5000u);
}

using Loading = InputDetectionTest;

// A nonzero rotation clears the IP enable and scan mode that scan mode 1 would otherwise set.
// Ports 2 and 3 raise the TNR and PDSQTH defaults to 3 and 4. The measured active start is
// shifted: horizontal 180 becomes 192, and vertical 40 becomes 41, or 44 on ports above 1.
TEST_F(Loading, PerInputDefaultsAndActiveStartFollowPortScanModeAndRotation) {
    const struct {
        int port, scanMode, rotation;
        int ipen, scan, tnr, pdsqth, vStart;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1, 41}, {0, 1, 0, 1, 1, 2, 1, 41}, {0, 1, 1, 0, 0, 0, 1, 41},
        {1, 1, 2, 0, 0, 0, 1, 41}, {2, 0, 0, 0, 0, 3, 4, 44}, {3, 1, 0, 1, 1, 3, 4, 44},
        {3, 1, 1, 0, 0, 3, 4, 44},
        // Every port above 1 starts its active area three lines lower.
        {4, 0, 0, 0, 0, 0, 1, 44}, {5, 1, 0, 1, 1, 2, 1, 44},
    };
    SetInput(0, "1080p60");  // measured start 180, 40
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + std::to_string(c.scanMode) + " " + std::to_string(c.rotation));
        PM_SEL_INPUT_MAIN = c.port;
        PM_FLIP_90DEGREE[0] = c.rotation;
        reset_input(0, 720, 240, c.scanMode, 1, 262, 12203, 7, 2, 1333333);
        EXPECT_EQ(PM_IPEN[0], c.ipen);
        EXPECT_EQ(PI_SCAN_MODE[0], c.scan);
        EXPECT_EQ(PM_TNR[0], c.tnr);
        EXPECT_EQ(PM_22PDSQTH[0], c.pdsqth);
        EXPECT_EQ(PI_ACT_VST[0], c.vStart);
        // The active widths, totals, format, SF24 and aspect come straight from the reset_input
        // arguments, while RGFH, RGFV and FV stay the same in every case.
        EXPECT_EQ(PI_ACT_HST[0], 192);
        EXPECT_EQ(PI_ACT_HW[0], 720);
        EXPECT_EQ(PI_ACT_VW[0], 240);
        EXPECT_EQ(PI_VTOTAL[0], 262);
        EXPECT_EQ(PI_HTOTAL[0], 12203);
        EXPECT_EQ(PI_IFORMAT[0], 7);
        EXPECT_EQ(PI_SF24[0], 2);
        EXPECT_EQ(PI_ASP[0], 1333333);
        EXPECT_EQ(PI_RGFH[0], 2843);
        EXPECT_EQ(PI_RGFV[0], 1125);
        EXPECT_EQ(PI_FV[0], 6000);
        EXPECT_EQ(PM_23PDSQTH[0] + PM_IP_DELAY[0], 2);
        EXPECT_EQ(PM_MVFLT[0] + PM_DIAG[0], 6);
    }
}

// A restart bit that never clears and an input with no signal each hold one wait until its
// half-second limit. The upper bound allows four more 16667 us frames on top of that.
TEST_F(Loading, ChipThatNeverAnswersHoldsEachWaitForHalfASecond) {
    const struct {
        const char* name;
        bool restartStuck;
        bool signal;
    } cases[] = {
        {"restart never done", true, true},
        {"measurement never ready", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->SetSelfClearing(kRestart0, 0x20, c.restartStuck ? 1 << 30 : 1);
        sim_->SetInput(0, c.signal ? *board::SimulatedBoard::NamedInput("1080p60")
                                   : board::SimulatedBoard::InputSignal{});
        const std::uint64_t start = clock_.NowUs();
        reset_input(0, 1920, 1080, 0, 1, 1125, 2844, 1, 0, 1777778);
        const std::uint64_t took = clock_.NowUs() - start;
        EXPECT_GE(took, 500000u);
        EXPECT_LT(took, 500000u + 4 * 16667u);
        EXPECT_EQ(PI_ACT_HW[0], 1920);  // the loading went on
    }
    // After the timed-out waits, the measurement state register is left at 0.
    EXPECT_EQ(sim_->Register(kMeasureState0), 0u);
}

using Polarity = InputDetectionTest;

// PI_SYNC_HV_POL is 1 on channel 0 and 0 on channel 1. So re-applying the polarity clears bits
// 0x18 of channel 0's sync control (0x99 to 0x81) and sets them in channel 1's (0x08 to 0x18).
TEST_F(Polarity, ReAppliedOnlyWithoutNoSignalBlackAndOnBothChannelsInDualInput) {
    const struct {
        const char* name;
        int channel;
        int noSignalBlack;
        int dual, split;
        std::uint32_t after0, after1;
    } cases[] = {
        {"default leaves the sync alone", 0, 1, 0, 0, 0x99, 0x08},
        {"given polarity clears the inversion", 0, 0, 0, 0, 0x81, 0x08},
        {"no polarity sets it", 1, 0, 0, 0, 0x99, 0x18},
        {"dual input does both channels", 1, 0, 1, 0, 0x81, 0x18},
        {"split output leaves both", 0, 0, 1, 1, 0x99, 0x08},
    };
    PI_SYNC_HV_POL[0] = 1;
    PI_SYNC_HV_POL[1] = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both registers are restored for each case because a case that re-applies the polarity
        // changes them.
        sim_->SetRegister(kSyncControl0, 0x99);
        sim_->SetRegister(kSyncControl1, 0x08);
        // Only the channel under test gets its case's no-signal-black value; the other channel
        // stays at 1.
        PM_NO_SIGNAL_BLACK[0] = PM_NO_SIGNAL_BLACK[1] = 1;
        PM_NO_SIGNAL_BLACK[c.channel] = c.noSignalBlack;
        PM_DUAL_INPUT = c.dual;
        PM_SPLIT_OUTPUT = c.split;
        // Clearing the logs limits the empty-log check below to this one call, so a channel that
        // is left alone must also show no chip access at all.
        sim_->ClearLogs();
        Reset_Input_Pol(c.channel);
        EXPECT_EQ(sim_->Register(kSyncControl0), c.after0);
        EXPECT_EQ(sim_->Register(kSyncControl1), c.after1);
        if (c.noSignalBlack != 0 || c.split != 0) {
            EXPECT_TRUE(sim_->ChipLog().empty());
        }
    }
}

}  // namespace

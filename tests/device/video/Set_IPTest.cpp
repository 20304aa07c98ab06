/*
 * Checks how set_ip and its sub-block routines program the deinterlacer and the noise filters. It
 * runs them on the simulated chip and compares the register writes they record. Each case sets the
 * PM_ and PI_ parameters, clears the logs, calls one routine and then reads the log through
 * Writes, Values or Addresses, all of which skip bank selects. DeinterlacerTest builds on
 * InputDetectionTest, and its Identify lets get_input pick the mode-table row, just as the real
 * detection path does before set_ip runs. The order of set, clear, call and inspect matters:
 * anything written before ClearLogs would show up in the expected traces.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "InputDetectionFixture.h"
#include "device/video/Get_Input.h"
#include "device/video/Set_IP.h"

namespace {

using Trace = std::vector<std::string>;

// The picture defaults with the shipped table; the memory map and windows of
// each case are set by the case.
class DeinterlacerTest : public InputDetectionTest {
protected:
    // Both channels get their own memory bases, with channel 1 0x1000000 above channel 0, so each
    // buffer address in a trace shows which channel's memory was used: 0x4401000 on channel 0
    // becomes 0x5401000 on channel 1.
    void SetUp() override {
        InputDetectionTest::SetUp();
        for (int ch = 0; ch < 2; ++ch) {
            PS_MEM_IP[ch][0] = 0x4400000 + ch * 0x1000000;
            PS_MEM_IP[ch][1] = 0x4A00000 + ch * 0x1000000;
            PS_MWI_IP[ch] = 8;
            // Polarity re-application has tests of its own; here it stays out
            // of the traces.
            PM_NO_SIGNAL_BLACK[ch] = 1;
        }
    }

    // Feeds the named input to the simulator and stores the row that get_input picks in
    // PM_SIGMODE. It then sets the black flag again and clears the logs, so detection writes never
    // appear in the trace of the routine under test.
    void Identify(int ch, const char* input) {
        SetInput(ch, input);
        PM_SIGMODE[ch] = get_input(ch);
        PM_NO_SIGNAL_BLACK[ch] = 1;
        sim_->ClearLogs();
    }

    // Sets all five noise-reduction levels of the channel to zero, so a test can switch on exactly
    // one of them.
    static void NoiseReductionOff(int ch) {
        PM_TNR[ch] = PM_BNR[ch] = PM_MNR[ch] = PM_HNR[ch] = PM_VNR[ch] = 0;
    }

    // Chip writes as "AAAAAA=V" (absolute address form), bank selects left
    // out; only the addresses in `keep` when it is not empty.
    Trace Writes(const std::set<std::uint32_t>& keep = {}) const {
        // Builds a trace such as 0x0A4502 written with 0x8000 → "0A4502=8000": the address has at
        // least six hex digits and the value has no leading zeros, and both fit easily in the
        // 32-byte buffer.
        Trace trace;
        char text[32];
        for (const auto& w : sim_->ChipWrites()) {
            // An empty keep set means every non-bank-select write is kept; otherwise only the
            // addresses in the set are kept, in the order they were written.
            if (w.IsBankSelect() || (!keep.empty() && keep.count(w.Address()) == 0)) continue;
            std::snprintf(text, sizeof text, "%06X=%X", w.Address(), w.value);
            trace.push_back(text);
        }
        return trace;
    }

    // Lists every value written to one address in write order, or nothing if the address was never
    // written, so {x} asserts exactly one write of x.
    std::vector<std::uint32_t> Values(std::uint32_t address) const {
        std::vector<std::uint32_t> values;
        for (const auto& w : sim_->ChipWrites()) {
            if (!w.IsBankSelect() && w.Address() == address) values.push_back(w.value);
        }
        return values;
    }

    // Lists the addresses in write order, so tests can check how long a register run is, where it
    // starts and where it ends.
    std::vector<std::uint32_t> Addresses() const {
        std::vector<std::uint32_t> addresses;
        for (const auto& w : sim_->ChipWrites()) {
            if (!w.IsBankSelect()) addresses.push_back(w.Address());
        }
        return addresses;
    }
};

// The registers of set_ip itself and the first register of each sub-block,
// so a trace shows the path taken and the order of the steps.
const std::set<std::uint32_t> kSkeleton = {
    0x090802, 0x090C01, 0x090F02, 0x091302, 0x091501, 0x095001, 0x092E01, 0x093B01, 0x0A4502, 0x0A0801, 0x0A7B01,
    0x0A1501, 0x092A01, 0x070901, 0x071001, 0x092B01, 0x0B3604, 0x0B3A04, 0x0B3E04, 0x0B4204, 0x004101, 0x096401,
};

// With all noise levels zero and PM_IPEN 0, the trace has none of the deinterlacer's own timing
// registers, such as 0x090802. Only the off values of the sub-blocks appear, and the four buffer
// registers get SetUp's two bases with no offset.
TEST_F(DeinterlacerTest, ProgressiveInputWithoutNoiseReductionOnlySwitchesEverythingOff) {
    Identify(0, "1080p60");
    NoiseReductionOff(0);
    PM_IPEN[0] = 0;
    set_ip(0);
    EXPECT_EQ(Writes(), (Trace{"096401=0", "0A4502=8000", "0A0801=0", "0A7B01=0", "0A7E01=0", "0A7F01=0",
                               "0A7C01=0", "0A7D01=0", "0A1501=0", "070901=1", "071001=0", "092B01=81",
                               "0B3604=4400000", "0B3A04=4A00000", "0B3E04=4400000", "0B4204=4A00000", "004101=41"}));
}

TEST_F(DeinterlacerTest, InterlacedInputsTakeTheDeinterlacerPath) {
    const struct {
        const char* name;
        const char* input;
        int ch;
        int syncPolarity;
        int outputScan;
        Trace expected;
    } cases[] = {
        // 74.25 MHz and 5689 ticks (2200 pixels) a line: 148.5 / 148.5 x 2200 - 2.
        {"1080i60 on channel 0",
         "1080i60",
         0,
         0,
         0,
         {"090802=896", "090C01=20", "090F02=500", "091302=438", "091501=1F", "095001=B", "092E01=2D", "096401=0",
          "093B01=0", "0A4502=0", "0A0801=3", "0A7B01=0", "0A1501=0", "092A01=0", "070901=2", "071001=80",
          "092B01=80", "0B3604=4401000", "0B3A04=4400000", "0B3E04=4A01000", "0B4204=4A00000", "004101=41"}},
        // 480i: 13.5 MHz and 12203 ticks (858 pixels): 5.5 x 858 - 2 = 4717;
        // narrow input, step half first.
        {"480i59.94 on channel 1 with sync polarity, onto an interlaced output",
         "480i59.94",
         1,
         1,
         1,
         {"140802=126D", "140C01=10", "140F02=2D0", "141302=1E0", "141501=1F", "145001=B", "142E01=C", "146401=D",
          "143B01=0", "154502=0", "150801=3", "157B01=0", "151501=0", "142A01=C0", "120901=1A", "121001=8C",
          "142B01=80", "163604=5401000", "163A04=5400000", "163E04=5A01000", "164204=5A00000", "004101=41"}},
    };
    // Each case detects its input and then sets the windows, the sync polarity and the panel scan
    // before calling set_ip.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Identify(c.ch, c.input);
        // The input window is set to the detected active width. The output window is narrower on
        // channel 0 and full width on channel 1.
        PM_IWIN_HW[c.ch] = PI_ACT_HW[c.ch];
        PM_OWIN_HW[c.ch] = c.ch == 0 ? 1280 : 1920;
        PI_SYNC_POL[c.ch] = c.syncPolarity;
        PS_PANEL_SCANMODE = c.outputScan;
        set_ip(c.ch);
        std::set<std::uint32_t> keep;
        // Channel 1's registers lie 0x0B0000 above channel 0's, for example 0x090802 → 0x140802
        // and 0x0B3604 → 0x163604. Bank 0, as in 0x004101, is shared and is not shifted.
        for (std::uint32_t a : kSkeleton) keep.insert(c.ch == 1 && (a >> 16) != 0 ? a + (11u << 16) : a);
        EXPECT_EQ(Writes(keep), c.expected);
    }
}

// Block noise reduction alone, with PM_IPEN 1, is enough for set_ip to take the full path. The
// line cycle is then the progressive 2200, and 0x092B01 gets 0x81 as in the switched-off case,
// where interlaced input gets 0x80. The 0x096401 register is not written at all.
TEST_F(DeinterlacerTest, ProgressiveInputWithBlockNoiseReductionRunsThePathAndBypassesTheDeinterlacer) {
    Identify(0, "1080p60");
    NoiseReductionOff(0);
    PM_BNR[0] = 2;
    PM_IPEN[0] = 1;
    set_ip(0);
    EXPECT_EQ(Values(0x090802), std::vector<std::uint32_t>{2200});
    EXPECT_EQ(Values(0x090C01), std::vector<std::uint32_t>{0x20});
    EXPECT_EQ(Values(0x0A4502), std::vector<std::uint32_t>{0xA297});
    EXPECT_EQ(Values(0x092B01), std::vector<std::uint32_t>{0x81});
    EXPECT_EQ(Values(0x096401), std::vector<std::uint32_t>{});
}

// The interlaced expectations fit 74.25 / pixel clock × line pixels − 2: 1 × 2200 − 2 = 2198 and
// 5.5 × 858 − 2 = 4717. Progressive scan, a negative row, an unloaded row and a zero clock all
// give 2200 instead.
TEST_F(DeinterlacerTest, LineCycleComesFromTheRowOrFallsBackToTheProgressiveValue) {
    const struct {
        const char* name;
        int row;
        double pixelClock;
        int hTotal;
        int scan;
        std::uint32_t cycle;
    } cases[] = {
        // The row's total is in measurement ticks: 5689 and 12203 of them
        // are 2200 and 858 pixels.
        {"74.25 MHz, 2200 a line", 40, 74.25, 5689, 1, 2198},
        {"13.5 MHz, 858 a line", 40, 13.5, 12203, 1, 4717},
        {"progressive", 40, 13.5, 858, 0, 2200},
        {"no row", -1, 0, 0, 1, 2200},
        {"row not loaded", 200, 0, 0, 1, 2200},
        {"zero pixel clock", 40, 0, 858, 1, 2200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only row 40 gets a clock and total written here; the row-200 case depends on that row
        // being left empty.
        if (c.row == 40) {
            imode[40].pixelClock = c.pixelClock;
            imode[40].hTotal = c.hTotal;
        }
        PM_SIGMODE[0] = c.row;
        PI_SCAN_MODE[0] = c.scan;
        // A nonzero temporal noise level makes set_ip write 0x090802 even when the scan is
        // progressive.
        PM_TNR[0] = 1;
        sim_->ClearLogs();
        set_ip(0);
        EXPECT_EQ(Values(0x090802), std::vector<std::uint32_t>{c.cycle});
    }
}

// The expected base is 0xC2, 2, 0xC0, 0 and 2. In these cases, delay 1 clears the low value 2, and
// 0xC0 is added only for the 720-wide interlaced input, not for 1024 or 1920.
TEST_F(DeinterlacerTest, WeightTableBaseFollowsDelayWidthAndScan) {
    const struct {
        int delay;
        int width;
        int scan;
        std::uint32_t base;
        std::uint32_t firstWord;
    } cases[] = {
        {2, 720, 1, 0xC2, 0x42000},  {2, 1920, 1, 2, 0x42000}, {1, 720, 1, 0xC0, 0x42000},
        {1, 1024, 1, 0, 0x42000},    {0, 720, 0, 2, 0x42000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        PM_IP_DELAY[0] = c.delay;
        PI_ACT_HW[0] = c.width;
        PI_SCAN_MODE[0] = c.scan;
        PM_TNR[0] = 1;
        sim_->ClearLogs();
        set_ip(0);
        EXPECT_EQ(Values(0x092A01), std::vector<std::uint32_t>{c.base});
        // The second distinct word tells which half comes first.
        const auto data = Values(0x092504);
        // Data is written only when the word changes: nine distinct step words plus nine distinct
        // ramp words (steps 0 to 8) make 18 writes.
        ASSERT_EQ(data.size(), 18u);
        EXPECT_EQ(data[1], c.delay == 1 ? 0x139C01u : 0x42000u - 0x7C00u);
    }
}

// The 64-entry table is a 32-word step half and a 32-word ramp half, with stepFirst choosing which
// half comes first.
TEST_F(DeinterlacerTest, WeightTablesHoldTheStepAndRampHalves) {
    const std::uint32_t S[9] = {0x42000, 0x139C01, 0x231802, 0x329403, 0x421004,
                                0x518C05, 0x610806, 0x708407, 0x800008};
    std::vector<std::uint32_t> steps;
    const int runs[9] = {1, 2, 2, 3, 4, 4, 4, 4, 8};
    // Each step word S[k] is repeated runs[k] times, and 1+2+2+3+4+4+4+4+8 = 32 words.
    for (int k = 0; k < 9; ++k) steps.insert(steps.end(), runs[k], S[k]);
    std::vector<std::uint32_t> ramp;
    // The ramp falls by 0x7C00 per entry and stops after eight steps: 0x42000 − 8 × 0x7C00 =
    // 0x4000, and entries 8 to 31 stay there.
    for (int i = 0; i < 32; ++i) ramp.push_back(0x42000 - (i < 8 ? i : 8) * 0x7C00);
    ASSERT_EQ(ramp[8], 0x4000u);

    for (bool stepFirst : {true, false}) {
        SCOPED_TRACE(stepFirst);
        std::vector<std::uint32_t> expected = stepFirst ? steps : ramp;
        const auto& second = stepFirst ? ramp : steps;
        expected.insert(expected.end(), second.begin(), second.end());
        for (int a = 0; a < 64; ++a) EXPECT_EQ(static_cast<std::uint32_t>(ip_lut_word(a, stepFirst)), expected[a]) << a;

        // Loaded: data only on a change, then the address and the commit,
        // and what the chip stores word by word is the table.
        sim_->ClearLogs();
        if (stepFirst) {
            // Both loaders are called for channel 1, so their data and commit registers are
            // 0x142504 and 0x142901.
            set_ip_lut_L7_EP23(1);
        } else {
            set_ip_lut_L7_1F_EP23(1);
        }
        std::uint32_t data = 0;
        std::vector<std::uint32_t> stored;
        int dataWrites = 0;
        for (const auto& w : sim_->ChipWrites()) {
            if (w.IsBankSelect()) continue;
            if (w.Address() == 0x142504) {
                data = w.value;
                ++dataWrites;
            }
            // A commit of 255 stores whatever data word was last written, so collecting the data
            // at each commit rebuilds the table entry by entry.
            if (w.Address() == 0x142901 && w.value == 255) stored.push_back(data);
        }
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(dataWrites, 18);
        // Addresses outside 0..63, above or below, read as 0.
        EXPECT_EQ(ip_lut_word(64, stepFirst), 0);
        EXPECT_EQ(ip_lut_word(-1, stepFirst), 0);
    }
}

// Every table case writes the same 40 registers in the same order. Only the eight cell registers
// listed below differ between the cases, and 0x0A7001 is 0x12 in all of them.
TEST_F(DeinterlacerTest, BlockNoiseTablesByHeightAndLevel) {
    const std::vector<std::uint32_t> kOrder = {
        0x0A4502, 0x0A4701, 0x0A4801, 0x0A4901, 0x0A4A01, 0x0A4B01, 0x0A4C01, 0x0A4D01, 0x0A4E01, 0x0A4F01,
        0x0A5001, 0x0A5101, 0x0A5201, 0x0A5301, 0x0A5401, 0x0A5501, 0x0A5601, 0x0A5701, 0x0A5801, 0x0A5902,
        0x0A5B02, 0x0A5D01, 0x0A5E01, 0x0A5F01, 0x0A6002, 0x0A6202, 0x0A6401, 0x0A6501, 0x0A6601, 0x0A6701,
        0x0A6802, 0x0A6A02, 0x0A6C02, 0x0A6E02, 0x0A7001, 0x0A7101, 0x0A7201, 0x0A7302, 0x0A7501, 0x0A7601};
    const struct {
        int lines;
        int scan;
        int level;
        // 0x0A4502, 0x0A4701, 0x0A4C01, 0x0A5001, 0x0A5902, 0x0A6002, 0x0A6202, 0x0A7601
        std::vector<std::uint32_t> cells;
    } cases[] = {
        {240, 1, 1, {0x2297, 0x90, 0x20, 0x10, 0x40, 0x40, 0x10, 0x08}},
        {480, 0, 3, {0x8C97, 0xB0, 0x10, 6, 0x40, 0x80, 0x20, 0x06}},
        {540, 1, 1, {0x2297, 0x90, 0x20, 0x10, 0x180, 0x180, 0x60, 0x30}},
        {540, 1, 2, {0x2297, 0xA0, 0x10, 0x10, 0x180, 0x300, 0xC0, 0x24}},
        {720, 0, 2, {0xA297, 0xA0, 0x10, 0x10, 0xAB, 0x156, 0x56, 0x10}},
        {1080, 0, 3, {0x8C97, 0xB0, 0x10, 6, 0x180, 0x300, 0xC0, 0x24}},
    };
    const std::uint32_t cellAddresses[8] = {0x0A4502, 0x0A4701, 0x0A4C01, 0x0A5001,
                                            0x0A5902, 0x0A6002, 0x0A6202, 0x0A7601};
    for (const auto& c : cases) {
        // The trace label joins the lines and the level, for example 540 lines at level 2 → 5402.
        SCOPED_TRACE(c.lines * 10 + c.level);
        PI_ACT_VW[0] = c.lines;
        PI_SCAN_MODE[0] = c.scan;
        PM_BNR[0] = c.level;
        sim_->ClearLogs();
        set_nr_block(0);
        EXPECT_EQ(Addresses(), kOrder);
        std::vector<std::uint32_t> cells;
        for (std::uint32_t a : cellAddresses) cells.push_back(Values(a).at(0));
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(Values(0x0A7001), std::vector<std::uint32_t>{0x12});
    }
}

// For 576 lines, or for level 0, only the mode word is written: 0x8000 for scan modes 0 and 2 and
// 0 for scan mode 1. A level of 4 writes nothing, not even the mode word.
TEST_F(DeinterlacerTest, BlockNoiseWithoutATableOnlySetsTheModeWord) {
    const struct {
        int lines;
        int scan;
        int level;
        std::uint32_t mode;
    } cases[] = {{576, 1, 2, 0}, {576, 0, 2, 0x8000}, {1080, 2, 0, 0x8000}, {1080, 1, 0, 0}};
    for (const auto& c : cases) {
        PI_ACT_VW[0] = c.lines;
        PI_SCAN_MODE[0] = c.scan;
        PM_BNR[0] = c.level;
        sim_->ClearLogs();
        set_nr_block(0);
        EXPECT_EQ(Writes(), Trace{"0A4502=" + std::string(c.mode == 0 ? "0" : "8000")}) << c.lines;
    }
    // A level the tables do not have writes nothing at all.
    PI_ACT_VW[0] = 1080;
    PM_BNR[0] = 4;
    sim_->ClearLogs();
    set_nr_block(0);
    EXPECT_TRUE(Writes().empty());
}

// Each case points at one level array and one programming routine. A level outside a table writes
// only the block's switch value, except horizontal noise: level 7 still enables it, with zero
// coefficients.
TEST_F(DeinterlacerTest, LevelsOutsideTheTablesSwitchFiltersOffOrLeaveThem) {
    const struct {
        const char* name;
        int* level;
        int value;
        void (*program)(int);
        Trace expected;
    } cases[] = {
        {"motion below the table", PM_MVFLT, -1, set_mvflt, {"091501=1F"}},
        {"motion above the table", PM_MVFLT, 5, set_mvflt, {"091501=1F"}},
        {"motion level 2", PM_MVFLT, 2, set_mvflt,
         {"091501=1F", "091A01=8", "091E01=8", "091B01=8", "091F01=8", "091C01=8", "092001=8", "091D01=10",
          "092101=10"}},
        {"combing level 1", PM_COMB, 1, set_comb, {"093B01=1", "093C01=10", "093D01=80"}},
        {"combing level 2", PM_COMB, 2, set_comb, {"093B01=1", "093C01=14", "093D01=80"}},
        {"combing level 3", PM_COMB, 3, set_comb, {"093B01=1", "093C01=70", "093D01=A0"}},
        {"combing off", PM_COMB, 9, set_comb, {"093B01=0"}},
        {"temporal below the table", PM_TNR, -2, set_nr_tpx, {"0A0801=0"}},
        {"temporal level 3", PM_TNR, 3, set_nr_tpx,
         {"0A0801=3", "0A0901=31", "0A0A01=75", "0A0B01=B9", "0A0C01=FD", "0A0D01=0", "0A0E01=8", "0A0F01=C",
          "0A1001=10", "0A1101=14", "0A1201=18", "0A1301=1C", "0A1401=1F"}},
        {"mosquito above the table", PM_MNR, 4, set_nr_mosq, {"0A1501=0"}},
        {"horizontal level 2", PM_HNR, 2, set_nr_hvpx,
         {"0A7B01=1", "0A7E01=75", "0A7F01=C9", "0A7C01=0", "0A7D01=0"}},
        {"horizontal beyond the table still enables", PM_HNR, 7, set_nr_hvpx,
         {"0A7B01=1", "0A7E01=0", "0A7F01=0", "0A7C01=0", "0A7D01=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The level goes back to 0 after each case, so the next case starts from channel 0's
        // default level.
        c.level[0] = c.value;
        sim_->ClearLogs();
        c.program(0);
        EXPECT_EQ(Writes(), c.expected);
        c.level[0] = 0;
    }
}

// A negative diagonal level writes 16 registers and leaves 0x095F01 at 0. Level 2 writes the full
// run 0x095001..0x096301, which is 0x63 − 0x50 + 1 = 20 registers.
TEST_F(DeinterlacerTest, DiagonalAndMosquitoSetsCoverTheirRegisterRuns) {
    PM_DIAG[0] = -3;
    set_diag(0);
    EXPECT_EQ(Addresses().size(), 16u);
    EXPECT_EQ(Values(0x095F01), std::vector<std::uint32_t>{0});

    sim_->ClearLogs();
    PM_DIAG[0] = 2;
    set_diag(0);
    const auto diag = Addresses();
    ASSERT_EQ(diag.size(), 20u);
    EXPECT_EQ(diag.front(), 0x095001u);
    EXPECT_EQ(diag.back(), 0x096301u);
    EXPECT_EQ(Values(0x095101), std::vector<std::uint32_t>{127});
    EXPECT_EQ(Values(0x095F01), std::vector<std::uint32_t>{50});

    const struct {
        int level;
        std::uint32_t r1C, r20, r29, r2B, r35;
    } mosquito[] = {{1, 0x3F, 0x7F, 0x20, 0x7F, 0x51}, {2, 0x7F, 0x7F, 0x3F, 0xFF, 0}, {3, 0x7F, 0x7F, 0xFF, 0x6F, 0}};
    for (const auto& m : mosquito) {
        sim_->ClearLogs();
        PM_MNR[0] = m.level;
        set_nr_mosq(0);
        const auto run = Addresses();
        // Mosquito levels 1 to 3 each write 0x0A1501 through 0x0A3B01, which is 0x3B − 0x15 + 1 =
        // 39 registers.
        ASSERT_EQ(run.size(), 39u);
        EXPECT_EQ(run.back(), 0x0A3B01u);
        EXPECT_EQ(Values(0x0A1C01).at(0), m.r1C);
        EXPECT_EQ(Values(0x0A2001).at(0), m.r20);
        EXPECT_EQ(Values(0x0A2901).at(0), m.r29);
        EXPECT_EQ(Values(0x0A2B01).at(0), m.r2B);
        EXPECT_EQ(Values(0x0A3501).at(0), m.r35);
    }
}

// Rows 37, 39, 63 and 71 each write 32 registers, with 0x096602 written once. Rows −1, 0, 40 and
// 73 write nothing.
TEST_F(DeinterlacerTest, PullDownSetOnlyForItsRows) {
    const struct {
        int row;
        int pd22, pd23, sf24, th22, th23;
        std::vector<std::uint32_t> control;  // 0x092C01, 0x092D01, 0x093001
        std::uint32_t first;
    } cases[] = {
        {39, 1, 0, 0, 1, 0, {0x4D, 0x88, 0x10}, 24},
        {71, 1, 1, 1, 4, 2, {0xFE, 0x98, 0x42}, 12},
        {63, 0, 1, 0, 0, 0, {0xAD, 0x88, 0x00}, 45},
        {37, 0, 0, 0, 1, 1, {0x0E, 0x88, 0x11}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        PM_SIGMODE[0] = c.row;
        PM_22PD[0] = c.pd22;
        PM_23PD[0] = c.pd23;
        PM_24SF[0] = c.sf24;
        PM_22PDSQTH[0] = c.th22;
        PM_23PDSQTH[0] = c.th23;
        sim_->ClearLogs();
        set_ipregs(0);
        ASSERT_EQ(Addresses().size(), 32u);
        EXPECT_EQ(Values(0x092E01).at(0), c.first);
        EXPECT_EQ(Values(0x096602).size(), 1u);
        EXPECT_EQ((std::vector<std::uint32_t>{Values(0x092C01).at(0), Values(0x092D01).at(0), Values(0x093001).at(0)}),
                  c.control);
    }
    for (int row : {-1, 0, 40, 72 + 1}) {
        PM_SIGMODE[0] = row;
        sim_->ClearLogs();
        set_ipregs(0);
        EXPECT_TRUE(Writes().empty()) << row;
    }
}

// calc_ipohcyc returns 2359 for negative rows and for rows with no entry. On channel 2 it returns
// 2359 even though channel 1's row 0 gives 2200.
TEST(LineCycleTable, ListsItsRowsAndGives2359Elsewhere) {
    const struct {
        int row;
        int cycle;
    } cases[] = {{-1, 2359}, {0, 2200}, {1, 2376}, {2, 3300}, {3, 2359}, {4, 3960}, {10, 2200}, {12, 2640},
                 {36, 2359}, {37, 2376}, {38, 2200}, {39, 2640}, {71, 2359}, {72, 2376}, {73, 2359}, {-5, 2359}};
    for (const auto& c : cases) {
        PM_SIGMODE[1] = c.row;
        EXPECT_EQ(calc_ipohcyc(1), c.cycle) << c.row;
    }
    PM_SIGMODE[1] = 0;
    EXPECT_EQ(calc_ipohcyc(2), 2359);
}

// For these channels the whole chip log, not only the filtered writes, must stay empty after every
// routine.
TEST_F(DeinterlacerTest, ChannelOutsideZeroAndOneChangesNothing) {
    for (int ch : {2, -1, 255}) {
        set_ip(ch);
        set_nr(ch);
        set_ipregs(ch);
        set_ip_lut_L7_EP23(ch);
        set_nr_b_1080p(ch);
    }
    EXPECT_TRUE(sim_->ChipLog().empty());
}

}  // namespace

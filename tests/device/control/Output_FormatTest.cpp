// Output formats from the signal-mode table, custom output timing and the
// genlock commands, on the program started over the shipped table: the
// timing model, the synthesiser word the simulated board latched, the PLL
// dividers and the registers written.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/control/Output_Format.h"
#include "device/video/Fl_open.h"
#include "device/video/Output_Timing.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/drvICS307M.h"
#include "platform/board/SimulatedOutputPins.h"
#include "tests/device/control/CommandFixture.h"

namespace {

using Values = std::vector<std::uint32_t>;

// Each test starts from the program that CommandFixture brings up, with the synthesisers and
// output pins re-initialised. The tests then call Quiet() right before the step whose writes they
// inspect.
class OutputFormatTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // The board's pins as the bring-up leaves them.
        InitICS307M();
        ADG794_IO_Init();
        Quiet();
    }

    // Writes of a register on a channel (channel 1: the bank's copy).
    Values Writes(std::uint32_t address, int ch) const {
        // Takes the bank from the top byte of the address and the register from the next byte; the
        // low byte is not used. Channel 1 uses the bank 11 above. For example, 0x015001 gives bank
        // 1, register 0x50 on channel 0, and bank 0x0C, register 0x50 on channel 1.
        return Written(static_cast<int>((address >> 16) + (ch == 1 ? 11 : 0)), static_cast<int>((address >> 8) & 0xFF));
    }

    const board::SimulatedSynthesisers& Synthesisers() const { return sim->Synthesisers(); }

    // Row `index` of the loaded table, given the timing of a format.
    static void Row(int index, double vTotal, int hTotalTicks, int width, int lines, int vFreq, double clockMhz,
                    int scan) {
        // Writes straight into the loaded table, so each call replaces the whole row. The sync
        // widths and active starts are fixed, which is why every case can expect actVst 20.
        ImodeRow& row = imode[index];
        row.vTotal = vTotal;
        row.hTotal = hTotalTicks;
        row.actWidth = width;
        row.actLines = lines;
        row.vFreq = vFreq;
        row.pixelClock = clockMhz;
        row.scanMode = scan;
        row.actHStart = 192;
        row.actVStart = 20;
        row.hSyncWidth = 44;
        row.vSyncWidth = 5;
        // hSyncNeg 0 and vSyncNeg 1 come out inverted in the timing model, as hsPol 1 and vsPol 0.
        row.hSyncNeg = 0;
        row.vSyncNeg = 1;
    }
};

TEST_F(OutputFormatTest, RowBecomesTheOutputsTimingClockAndDividers) {
    // Every case drives one output from row 60. Each expected hsCycl equals ticks × MHz / 192:
    // 5689 × 74.25 / 192 ≈ 2200, 6144 × 27 / 192 = 864, and 2844 × 148.5 / 192 ≈ 2200. Interlaced
    // rows (scan 1) double the vertical figures: 562.5 lines give vsCycl 1125, and 541 active
    // lines give actVw 1080.
    const struct {
        const char* name;
        int out;
        int genlock;
        std::function<void()> row;  // writes row 60
        int vsCycl;
        int actVw;
        int hsCycl;
        // The table path keeps whole hertz, so a vFreq of 5994 gives 59 and not 59.94.
        float rate;
        std::uint32_t word;  // latched by the output's synthesiser
        int feedback;        // PS_REG_POFBDIV (output 1) or P2_REG_POODIV (output 2)
        int lvdsMode;
    } cases[] = {
        {"interlaced 74.25 MHz row", 0, 0, [] { Row(60, 562.5, 5689, 1920, 541, 5994, 74.25, 1); }, 1125, 1080, 2200,
         59.0f, 0x33B1A1, 8, 0},
        {"progressive 27 MHz row on output 1", 0, 0, [] { Row(60, 625, 6144, 720, 576, 5000, 27, 0); }, 625, 576, 864,
         50.0f, 0x333E21, 4, 2},
        {"progressive 27 MHz row on output 2", 1, 0, [] { Row(60, 625, 6144, 720, 576, 5000, 27, 0); }, 625, 576, 864,
         50.0f, 0x333E21, 1, 2},
        {"progressive 148.5 MHz row on output 2", 1, 0, [] { Row(60, 1125, 2844, 1920, 1080, 6000, 148.5, 0); }, 1125,
         1080, 2200, 60.0f, 0x33B1A1, 0, 2},
        {"genlocked progressive row", 0, 1, [] { Row(60, 1125, 2844, 1920, 1080, 6000, 148.5, 0); }, 1125, 1080, 2200,
         60.0f, 0x33B1A1, 4, 2},
        {"genlocked interlaced row", 0, 1, [] { Row(60, 562.5, 5689, 1920, 541, 6000, 74.25, 1); }, 1125, 1080, 2200,
         60.0f, 0x33B1A1, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from a restarted program with freshly initialised synthesisers.
        // Otherwise the selected rows, dividers and programming counts of one case would carry
        // into the next.
        Restart();
        InitICS307M();
        PM_GENLOCK_ON_OFF = c.genlock;
        c.row();
        // Both registers are preset so the genlock cases show which bits the command changes:
        // 0x004F01 goes from 0xFF to 0xF7, and the 0x1800 bits get set in 0x0C0802, which started
        // at 0.
        sim->SetRegister(0x004F01, 0xFF);
        sim->SetRegister(0x0C0802, 0);
        Quiet();
        // The command must program only the chosen output's synthesiser, and exactly once. The
        // other synthesiser's count must stay where it was.
        const int before[2] = {Synthesisers().Programmings(0), Synthesisers().Programmings(1)};
        EXPECT_EQ(Set_Output_Format(c.out, 60), 1);
        const Output_Timing_Fields f = Output_Fields(c.out);
        EXPECT_EQ(f.vsCycl, c.vsCycl);
        EXPECT_EQ(f.actVw, c.actVw);
        EXPECT_EQ(f.hsCycl, c.hsCycl);
        EXPECT_EQ(f.actVst, 20);
        EXPECT_EQ(f.hsPol, 1);
        EXPECT_EQ(f.vsPol, 0);
        EXPECT_EQ(V_Rate_Buffer[c.out], c.rate);
        EXPECT_EQ(c.out == 0 ? PM_1ST_OUTPUT : PM_2ND_OUTPUT, 60);
        EXPECT_EQ(Synthesisers().Word(c.out), c.word) << std::hex << Synthesisers().Word(c.out);
        EXPECT_EQ(Synthesisers().Programmings(c.out), before[c.out] + 1);
        EXPECT_EQ(Synthesisers().Programmings(1 - c.out), before[1 - c.out]);
        EXPECT_EQ(c.out == 0 ? PS_REG_POFBDIV : P2_REG_POODIV, c.feedback);
        EXPECT_EQ(board::SimulatedLvdsMode(*sim, c.out), c.lvdsMode);
        // The output restarts last, after its picture is built.
        const Values enable0 = Writes(0x015001, 0);
        ASSERT_GE(enable0.size(), 2u);
        EXPECT_EQ(Values(enable0.end() - 2, enable0.end()), (Values{242, 243}));
        // Output 2 follows the genlocked output 1.
        if (c.genlock != 0) {
            EXPECT_EQ(sim->Register(0x004F01), 0xF7u);
            EXPECT_EQ(sim->Register(0x0C0802) & 0x1800u, 0x1800u);
        }
    }
}

TEST_F(OutputFormatTest, RowAtTheTableLimitsGivesItsTimingWhole) {
    // Every row field is at the table's maximum, with scan 1, and the sync widths and active
    // starts are at their maximum too. The timing fields must hold all of it without wrapping:
    // 65535 × 1000 / 192 ≈ 341328.
    Row(60, kImodeMaxLines, kImodeMaxTicksPerLine, kImodeMaxPixels, kImodeMaxLines, kImodeMaxFieldRate,
        kImodeMaxPixelClockMHz, 1);
    imode[60].actHStart = imode[60].hSyncWidth = kImodeMaxPixels;
    imode[60].actVStart = imode[60].vSyncWidth = kImodeMaxLines;
    EXPECT_EQ(Set_Output_Format(0, 60), 1);
    const Output_Timing_Fields f = Output_Fields(0);
    EXPECT_EQ(f.hsCycl, 341328);  // 65535 ticks at 1000 MHz
    EXPECT_EQ(f.vsCycl, 32766);
    EXPECT_EQ(f.actVw, 32764);
    // The start plus the width must come to twice the maximum pixel count, so neither field is
    // clipped to fit the other.
    EXPECT_EQ(f.actHst + f.actHw, 2 * kImodeMaxPixels);
}

// The register here is channel 1's 0x50, in bank 0x0C. In display mode 1 its last two writes are
// 0, 0. In modes 4 and 5 it gets the same 242, 243 sequence that output 1 gets.
TEST_F(OutputFormatTest, Output2IsRestartedOnlyWhereItHasItsOwnPicture) {
    const struct {
        int mode;
        Values restart;
    } cases[] = {{1, {0, 0}}, {4, {242, 243}}, {5, {242, 243}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PM_DISPLAY_MODE = c.mode;
        Quiet();
        ASSERT_EQ(Set_Output_Format(1, 2), 1);
        const Values enable1 = Writes(0x015001, 1);
        ASSERT_GE(enable1.size(), 2u);
        EXPECT_EQ(Values(enable1.end() - 2, enable1.end()), c.restart);
    }
}

TEST_F(OutputFormatTest, WideOutputsSetTheWideFlag) {
    // A 2560-pixel row in display mode 1 writes 0x80 to register 0x7F of bank 1 on both channels.
    // Row 2 in mode 5 writes 0 on channel 0 and nothing on channel 1.
    Row(60, 1125, 2844, 2560, 1080, 6000, 148.5, 0);
    PM_DISPLAY_MODE = 1;
    Set_Output_Format(0, 60);
    EXPECT_EQ(Writes(0x017F01, 0), Values{0x80});
    EXPECT_EQ(Writes(0x017F01, 1), Values{0x80});
    Quiet();
    PM_DISPLAY_MODE = 5;
    Set_Output_Format(0, 2);
    EXPECT_EQ(Writes(0x017F01, 0), Values{0});
    EXPECT_TRUE(Writes(0x017F01, 1).empty());
}

TEST_F(OutputFormatTest, BadRowOrOutputChangesNothing) {
    // With a vTotal below one line, row 60 is rejected like the out-of-range rows.
    Row(60, 0.4, 2844, 1920, 1080, 6000, 148.5, 0);  // no whole line
    const struct {
        int out;
        int row;
        const char* printed;
    } cases[] = {
        {0, 250, "no format param\n"}, {0, 255, "no format param\n"}, {1, 249, "no format param\n"},
        {0, -1, "no format param\n"},  {0, 60, "no format param\n"},  {2, 2, ""},
        {-1, 2, ""},                   {255, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.out << " row " << c.row);
        Quiet();
        EXPECT_EQ(Set_Output_Format(c.out, c.row), 0);
        EXPECT_EQ(TakeOutput(), c.printed);
        // The start-up state must survive every refusal: panel totals stay 1125, output 1's active
        // start stays 41, the rate and selected rows stay 0, and no register is written.
        EXPECT_EQ(PS_PANEL_VS_CYCL, 1125);
        EXPECT_EQ(P2_PANEL_VS_CYCL, 1125);
        EXPECT_EQ(PS_PANEL_ACT_VST, 41);
        EXPECT_EQ(V_Rate_Buffer[0], 0.0f);
        EXPECT_EQ(PM_1ST_OUTPUT, 0);
        EXPECT_EQ(PM_2ND_OUTPUT, 0);
        EXPECT_TRUE(sim->ChipWrites().empty());
    }
}

// The custom setters only store fields; none of the calls below reaches the chip.
TEST_F(OutputFormatTest, CustomFieldsWaitForSetAll) {
    EXPECT_EQ(Set_Custom_Output_Timing_H_Sync(0, 44), 1);
    Set_Custom_Output_Timing_H_Back_Porch(0, 148);
    // The active start is computed when the back porch is set, as sync width plus back porch: 44 +
    // 148 = 192.
    EXPECT_EQ(PS_PANEL_ACT_HST, 192);
    EXPECT_EQ(H_Back_Porch_Buffer[0], 148);
    Set_Custom_Output_Timing_H_Sync(0, 60);
    EXPECT_EQ(PS_PANEL_ACT_HST, 192);  // a back porch set earlier is not recomputed

    Set_Custom_Output_Timing_V_Sync(1, 6);
    Set_Custom_Output_Timing_V_Back_Porch(1, 30);
    // The vertical start follows the same rule: 6 + 30 = 36.
    EXPECT_EQ(P2_PANEL_ACT_VST, 36);
    EXPECT_EQ(V_Back_Porch_Buffer[1], 30);
    // The custom rate keeps hundredths, so 5994 becomes 59.94.
    Set_Custom_Output_Timing_V_Rate(1, 5994);
    EXPECT_EQ(V_Rate_Buffer[1], 59.94f);
    Set_Custom_Output_Timing_H_Polarity(1, 1);
    Set_Custom_Output_Timing_V_Polarity(1, 0);
    // The polarity setters store the inverse: H polarity 1 gives HS_POL 0, and V polarity 0 gives
    // VS_POL 1.
    EXPECT_EQ(P2_PANEL_HS_POL, 0);
    EXPECT_EQ(P2_PANEL_VS_POL, 1);
    Set_Custom_Output_Timing_Interlaced(0, 1);
    Set_Custom_Output_Timing_H_Rate(0, 1234);
    EXPECT_EQ(PS_PANEL_SCANMODE, 1);
    EXPECT_TRUE(sim->ChipWrites().empty());

    // Outputs other than 0 and 1 are refused by each setter. The rate buffers below show that
    // nothing was stored.
    for (int out : {2, -1, 255}) {
        EXPECT_EQ(Set_Custom_Output_Timing_V_Rate(out, 5000), 0);
        EXPECT_EQ(Set_Custom_Output_Timing_H_Back_Porch(out, 10), 0);
        EXPECT_EQ(Set_Custom_Output_Timing_Set_All(out, 1), 0);
    }
    EXPECT_EQ(V_Rate_Buffer[0], 0.0f);
    EXPECT_EQ(V_Rate_Buffer[1], 59.94f);
}

TEST_F(OutputFormatTest, SetAllProgramsTheOutputFromItsFields) {
    // Set_All prints a header, one line per field and a pixel clock line, fourteen lines in all.
    // It programs the synthesiser only in the cases with a nonzero word; the overflowing totals
    // and the missing rate latch nothing.
    const struct {
        const char* name;
        int out;
        int hTotal;
        int vTotal;
        int rate;  // 0.01 Hz
        std::string clockLine;
        std::uint32_t word;  // 0: none latched
    } cases[] = {
        {"output 1 at 148.5 MHz", 0, 2200, 1125, 6000, "Set_Output_Format ID = 7 output_1_PCLK = 74250000", 0x33B1A1},
        {"output 2 at 27 MHz", 1, 858, 525, 5994, "Set_Output_Format ID = 7 output_2_PCLK = 26999972", 0x333E21},
        {"totals whose product passes 32 bits", 0, 65535, 65535, 65535,
         "Set_Output_Format ID = 7 output_1_PCLK = 1073741823", 0},
        {"no rate yet", 1, 2200, 1125, 0, "Set_Output_Format ID = 7 output_2_PCLK = 0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        InitICS307M();
        Set_Custom_Output_Timing_H_Total(c.out, c.hTotal);
        Set_Custom_Output_Timing_V_Total(c.out, c.vTotal);
        if (c.rate != 0) Set_Custom_Output_Timing_V_Rate(c.out, c.rate);
        Quiet();
        const int before = Synthesisers().Programmings(c.out);
        EXPECT_EQ(Set_Custom_Output_Timing_Set_All(c.out, 7), 1);
        const auto lines = TakeLines();
        const std::string prefix = c.out == 0 ? "PS_PANEL_" : "P2_PANEL_";
        ASSERT_EQ(lines.size(), 14u);
        EXPECT_EQ(lines[0], "Set_Output_Format : ");
        EXPECT_EQ(lines[1], prefix + "HS_CYCL = " + std::to_string(c.hTotal));
        // The scan mode is 0 because no interlaced setter ran in these cases.
        EXPECT_EQ(lines[12], prefix + "SCANMODE = 0");
        EXPECT_EQ(lines[13], c.clockLine);
        // Cases with a word get exactly one programming; the others get none.
        EXPECT_EQ(Synthesisers().Programmings(c.out), before + (c.word != 0 ? 1 : 0));
        if (c.word != 0) {
            EXPECT_EQ(Synthesisers().Word(c.out), c.word) << std::hex << Synthesisers().Word(c.out);
        }
    }
}

// Genlock on sets PM_GENLOCK_ON_OFF and switches the simulated pixel clock source. The PLL
// commands below act on that flag.
TEST_F(OutputFormatTest, GenlockSwitchesTheClockAndItsPll) {
    EXPECT_EQ(Set_Output_Genlock_OnOff(1), 1);
    EXPECT_EQ(TakeOutput(), "Set_Output_Genlock_OnOff 1\n");
    EXPECT_EQ(PM_GENLOCK_ON_OFF, 1);
    EXPECT_EQ(board::SimulatedPixelClockSource(*sim), board::PixelClockSource::Genlock);

    // Output 1's PLL for genlock, inside the update bracket.
    PS_PANEL_SCANMODE = 0;
    Quiet();
    // With progressive scan, output 1's PLL command writes 0x45 to 0x47 and then 0x44 inside the
    // update bracket, with 4 in 0x46.
    Set_Genlock_Output_Format_PLL(0);
    EXPECT_EQ(TakeOutput(), "CH1 set PLL\n");
    EXPECT_EQ(WriteTrace(), (std::vector<std::string>{"00:04=4924", "00:45=0", "00:46=4", "00:47=1", "00:44=1",
                                                      "00:04=1D49"}));
    Quiet();
    Set_Genlock_Output_Format_PLL_Close(0);  // only while genlock is off
    EXPECT_TRUE(WriteTrace().empty());

    // Output 2 follows output 1.
    sim->SetRegister(0x004F01, 0xFF);
    sim->SetRegister(0x0C0802, 0x0321);
    Quiet();
    // Output 2 gets no PLL writes of its own. Register 0x4F goes from 0xFF to 0xF7, and 0x0C08
    // gets 0x1800 ORed in: 0x0321 | 0x1800 = 0x1B21.
    Set_Genlock_Output_Format_PLL(1);
    EXPECT_EQ(WriteTrace(), (std::vector<std::string>{"00:04=4924", "00:4F=F7", "0C:08=1B21", "00:04=1D49"}));
    EXPECT_EQ(TakeOutput(), "");

    // With genlock off, the source is internal again and the PLL command writes nothing for either
    // output. Only the close command for output 1 writes, repeating the same sequence with 8 in
    // 0x46.
    Set_Output_Genlock_OnOff(0);
    EXPECT_EQ(board::SimulatedPixelClockSource(*sim), board::PixelClockSource::Internal);
    Quiet();
    Set_Genlock_Output_Format_PLL(0);
    Set_Genlock_Output_Format_PLL(1);
    EXPECT_TRUE(WriteTrace().empty());
    Set_Genlock_Output_Format_PLL_Close(1);
    EXPECT_TRUE(WriteTrace().empty());
    Set_Genlock_Output_Format_PLL_Close(0);
    EXPECT_EQ(TakeOutput(), "CH1 set PLL Close\n");
    EXPECT_EQ(WriteTrace(), (std::vector<std::string>{"00:04=4924", "00:45=0", "00:46=8", "00:47=1", "00:44=1",
                                                      "00:04=1D49"}));
}

TEST_F(OutputFormatTest, OneShotPulsesForOneSecond) {
    // Starting from 0x81, the one-shot writes 0xC1 (0x81 with bit 0x40 set) and then restores 0x81
    // at 500 ms. The call returns only after one simulated second.
    sim->SetRegister(0x010F01, 0x81);
    const std::uint64_t start = clock.NowUs();
    Set_Genlock_Output_One_Shot(0);
    EXPECT_EQ(Writes(0x010F01, 0), (Values{0xC1, 0x81}));
    const auto writes = sim->ChipWrites();
    EXPECT_EQ(writes.back().timeUs - start, 500000u);
    EXPECT_EQ(clock.NowUs() - start, 1000000u);
}

}  // namespace

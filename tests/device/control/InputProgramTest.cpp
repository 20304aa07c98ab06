// ZORVA-sim on a pseudo-terminal with input signals on the simulated board:
// the start identifies each channel's input against the shipped table. The
// identification prints nothing of its own, so the test reads what it left
// in the chip through the text console.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/device/control/ProgramFixture.h"

namespace {

using namespace program_test;

// The first sixteen registers of a bank as the text console's "read" shows
// them: the row "00" after the line naming the bank.
std::optional<std::vector<unsigned>> firstRow(const Lines& lines, const std::string& bank) {
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != bank) continue;
        std::istringstream row(lines[i + 2]);
        std::string label;
        row >> label;
        if (label != "00") return std::nullopt;
        std::vector<unsigned> values;
        for (std::string value; row >> value;) values.push_back(std::stoul(value, nullptr, 16));
        if (values.size() != 16) return std::nullopt;
        return values;
    }
    return std::nullopt;
}

TEST(InputProgram, StartIdentifiesTheInputOfEachChannel) {
    ZorvaConsole console(ZorvaConsole::Options{"", {{"ZORVA_SIM_INPUT", "1080p60,none"}}});
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();

    ASSERT_TRUE(console.WriteLine("read ZORVA BANK26"));  // the input measurement
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK7"));   // channel 0's input sync control
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK18"));  // channel 1's
    ASSERT_TRUE(console.WriteLine("quit"));
    const auto lines = console.ReadUntil("quit");
    ASSERT_TRUE(lines.has_value()) << console.Output();

    const auto measurement = firstRow(*lines, "BANK26");
    const auto channel0 = firstRow(*lines, "BANK7");
    const auto channel1 = firstRow(*lines, "BANK18");
    ASSERT_TRUE(measurement && channel0 && channel1) << console.Output();
    // Channel 0 measures 1080p60: 2844 ticks a line (count 2843), 1125 lines.
    EXPECT_EQ((*measurement)[8] | (*measurement)[9] << 8, 2843u);
    EXPECT_EQ((*measurement)[10] | (*measurement)[11] << 8, 1125u);
    // Channel 0 found its row and its build set the progressive sync mode
    // (bits 0-1 = 1) with both syncs positive (bits 3-4 clear); channel 1
    // found none.
    EXPECT_EQ((*channel0)[9], 0x01u);
    EXPECT_EQ((*channel1)[9] & 0x01, 0x01u);
    EXPECT_EQ(console.WaitExit(), 1);
}

TEST(InputProgram, InterlacedInputsGetTheLineCycleOfTheirPixelTotal) {
    ZorvaConsole console(ZorvaConsole::Options{"", {{"ZORVA_SIM_INPUT", "1080i60,480i59.94"}}});
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();

    ASSERT_TRUE(console.WriteLine("read ZORVA BANK9"));   // channel 0's de-interlacer
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK20"));  // channel 1's
    ASSERT_TRUE(console.WriteLine("quit"));
    const auto lines = console.ReadUntil("quit");
    ASSERT_TRUE(lines.has_value()) << console.Output();
    const auto channel0 = firstRow(*lines, "BANK9");
    const auto channel1 = firstRow(*lines, "BANK20");
    ASSERT_TRUE(channel0 && channel1) << console.Output();
    // 2200 pixels at 74.25 MHz: 2198; 858 pixels at 13.5 MHz: 5.5 x 858 - 2.
    EXPECT_EQ((*channel0)[8] | (*channel0)[9] << 8, 2198u);
    EXPECT_EQ((*channel1)[8] | (*channel1)[9] << 8, 4717u);
    EXPECT_EQ(console.WaitExit(), 1);
}

TEST(InputProgram, TableOfExtremeRowsIsRefusedRowByRowAndTheStartRunsOn) {
    // Tolerances that match any input, with totals and sizes no timing has:
    // those rows keep their places, empty, and match nothing; then one row
    // at every limit, which is taken and matches.
    const std::string table =
        "id,vTotal,vTotalTol,groupId,hTotal,hTotalTol,name,actWidth,actLines,col9,vFreq,vFreqTol,actHStart,"
        "actVStart,hSyncWidth,vSyncWidth,hSyncNeg,vSyncNeg,pixelClock,used,colorSpace,sf24,scanMode,aspect\n"
        "0,1125,2147483647,0,2844,2147483647,lines,1920,2147483647,0,6000,2147483647,192,41,44,5,0,0,148.5,0,1,0,1,1\n"
        "1,1125,16383,0,2147483647,2147483647,ticks,2147483647,1080,0,6000,2147483647,2147483647,41,44,5,0,0,"
        "99999999999,0,1,0,0,1\n"
        "2,-1125,2147483647,0,-2844,2147483647,negative,-1920,-1080,0,-6000,2147483647,-192,-41,-44,-5,0,0,-148.5,0,1,0,"
        "-1,1\n"
        "3,16383,16383,0,65535,65535,limits,16383,16383,0,100000,100000,16383,16383,16383,16383,1,1,1000,0,1,0,1,1\n";
    ZorvaConsole console(ZorvaConsole::Options{"", {{"ZORVA_SIM_INPUT", "1080i60,1080p60"}}});
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", table));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();
    for (const char* refusal : {"Load_Imode_TBL line 2 refused: actLines 2147483647 outside 0 to 16383",
                                "Load_Imode_TBL line 3 refused: hTotal 2147483647 outside 0 to 65535",
                                "Load_Imode_TBL line 4 refused: vTotal -1125 outside 0 to 16383",
                                "Load_Imode_TBL imode_p = 4"}) {
        EXPECT_NE(console.Output().find(refusal), std::string::npos) << refusal << "\n" << console.Output();
    }

    // Both channels were identified as the row at the limits and built on it.
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK9"));
    ASSERT_TRUE(console.WriteLine("quit"));
    const auto lines = console.ReadUntil("quit");
    ASSERT_TRUE(lines.has_value()) << console.Output();
    const auto channel0 = firstRow(*lines, "BANK9");
    ASSERT_TRUE(channel0) << console.Output();
    // 65535 ticks at 1000 MHz are 341328 pixels: 148.5 / 2000 x 341328 - 2.
    EXPECT_EQ((*channel0)[8] | (*channel0)[9] << 8, 25341u);
    EXPECT_EQ(console.WaitExit(), 1);
}

TEST(InputProgram, UnknownInputNameIsReportedAndTheChannelHasNoSignal) {
    ZorvaConsole console(ZorvaConsole::Options{"", {{"ZORVA_SIM_INPUT", "4k120"}}});
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();
    EXPECT_NE(console.Output().find("unknown input \"4k120\" on channel 0"), std::string::npos) << console.Output();
    ASSERT_TRUE(console.WriteLine("quit"));
    EXPECT_EQ(console.WaitExit(), 1);
}

}  // namespace

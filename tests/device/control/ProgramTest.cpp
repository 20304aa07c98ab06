// ZORVA-sim as a separate process on a pseudo-terminal, the way the device
// program meets its controller on the serial console.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "device/control/Rs232_Module.h"
#include "tests/device/control/ProgramFixture.h"

namespace {

using namespace program_test;

// True when `expected` appear in `lines` in this order (others may lie
// between them).
bool inOrder(const Lines& lines, const Lines& expected) {
    std::size_t next = 0;
    for (const std::string& line : lines) {
        if (next < expected.size() && line == expected[next]) ++next;
    }
    return next == expected.size();
}

class ProgramTest : public ::testing::Test {
protected:
    // Starts the program and reads its start transcript up to the
    // unprompted acknowledge.
    Lines StartProgram() {
        EXPECT_TRUE(console.Start());
        const auto lines = console.ReadUntil(":FRVC06");
        EXPECT_TRUE(lines.has_value()) << console.Output();
        return lines.value_or(Lines{});
    }

    ZorvaConsole console;
};

TEST_F(ProgramTest, StartTranscriptEndsWithOneUnpromptedAcknowledge) {
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    const Lines lines = StartProgram();
    EXPECT_TRUE(inOrder(lines, {"Video Processor Start...!", "System initial...", "Version : V 1.93",
                                "Pending for 5 secone!", "set_evb: start", "Set System Param", "Set P2 Param",
                                "Load_Imode_TBL imode_p = 73"}))
        << console.Output();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Video Processor Start...!");
    // The reply leaves as CR LF, the start lines with the CR they carry.
    EXPECT_NE(console.Output().find("\n:FRVC06\r\n"), std::string::npos);
    EXPECT_NE(console.Output().find("Video Processor Start...!\r\r\n"), std::string::npos);
    const auto settings = console.TerminalSettings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->c_lflag & ECHO, 0u);
}

TEST_F(ProgramTest, FramesAreAnsweredOnceAndQuitEndsWithResult1AndEchoOn) {
    for (const char* name : {"ZORVA_1", "TELVARO_SigModeTBL_1.csv", "ZORX_GPIO_Driver_1.ko", "netrun_1.sh"}) {
        ASSERT_TRUE(console.WriteFile(name, "left over"));
    }
    StartProgram();
    for (const char* name : {"ZORVA_1", "TELVARO_SigModeTBL_1.csv", "ZORX_GPIO_Driver_1.ko", "netrun_1.sh"}) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(console.Root()) / name)) << name;
    }

    // Two frames in one write, each followed by the empty line its CR makes,
    // a line that is no frame, and a text console command.
    ASSERT_TRUE(console.Write(":TOVC0200000070000000000000\r\n:TOVC020000007B0002140081\r\n"));
    ASSERT_TRUE(console.WriteLine(" :TOVC0200000070000000000000"));
    ASSERT_TRUE(console.WriteLine("write ZORVA BANK3 0x20 = 0x7F 1"));
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK3"));
    ASSERT_TRUE(console.WriteLine("quit"));
    const auto lines = console.ReadUntil("quit");
    ASSERT_TRUE(lines.has_value()) << console.Output();
    ASSERT_GE(lines->size(), 9u);
    EXPECT_EQ((*lines)[0], ":FRVC06");
    EXPECT_EQ((*lines)[1], ":FRVC06");
    EXPECT_EQ((*lines)[2], "ZORVA REG BANK3 0x20 = 0x7F 1");
    EXPECT_EQ((*lines)[4], "BANK3");
    EXPECT_EQ((*lines)[8], "20  7F   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0 ");

    EXPECT_EQ(console.WaitExit(), 1);
    const auto settings = console.TerminalSettings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_NE(settings->c_lflag & ECHO, 0u);
}

TEST_F(ProgramTest, BadInputNeverCrashesTheProgram) {
    StartProgram();
    ASSERT_TRUE(console.WriteLine(std::string(300, 'x') + ":TOVC0200000070000000000000"));
    ASSERT_TRUE(console.WriteLine(":TOVC0200GGGGGGGGGGGGGGGG"));
    ASSERT_TRUE(console.WriteLine("write ZORVA BANK 0x = 0x 9"));
    ASSERT_TRUE(console.WriteLine("read"));
    // Bytes that are no text: that line never runs, the next one does.
    ASSERT_TRUE(console.Write(std::string("\x01\x7f\x1b[A quit", 10) + "\r\n"));
    ASSERT_TRUE(console.WriteLine("quit"));
    const std::optional<int> exit = console.WaitExit();
    EXPECT_EQ(exit, 1) << console.Output();
    const auto lines = console.ReadUntil("quit", 0);
    ASSERT_TRUE(lines.has_value()) << console.Output();
    EXPECT_EQ(*lines, (Lines{":FRVC06", "Input format error,no write width !", "Input format error,no read register address !"}));
}

// The console's users on the real terminal path: a controller polling
// after line noise, and a person typing slowly and correcting a typo.
TEST_F(ProgramTest, NoiseCostsOnlyItsOwnLineAndAPersonTypesAtTheirOwnPace) {
    StartProgram();
    const std::string frame = ":TOVC0200000070000000000000";
    // A noise byte (as a BREAK reads) shares the first frame's line.
    ASSERT_TRUE(console.Write(std::string("\0", 1)));
    int answered = 0;
    for (int n = 0; n < 6; ++n) {
        ASSERT_TRUE(console.WriteLine(frame));
        usleep(40 * 1000);
    }
    ASSERT_TRUE(console.WriteLine(frame + " last"));
    for (std::optional<std::string> line = console.ReadLine(); line; line = console.ReadLine(2000)) {
        if (*line == ":FRVC06") ++answered;
        if (answered == 6) break;
    }
    EXPECT_EQ(answered, 6) << console.Output();
    EXPECT_EQ(console.ReadLine(300), std::nullopt) << console.Output();

    // Lines ended by a carriage return alone run.
    ASSERT_TRUE(console.Write(frame + "\r"));
    EXPECT_EQ(console.ReadLine(), ":FRVC06");

    // Slower than any quiet gap, with a typo taken back.
    for (const char key : std::string("quix\x7ft\r")) {
        ASSERT_TRUE(console.Write(std::string(1, key)));
        usleep((kConsoleQuietGapMs + 100) * 1000);
    }
    EXPECT_EQ(console.WaitExit(), 1) << console.Output();
}

// A person's corrections on the real terminal path: Backspace or Delete
// take back an accented letter or an arrow key whole, and a TAB is text.
TEST_F(ProgramTest, APersonsCorrectedLineRuns) {
    StartProgram();
    const struct {
        std::vector<std::string> keys;
        const char* shows;
    } cases[] = {
        {{"read ZORVA BANK", "\xC3\xA9", "\x08", "5", "\r"}, "BANK5"},
        {{"read ZORVA BANK7", "\x1B[A", "\x7F", "\r"}, "BANK7"},
        {{"read\tZORVA BANK3", "\r"}, "BANK3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        for (const std::string& key : c.keys) {
            ASSERT_TRUE(console.Write(key));
            usleep(50 * 1000);
        }
        EXPECT_TRUE(console.ReadUntil(c.shows).has_value()) << console.Output();
    }
    ASSERT_TRUE(console.WriteLine("quit"));
    EXPECT_EQ(console.WaitExit(), 1) << console.Output();
}

}  // namespace

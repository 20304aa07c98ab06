// ZORVA-sim over a pseudo-terminal when a file transfer does not go as
// planned: what the sender still sends after a refusal, or after a finished
// transfer, never acts; a full disk is found at once; a logo capture killed
// midway leaves nothing behind after the next start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include "device/control/Firmware_Update.h"
#include "device/control/Rs232_Module.h"
#include "tests/device/control/SmallFolder.h"
#include "tests/device/control/UpdateParts.h"
#include "tests/support/zorva_console/ZorvaConsole.h"

namespace {

using namespace update_test;
using zorva_test::ZorvaConsole;

const std::string kFrame = ":TOVC0200000070000000000000";

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int answers(const std::string& output) {
    int n = 0;
    for (std::size_t at = output.find(":FRVC06"); at != std::string::npos; at = output.find(":FRVC06", at + 1)) ++n;
    return n;
}

// Text lines that would act if they ran: a frame that is answered and a
// line that ends the program.
std::string actingText() { return "\r\n" + kFrame + "\r\nabcquitxyz\r\n"; }

class UpdateRefusalProgramTest : public ::testing::Test {
protected:
    explicit UpdateRefusalProgramTest(ZorvaConsole::Options options = {}) : console(std::move(options)) {}

    bool StartProgram() {
        return console.WriteFile("TELVARO_SigModeTBL.csv", readAll(ZORVA_TABLE_FILE)) &&
               console.WriteFile("ZORVA", "old program") && console.Start() &&
               console.ReadUntil(":FRVC06").has_value();
    }

    std::string Path(const char* name) const { return console.Root() + "/" + name; }
    bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }
    std::string Contents(const char* name) const { return readAll(Path(name)); }

    // Nothing of what was just sent is answered, and the program runs on.
    void ExpectNothingActs() {
        EXPECT_EQ(console.ReadLine(300), std::nullopt) << console.Output();
        EXPECT_TRUE(console.Running());
    }

    // After a quiet gap a frame is answered again, at the first try: the
    // gap is judged by when the bytes arrived, however slowly the program
    // reads them.
    bool AnsweredAfterQuietGap() {
        usleep((kConsoleQuietGapMs + 300) * 1000);
        return console.WriteLine(kFrame) && console.ReadLine(1000) == ":FRVC06";
    }

    ZorvaConsole console;
};

// A chunk more than announced is no transfer any more: each of its lines
// that holds binary is dropped alone, and the controller's next frame is
// answered at once.
TEST_F(UpdateRefusalProgramTest, TheLinesOfAChunkSentAfterAFinishedTransferThatHoldBinaryNeverAct) {
    ASSERT_TRUE(StartProgram()) << console.Output();
    const std::string body = makeBody(1000);
    ASSERT_EQ(Transfer(console, 1, makeChunks(body, sumOf(body))), Lines(3, ":FRVC06")) << console.Output();
    ASSERT_EQ(Contents("ZORVA"), body);

    // Binary, with every control character a terminal knows, and commands
    // that would act on lines it shares with them.
    std::string extra = makeBody(kChunk);
    const std::string acting = "\x01" + kFrame + "\x02" "abcquitxyz\x03";
    extra.replace(100, acting.size(), acting);
    ASSERT_TRUE(console.Write(extra + "\r\n"));
    ExpectNothingActs();
    ASSERT_TRUE(console.WriteLine(kFrame));
    EXPECT_EQ(console.ReadLine(), ":FRVC06") << console.Output();
    EXPECT_TRUE(console.Running());
    EXPECT_EQ(answers(console.Output()), 1 + 3 + 1) << console.Output();
}

TEST_F(UpdateRefusalProgramTest, WhatTheSenderSendsAfterARefusalNeverActsUntilTheLineIsQuiet) {
    ASSERT_TRUE(console.WriteFile("ZORX_GPIO_Driver_1.ko/in-the-way", ""));
    ASSERT_TRUE(StartProgram()) << console.Output();
    const std::string body = makeBody(3968);
    struct Case {
        const char* name;
        int subCode;
        std::vector<std::string> chunks;
        std::string reason;
    };
    const Case cases[] = {
        {"header refused", 1, makeChunks(body, sumOf(body), kFirmwareUpdateMaxFileSize + 1),
         "Firmware error: the file has 67108865 bytes, more than the 67108864 taken"},
        {"temporary file not creatable", 4, makeChunks(body, sumOf(body)),
         "GPIO Driver error: create ZORX_GPIO_Driver_1.ko: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = answers(console.Output());
        EXPECT_EQ(Transfer(console, c.subCode, c.chunks), (Lines{":FRVC06", c.reason, ":FRVC15"}))
            << console.Output();
        // The sender goes on with the rest of its part, and more.
        for (std::size_t n = 1; n < c.chunks.size(); ++n) ASSERT_TRUE(console.Write(c.chunks[n]));
        std::string text(kChunk, ' ');
        text.replace(0, actingText().size(), actingText());
        ASSERT_TRUE(console.Write(text));
        ExpectNothingActs();
        EXPECT_TRUE(AnsweredAfterQuietGap()) << console.Output();
        EXPECT_EQ(answers(console.Output()), before + 2) << console.Output();
        EXPECT_EQ(Contents("ZORVA"), "old program");
    }
}


// A controller that waits a little more than the gap after a refusal is
// heard every time, also when the 2 s timer's input measurement holds the
// loop while its query arrives: the transfer's command restarts the timer,
// and the refusal of the last chunk comes 1.4 s later, so the timer's tick
// holds the loop from about 0.6 s after the refusal on.
class MeasuringProgramTest : public UpdateRefusalProgramTest {
protected:
    // Inputs on both channels, so that the tick's measurement takes its time.
    MeasuringProgramTest()
        : UpdateRefusalProgramTest(ZorvaConsole::Options{{}, {{"ZORVA_SIM_INPUT", "1080p60,1080p60"}}}) {}
};

TEST_F(MeasuringProgramTest, AQueryThatWaitedTheGapAfterARefusalIsAlwaysAnswered) {
    ASSERT_TRUE(StartProgram()) << console.Output();
    const std::string body = makeBody(1000);
    const auto chunks = makeChunks(body, static_cast<std::uint16_t>(sumOf(body) + 1));
    for (const int delayMs : {600, 800, 1000, 1500}) {
        SCOPED_TRACE("query " + std::to_string(delayMs) + " ms after the refusal");
        const Lines lines = Transfer(console, 1, chunks, [](std::size_t) { usleep(1400 * 1000); });
        ASSERT_FALSE(lines.empty()) << console.Output();
        ASSERT_EQ(lines.back(), ":FRVC15") << console.Output();
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        ASSERT_TRUE(console.WriteLine(kFrame));
        EXPECT_EQ(console.ReadLine(2000), ":FRVC06") << console.Output();
        EXPECT_EQ(Contents("ZORVA"), "old program");
    }
}

// A controller that never stops polling after a refusal is heard again once
// the throwing away has reached its bound: the frames sent inside it are
// lost, the later ones are answered while the stream goes on.
TEST_F(UpdateRefusalProgramTest, AControllerPollingWithoutPauseIsAnsweredOnceTheBoundHasPassed) {
    ASSERT_TRUE(StartProgram()) << console.Output();
    const std::string body = makeBody(3968);
    const auto chunks = makeChunks(body, sumOf(body), kFirmwareUpdateMaxFileSize + 1);
    ASSERT_EQ(Transfer(console, 1, chunks),
              (Lines{":FRVC06", "Firmware error: the file has 67108865 bytes, more than the 67108864 taken", ":FRVC15"}))
        << console.Output();
    const int before = answers(console.Output());
    // A frame every 40 ms for twice the bound, with no quiet gap anywhere.
    const int frames = static_cast<int>(2 * kConsoleQuietBoundMs / 40);
    for (int n = 0; n < frames; ++n) {
        ASSERT_TRUE(console.WriteLine(kFrame));
        usleep(40 * 1000);
    }
    while (console.ReadLine(500).has_value()) {
    }
    const int answered = answers(console.Output()) - before;
    EXPECT_GT(answered, 0) << console.Output();
    EXPECT_LT(answered, frames) << console.Output();
    EXPECT_TRUE(console.Running());
}

TEST_F(UpdateRefusalProgramTest, AFullDiskIsRefusedAtOnceAndKeepsTheOldFiles) {
    SmallFolder disk;
    if (const std::string why = disk.Mount(console.Root(), "size=2m"); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(console.WriteFile("MYLOG.TXT", "old log line\r\n"));
    ASSERT_TRUE(StartProgram()) << console.Output();

    struct Case {
        const char* name;
        std::uint32_t fileSize;
        std::size_t fillAfterFirstChunk;  // bytes written by somebody else meanwhile
        std::size_t fillBefore;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"larger than the free space", 3u << 20, 0, 0, "Firmware error: the file has 3145728 bytes, but only "},
        {"the disk fills up during the transfer", 1536u << 10, 1u << 20, 0,
         "Firmware error: write ZORVA_1: No space left on device"},
        {"the disk is full already", 1000, 0, 8u << 20, "Firmware error: the file has 1000 bytes, but only 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Contents("MYLOG.TXT");
        const std::string body = makeBody(c.fileSize);
        const auto chunks = makeChunks(body, sumOf(body));
        if (c.fillBefore != 0) fill(console.Root(), "filler", c.fillBefore);
        const Lines lines = Transfer(console, 1, chunks, [&](std::size_t n) {
            if (n == 0 && c.fillAfterFirstChunk != 0) fill(console.Root(), "filler", c.fillAfterFirstChunk);
        });
        ASSERT_GE(lines.size(), 3u) << console.Output();
        EXPECT_EQ(lines.back(), ":FRVC15");
        EXPECT_EQ(lines[lines.size() - 2].rfind(c.reasonStart, 0), 0u) << lines[lines.size() - 2];
        // Refused at the first chunk that did not fit, long before the end.
        EXPECT_LT(std::count(lines.begin(), lines.end(), ":FRVC06"), static_cast<long>(chunks.size()));
        EXPECT_EQ(Contents("ZORVA"), "old program");
        EXPECT_FALSE(Exists("ZORVA_1"));
        // The log holds a whole line: the new one, or the old one when the
        // new one could not be written.
        const std::string now = Contents("MYLOG.TXT");
        EXPECT_TRUE(now == log || now.rfind("Firmware_ZORVA_Update_Func : File_Size = ", 0) == 0) << now;
        EXPECT_TRUE(now.ends_with("\r\n")) << now;
        std::filesystem::remove(Path("filler"));
        EXPECT_TRUE(AnsweredAfterQuietGap()) << console.Output();
    }
}

class CaptureProgramTest : public UpdateRefusalProgramTest {
protected:
    CaptureProgramTest() : UpdateRefusalProgramTest(ZorvaConsole::Options{{}, {{"ZORVA_SIM_INPUT", "1080p60,none"}}}) {}
};

TEST_F(CaptureProgramTest, ACaptureKilledMidwayLeavesNothingAfterTheNextStart) {
    ASSERT_TRUE(console.WriteFile("home/ZORV_LOGO.bmp", "old logo"));
    ASSERT_TRUE(StartProgram()) << console.Output();
    // Capture channel 0's picture into the logo file.
    ASSERT_TRUE(console.WriteLine(":TOVC0200000095190001000000"));
    ASSERT_TRUE(console.ReadUntil("Start Read Logo").has_value()) << console.Output();
    EXPECT_TRUE(Exists("home/ZORV_LOGO_1.bmp"));
    console.Kill();

    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();
    EXPECT_FALSE(Exists("home/ZORV_LOGO_1.bmp"));
    EXPECT_EQ(Contents("home/ZORV_LOGO.bmp"), "old logo");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path("home"))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"ZORV_LOGO.bmp"});
}

}  // namespace

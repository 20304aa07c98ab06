// Console lines in command mode: which lines reach the command dispatch and
// how their frame is decoded, the line reader's limits, "quit", and the reply
// lines.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <termios.h>

#include "device/control/Communicate.h"
#include "device/control/Function.h"
#include "device/control/MAIN.h"
#include "device/control/Rs232_Module.h"
#include "device/control/Write_All.h"
#include "device/control/Firmware_Update.h"
#include "device/video/ZORxioctl.h"
#include "formats/PartHeader.h"
#include "tests/device/control/ControlFixture.h"
#include "tests/device/control/PseudoTerminal.h"

namespace {

using Bytes = std::array<std::uint8_t, 8>;

// A command byte without a handler: the dispatch answers it with exactly one
// acknowledge, which shows that the frame reached it.
const std::string kFrame = ":TOVC020000007B0002140081";
const Bytes kFrameBytes = {0x00, 0x00, 0x7B, 0x00, 0x02, 0x14, 0x00, 0x81};
constexpr Bytes kUntouched = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

std::string padTo(std::string text, std::size_t length) {
    text.resize(length, 'x');
    return text;
}

struct FrameCase {
    const char* name;
    std::string input;
    bool dispatched;
    Bytes decoded;  // Communicate_CMD afterwards (kUntouched when ignored)
};

class ConsoleTest : public ControlFixture {
protected:
    // Polls the console until everything typed has been taken; returns how
    // many frames were answered.
    int PollAll() {
        for (int i = 0; i < 8; ++i) Communicate_Device_RW();
        return Acks(TakeOutput());
    }

    static int Acks(const std::string& out) {
        int acks = 0;
        for (std::size_t at = out.find(":FRVC06"); at != std::string::npos; at = out.find(":FRVC06", at + 1)) ++acks;
        return acks;
    }

    Bytes Decoded() const {
        Bytes bytes;
        std::memcpy(bytes.data(), Communicate_CMD, 8);
        return bytes;
    }
};

TEST_F(ConsoleTest, LinesReachTheDispatchOnlyWhenTheyAreFramesFromColumnZero) {
    const FrameCase cases[] = {
        {"example frame", kFrame + "\r\n", true, kFrameBytes},
        {"lower-case digits", ":TOVC020000007b0002140081\r\n", true, kFrameBytes},
        {"line feed alone", kFrame + "\n", true, kFrameBytes},
        {"text after the frame", kFrame + " and more\r\n", true, kFrameBytes},
        {"non-hex digits count as 0", ":TOVC020000007Z0G02140081\r\n", true,
         {0x00, 0x00, 0x70, 0x00, 0x02, 0x14, 0x00, 0x81}},
        {"short frame: missing digits count as 0", ":TOVC020000007B\r\n", true,
         {0x00, 0x00, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"odd digit at the end", ":TOVC020000007B0\r\n", true, {0x00, 0x00, 0x7B, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"longest line taken whole", padTo(kFrame, 255) + "\r\n", true, kFrameBytes},
        {"prefix in lower case", ":tovc020000006B0002140081\r\n", false, kUntouched},
        {"blank before the frame", " " + kFrame + "\r\n", false, kUntouched},
        {"frame not at the start", "xx" + kFrame + "\r\n", false, kUntouched},
        {"empty line", "\r\n", false, kUntouched},
        {"plain text", "hello\r\n", false, kUntouched},
        {"line too long is dropped whole", padTo(kFrame, 256) + "\r\n", false, kUntouched},
        {"tail of an overlong line is no command", std::string(199, 'x') + kFrame + std::string(100, 'x') + "\r\n",
         false, kUntouched},
        {"very long line", std::string(5000, 'x') + kFrame + "\r\n", false, kUntouched},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(Communicate_CMD, kUntouched.data(), 8);
        Type(c.input);
        EXPECT_EQ(PollAll(), c.dispatched ? 1 : 0);
        EXPECT_EQ(Decoded(), c.decoded);
        EXPECT_EQ(Console_State.Quit, 0);
    }
}

TEST_F(ConsoleTest, AcceptedFrameLineIsKeptForTheLongFrames) {
    const std::string longFrame = ":TOVC02000000F1000000000001" + std::string(178, '7');
    Type(longFrame + "\r\n");
    EXPECT_EQ(PollAll(), 1);
    EXPECT_EQ(std::string(Communicate_Rec_CMD), longFrame);
    EXPECT_EQ(Communicate_CMD[CMD_COMMAND], 0xF1);
    // The line buffer is cleared after every handled line.
    EXPECT_EQ(Command_Receive[0], '\0');
}

TEST_F(ConsoleTest, LineArrivingInPiecesIsTakenOnceWhole) {
    Type(":TOVC02000000");
    Communicate_Device_RW();
    EXPECT_EQ(TakeOutput(), "");
    Type("7B00021400");
    Communicate_Device_RW();
    EXPECT_EQ(TakeOutput(), "");
    Type("81\r\n");
    EXPECT_EQ(PollAll(), 1);
    EXPECT_EQ(Decoded(), kFrameBytes);
}

// What happens on the console, one step after another: the clock moves on
// (the loop looking at the console meanwhile), bytes arrive, and the loop
// takes what it can.
struct InputStep {
    std::uint64_t afterMs;
    std::string bytes;
    int answered;                  // frames answered in this step
    const char* shows = nullptr;   // text that must be printed in this step
};

struct InputCase {
    const char* name;
    bool afterRefusal;  // a file transfer was refused just before
    std::vector<InputStep> steps;
};

// `count` frames, `everyMs` apart, each answered when `answered` says so
// for the time since the case began.
template <typename Answered>
std::vector<InputStep> framesEvery(std::uint64_t everyMs, int count, Answered answered) {
    std::vector<InputStep> steps;
    for (int n = 1; n <= count; ++n) steps.push_back({everyMs, kFrame + "\r\n", answered(everyMs * n) ? 1 : 0});
    return steps;
}

// A person at a terminal: one key every `everyMs`, the last one Enter.
std::vector<InputStep> typedSlowly(const std::string& keys, std::uint64_t everyMs, int answered, const char* shows) {
    std::vector<InputStep> steps;
    for (char key : keys) steps.push_back({everyMs, std::string(1, key), 0});
    steps.back().answered = answered;
    steps.back().shows = shows;
    return steps;
}

// A chunk of a file that holds lines which would act if they ran.
std::string actingChunk() {
    std::string chunk = "\x01\x02\r\n" + kFrame + "\r\nabcquitxyz\r\n\xF0\r";
    chunk.resize(1024, 'z');
    return chunk;
}

template <typename... Parts>
std::vector<InputStep> join(Parts... parts) {
    std::vector<InputStep> steps;
    (steps.insert(steps.end(), parts.begin(), parts.end()), ...);
    return steps;
}

class ConsoleInputTest : public ConsoleTest {
protected:
    // The transfer of a table too large to take: refused at its first chunk.
    void RefuseATransfer() {
        Type(":TOVC020000009A0200000000\r\n");
        Communicate_Device_RW();
        std::string part(1024, '\0');
        PartHeader header;
        header.FileSize = kFirmwareUpdateMaxFileSize + 1;
        const PartHeaderBytes bytes = SerialisePartHeader(header);
        std::memcpy(part.data(), bytes.data(), bytes.size());
        Type(part);
        Communicate_Device_RW();
        const std::string out = TakeOutput();
        ASSERT_TRUE(out.ends_with(":FRVC15\r\n")) << out;
        ASSERT_TRUE(Rs232_Discarding());
    }
};

TEST_F(ConsoleInputTest, EachLineIsJudgedOnItsOwnAndAQuietGapFollowsOnlyARefusedTransfer) {
    const std::string noise("\0", 1);
    const InputCase cases[] = {
        {"noise byte, then frames every 40 ms: only the frame on the noisy line is lost", false,
         join(std::vector<InputStep>{{0, noise, 0}}, framesEvery(40, 12, [](std::uint64_t at) { return at > 40; }))},
        {"noise between frames costs the frame after it", false,
         {{0, kFrame + "\r\n", 1}, {200, noise, 0}, {200, kFrame + "\r\n", 0}, {200, kFrame + "\r\n", 1},
          {200, "\x03\x1b\xFF", 0}, {200, kFrame + "\r\n", 0}, {200, kFrame + "\r\n", 1}}},
        {"a BREAK or junk inside a line drops that line alone", false,
         {{0, std::string("abc\x01quit\r\n") + kFrame + "\r\n", 1},
          {0, "\xF1quit\r\n" + kFrame + "\r\n", 1},
          {0, "\x7F\x03" + kFrame + "\r\n" + kFrame + "\r\n", 1}}},
        {"a line too long is dropped alone", false,
         {{0, std::string(300, 'y') + kFrame + "\r\n" + kFrame + "\r\n", 1}}},
        {"CR, LF and CR LF each end one line", false,
         {{0, kFrame + "\r" + kFrame + "\r", 2},
          {0, kFrame + "\n" + kFrame + "\n", 2},
          {0, kFrame + "\r\n" + kFrame + "\r\n", 2},
          {0, "x\r" + kFrame + "\r", 1},
          {0, kFrame + "\r", 1},
          {500, "\n" + kFrame + "\n", 1}}},
        {"a person types one key a second, with Backspace, Delete and Ctrl-U", false,
         join(typedSlowly("write ZORVA\x15read ZORVA BANK8\x08" "9\r", 1000, 0, "\r\nBANK9\r\n"),
              typedSlowly("reaX\x7F" "d ZORVA BANK3\n", 1500, 0, "\r\nBANK3\r\n"),
              typedSlowly(":TOVC02000000\x01\x15" + kFrame + "\r", 700, 1, nullptr))},
        {"a slow frame with a pause before Enter still runs", false,
         {{0, ":TOVC0200000", 0}, {3000, "07B0002140081", 0}, {5000, "\r\n", 1}}},
        {"a refused transfer: chunks right after and 300 ms after never run", true,
         {{0, actingChunk(), 0}, {300, actingChunk(), 0}, {499, kFrame + "\r\n", 0},
          {kConsoleQuietGapMs, kFrame + "\r\n", 1}, {40, kFrame + "\r\n", 1}}},
        {"a refused transfer: the gap counts from the last byte", true,
         {{kConsoleQuietGapMs - 1, kFrame + "\r\n", 0}, {kConsoleQuietGapMs, kFrame + "\r\n", 1}}},
        {"a refused transfer, then a steady stream: answered once the bound passes", true,
         framesEvery(40, 60, [](std::uint64_t at) { return at >= kConsoleQuietBoundMs; })},
        {"a refused transfer, then data without end: the line the bound cuts is dropped, then lines count", true,
         join(std::vector<InputStep>(kConsoleQuietBoundMs / 40, InputStep{40, "zz\x01zz", 0}),
              std::vector<InputStep>{{40, "zz" + kFrame + "\r\n", 0}, {40, kFrame + "\r\n", 1}})},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZORVA_Reset_All();
        ConnectConsole();
        ZORx_VIOC_Init();
        if (c.afterRefusal) {
            ASSERT_NO_FATAL_FAILURE(RefuseATransfer());
        }
        for (std::size_t n = 0; n < c.steps.size(); ++n) {
            const InputStep& step = c.steps[n];
            SCOPED_TRACE("step " + std::to_string(n));
            clock.AdvanceMs(step.afterMs);
            Communicate_Device_RW();
            Type(step.bytes);
            for (int i = 0; i < 8; ++i) Communicate_Device_RW();
            const std::string out = TakeOutput();
            EXPECT_EQ(Acks(out), step.answered) << out;
            if (step.shows != nullptr) {
                EXPECT_NE(out.find(step.shows), std::string::npos) << out;
            }
            EXPECT_EQ(Console_State.Quit, 0);
        }
    }
}

TEST_F(ConsoleTest, QueuedLinesAreAnsweredOnePerPollInOrder) {
    Type(":TOVC0200000070000000000000\r\n:TOVC0200000071000000000000\r\n");
    Communicate_Device_RW();
    EXPECT_EQ(Communicate_CMD[CMD_COMMAND], 0x70);
    EXPECT_EQ(TakeOutput(), ":FRVC06\r\n");
    Communicate_Device_RW();
    EXPECT_EQ(Communicate_CMD[CMD_COMMAND], 0x71);
    EXPECT_EQ(TakeOutput(), ":FRVC06\r\n");
}

TEST_F(ConsoleTest, QuitInEitherSpellingEndsAfterTheLinesOtherCommand) {
    const struct {
        const char* line;
        bool quits;
    } cases[] = {
        {"quit", true},
        {"QUIT", true},
        {"please quit now", true},
        {"Quit", false},
        {"qu it", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Console_State.Quit = 0;
        Type(std::string(c.line) + "\r\n");
        Communicate_Device_RW();
        EXPECT_EQ(Console_State.Quit, c.quits ? 1 : 0);
        EXPECT_EQ(TakeOutput(), c.quits ? "quit\n" : "");
    }
}

TEST_F(ConsoleTest, AFrameThatAlsoSaysQuitOnlyQuits) {
    Type(kFrame + " quit\r\n");
    Communicate_Device_RW();
    EXPECT_EQ(Console_State.Quit, 1);
    EXPECT_EQ(TakeOutput(), "quit\n");
}

TEST_F(ConsoleTest, RepliesEndInCarriageReturnLineFeedOnAPlainStream) {
    Send_ACK();
    sendPc_data(1, 1, 93, 0);
    sendPc_data(0xAB, 0xFF, 0x00, 0x10);
    EXPECT_EQ(TakeOutput(), ":FRVC06\r\n:FRVC0601015d00\r\n:FRVC06abff0010\r\n");
}

TEST_F(ConsoleTest, RepliesOnATerminalLeaveTheCarriageReturnToItsTranslation) {
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(OpenPseudoTerminal(master, slave));
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    Console_Out = terminal;
    Send_ACK();
    sendPc_data(1, 1, 93, 0);
    const std::string expected = ":FRVC06\r\n:FRVC0601015d00\r\n";
    char buffer[64] = {};
    std::string wire;
    while (wire.size() < expected.size()) {
        pollfd item{master, POLLIN, 0};
        ASSERT_EQ(poll(&item, 1, 5000), 1) << "got only: " << wire;
        const ssize_t n = read(master, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        wire.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(wire, expected);
    std::fclose(terminal);
    close(master);
}

void ignoreSignal(int) {}

TEST(ConsoleStream, WritesBlockedOnAFullConsoleSurviveAnInterruptingSignal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A handler without the restart flag, as the timer's alarm has.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::FILE* stream = Console_Open_Stream(fds[1]);
    ASSERT_NE(stream, nullptr);
    const std::string line(1000, 'r');
    const int lines = 200;  // far more than the pipe holds
    std::string received;
    const pthread_t writer = pthread_self();
    std::thread reader([&] {
        // Let the writer block on the full pipe, interrupt it, then drain.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < 5; ++i) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char buffer[4096];
        while (received.size() < lines * (line.size() + 1)) {
            pollfd item{fds[0], POLLIN, 0};
            if (poll(&item, 1, 2000) <= 0) break;  // the writer gave up
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    for (int i = 0; i < lines; ++i) std::fprintf(stream, "%s\n", line.c_str());
    EXPECT_EQ(std::fflush(stream), 0);
    reader.join();
    EXPECT_EQ(received.size(), lines * (line.size() + 1));
    std::fclose(stream);
    close(fds[0]);
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(WriteAll, WritesEverythingOrSaysWhyNot) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "twelve bytes";
    EXPECT_EQ(Write_All(fds[1], text.data(), text.size()), text.size());
    EXPECT_EQ(Write_All(fds[1], text.data(), 0), 0u);
    char buffer[32] = {};
    EXPECT_EQ(read(fds[0], buffer, sizeof buffer), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(std::string(buffer), text);
    close(fds[0]);
    close(fds[1]);

    // A failing write gives what was written and leaves the reason in errno.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const struct {
        const char* name;
        int fd;
        int error;
    } failures[] = {{"full device", full, ENOSPC}, {"no descriptor", -1, EBADF}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        if (f.fd < 0) continue;  // no /dev/full here
        errno = 0;
        EXPECT_EQ(Write_All(f.fd, text.data(), text.size()), 0u);
        EXPECT_EQ(errno, f.error);
    }
    if (full >= 0) close(full);
}

TEST(ConsoleHelpers, HexDigitsAndSearch) {
    const struct {
        char ch;
        int value;
    } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', 0}, {'G', 0}, {' ', 0}, {'\0', 0}};
    for (const auto& d : digits) EXPECT_EQ(ASCII_2_INT(d.ch), d.value) << d.ch;

    EXPECT_EQ(HexCharToByte("5d"), 0x5D);
    EXPECT_EQ(HexCharToByte("F"), 0xF0);
    EXPECT_EQ(HexCharToByte(""), 0x00);

    const struct {
        const char* text;
        const char* pattern;
        int position;
    } searches[] = {
        {":TOVC0200x", ":TOVC0200", 1},
        {" :TOVC0200", ":TOVC0200", 2},
        {"abc", "d", 0},
        {"", "", 0},
        {"abc", "", 1},
    };
    for (const auto& s : searches) EXPECT_EQ(String_Search(s.text, s.pattern), s.position) << s.text;
}

}  // namespace

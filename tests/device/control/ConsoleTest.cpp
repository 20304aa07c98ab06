// Console lines in command mode: which lines reach the command dispatch and
// how their frame is decoded, the line reader's limits, "quit", and the reply
// lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "device/control/Communicate.h"
#include "device/control/Function.h"
#include "device/control/MAIN.h"
#include "device/control/Rs232_Module.h"
#include "device/control/Write_All.h"
#include "device/control/Firmware_Update.h"
#include "device/control/Timer.h"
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

    // Bytes the reader has not read from the console yet.
    static int Unread() {
        int count = -1;
        return ioctl(Console_In_Fd, FIONREAD, &count) == 0 ? count : -1;
    }

    // Sends `text`, which holds no line end, in pieces that fit in the pipe,
    // the reader emptying it after each: it takes no line from them and
    // keeps no more than a line's worth.
    void SendWithoutALineEnd(const std::string& text) {
        constexpr std::size_t kPieceBytes = 16u << 10;
        for (std::size_t at = 0; at < text.size(); at += kPieceBytes) {
            Type(text.substr(at, kPieceBytes));
            while (Unread() > 0) ASSERT_FALSE(Rs232_Receive_Line(0));
            ASSERT_EQ(Unread(), 0);
            ASSERT_LE(Rs232_Line_Bytes_Held(), kConsoleLineMax)
                << "after " << std::min(at + kPieceBytes, text.size()) << " bytes";
        }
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

// Noise that never ends a line (a floating receive line, a sender on the
// wrong speed) goes on for megabytes: the reader keeps no more of it than a
// line's worth however long it lasts, drops it as too long at its line end,
// and reads the next line as usual.
TEST_F(ConsoleTest, NoiseWithoutALineEndKeepsNoMoreThanALineAndIsDroppedAtItsEnd) {
    constexpr std::size_t kNoiseBytes = 4u << 20;
    // Printable text only, so that its length alone is what drops it.
    std::string noise;
    noise.reserve(kNoiseBytes);
    for (char c = ' '; noise.size() < kNoiseBytes; c = c == '~' ? ' ' : static_cast<char>(c + 1)) noise += c;
    ASSERT_NO_FATAL_FAILURE(SendWithoutALineEnd(noise));

    Type("\r\n");
    EXPECT_FALSE(Rs232_Receive_Line(0));
    EXPECT_EQ(Rs232_Line_Bytes_Held(), 0u);
    Type(kFrame + "\r\n");
    ASSERT_TRUE(Rs232_Receive_Line(0));
    EXPECT_EQ(std::string(Command_Receive), kFrame);
}

// What lies past the limit is counted up to the line end: a line longer by
// a whole turn of a narrow counter (256 for 8 bits, 65536 for 16) is still
// too long, and its first kConsoleLineMax characters, a frame here, never
// run as a line of their own.
TEST_F(ConsoleTest, LinesPastTheLimitByAWholeTurnOfANarrowCounterAreDropped) {
    const struct {
        const char* name;
        std::size_t past;
    } cases[] = {
        {"255 + 256 characters", 256},
        {"255 + 65536 characters", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SendWithoutALineEnd(padTo(kFrame, kConsoleLineMax + c.past)));
        Type("\r\n" + kFrame + "\r\n");
        ASSERT_TRUE(Rs232_Receive_Line(0));
        EXPECT_EQ(std::string(Command_Receive), kFrame);
        EXPECT_FALSE(Rs232_Receive_Line(0));
        EXPECT_EQ(Rs232_Line_Bytes_Held(), 0u);
    }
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
    std::vector<InputStep> steps;
};

// `count` frames, `everyMs` apart.
std::vector<InputStep> framesEvery(std::uint64_t everyMs, int count, int answered) {
    return std::vector<InputStep>(static_cast<std::size_t>(count), InputStep{everyMs, kFrame + "\r\n", answered});
}

// A person at a terminal: one key every `everyMs`, the last one Enter.
std::vector<InputStep> typedSlowly(const std::string& keys, std::uint64_t everyMs, int answered, const char* shows) {
    std::vector<InputStep> steps;
    for (char key : keys) steps.push_back({everyMs, std::string(1, key), 0});
    steps.back().answered = answered;
    steps.back().shows = shows;
    return steps;
}

template <typename... Parts>
std::vector<InputStep> join(Parts... parts) {
    std::vector<InputStep> steps;
    (steps.insert(steps.end(), parts.begin(), parts.end()), ...);
    return steps;
}

class ConsoleInputTest : public ConsoleTest {
protected:
    // Runs the steps; returns everything printed.
    std::string RunSteps(const std::vector<InputStep>& steps) {
        std::string all;
        for (std::size_t n = 0; n < steps.size(); ++n) {
            const InputStep& step = steps[n];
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
            all += out;
        }
        return all;
    }
};

TEST_F(ConsoleInputTest, EachLineIsJudgedOnItsOwn) {
    const std::string noise("\0", 1);
    const InputCase cases[] = {
        {"noise byte, then frames every 40 ms: only the frame on the noisy line is lost",
         join(std::vector<InputStep>{{0, noise, 0}, {40, kFrame + "\r\n", 0}}, framesEvery(40, 11, 1))},
        {"noise between frames costs the frame after it",
         {{0, kFrame + "\r\n", 1}, {200, noise, 0}, {200, kFrame + "\r\n", 0}, {200, kFrame + "\r\n", 1},
          {200, "\x03\x1b\xFF", 0}, {200, kFrame + "\r\n", 0}, {200, kFrame + "\r\n", 1}}},
        {"a BREAK or junk inside a line drops that line alone",
         {{0, std::string("abc\x01quit\r\n") + kFrame + "\r\n", 1},
          {0, "\xF1quit\r\n" + kFrame + "\r\n", 1},
          {0, "\x7F\x03" + kFrame + "\r\n" + kFrame + "\r\n", 1}}},
        {"a line too long is dropped alone",
         {{0, std::string(300, 'y') + kFrame + "\r\n" + kFrame + "\r\n", 1}}},
        {"CR, LF and CR LF each end one line",
         {{0, kFrame + "\r" + kFrame + "\r", 2},
          {0, kFrame + "\n" + kFrame + "\n", 2},
          {0, kFrame + "\r\n" + kFrame + "\r\n", 2},
          {0, "x\r" + kFrame + "\r", 1},
          {0, kFrame + "\r", 1},
          {500, "\n" + kFrame + "\n", 1}}},
        {"a person types one key a second, with Backspace, Delete and Ctrl-U",
         join(typedSlowly("write ZORVA\x15read ZORVA BANK8\x08" "9\r", 1000, 0, "\r\nBANK9\r\n"),
              typedSlowly("reaX\x7F" "d ZORVA BANK3\n", 1500, 0, "\r\nBANK3\r\n"),
              typedSlowly(":TOVC02000000\x01\x15" + kFrame + "\r", 700, 1, nullptr))},
        {"a slow frame with a pause before Enter still runs",
         {{0, ":TOVC0200000", 0}, {3000, "07B0002140081", 0}, {5000, "\r\n", 1}}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZORVA_Reset_All();
        ConnectConsole();
        ZORx_VIOC_Init();
        RunSteps(c.steps);
    }
}

// What a person's terminal sends for a key that is no plain text: an
// accented letter is two UTF-8 bytes, an arrow key an escape sequence.
TEST_F(ConsoleInputTest, BackspaceTakesBackWhatWasTypedWholeAndATabIsText) {
    const std::string e_acute = "\xC3\xA9";
    const std::string euro = "\xE2\x82\xAC";
    const std::string up = "\x1B[A";
    // A command that shows its bank, at the end of a line of `length`
    // characters, so that a line cut short shows nothing.
    auto atEnd = [](std::size_t length) { return std::string(length - 16, ' ') + "read ZORVA BANK5"; };
    const struct {
        const char* name;
        std::string keys;
        const char* shows;  // nullptr: the line is dropped without a word
    } cases[] = {
        {"accented letter taken back by Backspace", "read ZORVA BANK" + e_acute + "\x08" "5\r", "\r\nBANK5\r\n"},
        {"accented letter taken back by Delete", "read ZORVA BANK" + e_acute + "\x7F" "5\r", "\r\nBANK5\r\n"},
        {"three-byte character taken back", "read ZORVA BANK" + euro + "\x08" "6\r", "\r\nBANK6\r\n"},
        {"arrow key taken back", "read ZORVA BANK7" + up + "\x08\r", "\r\nBANK7\r\n"},
        {"arrow key in application mode taken back", "read ZORVA BANK7\x1BOB\x7F\r", "\r\nBANK7\r\n"},
        {"arrow key with a modifier taken back", "read ZORVA BANK2\x1B[1;5D\x08\r", "\r\nBANK2\r\n"},
        {"Escape alone taken back", "read ZORVA BANK4\x1B\x08\r", "\r\nBANK4\r\n"},
        {"two keys taken back one at a time", "read ZORVA BANK1" + up + e_acute + "\x08\x08\r", "\r\nBANK1\r\n"},
        {"Backspace after a character takes back only that character", "read ZORVA BANK" + e_acute + "9\x08\r",
         nullptr},
        {"a tab between the words is text", "read\tZORVA BANK5\r", "\r\nBANK5\r\n"},
        {"an accented letter left in the line drops it", "read ZORVA BANK5" + e_acute + "\r", nullptr},
        {"an arrow key left in the line drops it", "read ZORVA" + up + " BANK5\r", nullptr},
        // The length counts when the line ends: what was typed past the
        // limit and taken back again costs nothing.
        {"a line of 256 characters is dropped", atEnd(256) + "\r", nullptr},
        {"a key past the limit taken back", atEnd(255) + "x\x08\r", "\r\nBANK5\r\n"},
        {"two keys past the limit, one taken back", atEnd(255) + "xy\x08\r", nullptr},
        {"an arrow key across the limit taken back", atEnd(253) + up + "\x08\r", "\r\nBANK5\r\n"},
        {"a character across the limit taken back", atEnd(254) + euro + "\x7F\r", "\r\nBANK5\r\n"},
        {"an arrow key with a modifier past the limit taken back", atEnd(255) + "\x1B[1;5D\x08\r", "\r\nBANK5\r\n"},
        {"a key past the limit and an arrow key across it taken back", atEnd(253) + up + "x\x08\x08\r",
         "\r\nBANK5\r\n"},
        {"Backspace goes on into the line once the keys past the limit are gone", atEnd(255) + "xy\x08\x08\x08" "7\r",
         "\r\nBANK7\r\n"},
        {"Ctrl-U after a line too long starts afresh", atEnd(300) + "\x15read ZORVA BANK3\r", "\r\nBANK3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZORVA_Reset_All();
        ConnectConsole();
        ZORx_VIOC_Init();
        // One key a second; a key's bytes come together.
        std::vector<InputStep> steps;
        for (std::size_t at = 0; at < c.keys.size();) {
            std::size_t length = 1;
            const unsigned char first = static_cast<unsigned char>(c.keys[at]);
            if (first == 0x1B && at + 1 < c.keys.size() && (c.keys[at + 1] == '[' || c.keys[at + 1] == 'O')) {
                length = 2;
                while (at + length < c.keys.size() && !(c.keys[at + length] >= 0x40 && c.keys[at + length] <= 0x7E)) {
                    ++length;
                }
                ++length;
            } else if (first >= 0xC0) {
                while (at + length < c.keys.size() && (static_cast<unsigned char>(c.keys[at + length]) & 0xC0) == 0x80) {
                    ++length;
                }
            }
            steps.push_back({1000, c.keys.substr(at, length), 0});
            at += length;
        }
        const std::string out = RunSteps(steps);
        if (c.shows != nullptr) {
            EXPECT_NE(out.find(c.shows), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// What arrives on the console after a refused transfer, at times counted
// from the refusal; `answered` is how many frames are answered between this
// arrival and the next.
struct Arrival {
    std::uint64_t atMs;
    std::string bytes;
    int answered;
};

// A chunk of a file that holds lines which would act if they ran.
std::string actingChunk() {
    std::string chunk = "\x01\x02\r\n" + kFrame + "\r\nabcquitxyz\r\n\xF0\r";
    chunk.resize(1024, 'z');
    return chunk;
}

// `count` arrivals of `bytes`, `everyMs` apart from `firstMs` on, each
// answered when `answered` says so for its time.
template <typename Answered>
std::vector<Arrival> arrivalsEvery(std::uint64_t firstMs, std::uint64_t everyMs, int count, const std::string& bytes,
                                   Answered answered) {
    std::vector<Arrival> arrivals;
    for (int n = 0; n < count; ++n) {
        const std::uint64_t at = firstMs + everyMs * static_cast<std::uint64_t>(n);
        arrivals.push_back({at, bytes, answered(at) ? 1 : 0});
    }
    return arrivals;
}

template <typename... Parts>
std::vector<Arrival> then(Parts... parts) {
    std::vector<Arrival> arrivals;
    (arrivals.insert(arrivals.end(), parts.begin(), parts.end()), ...);
    return arrivals;
}

// The console after a refused transfer. Bytes arrive at their own times on
// the virtual clock, also while the program sleeps or waits, as on a real
// line; the loop meanwhile polls the console every millisecond.
class ConsoleRefusalTest : public ConsoleTest {
protected:
    void TearDown() override {
        clock.SetOnAdvance(nullptr);
        ConsoleTest::TearDown();
    }

    // Refuses a transfer (a table too large to take, at its first chunk)
    // at the current clock time, with `arrivals` arriving from then on;
    // `onAdvance` runs at every advance of the clock as well. Returns the
    // output between each arrival and the next (the first entry: before the
    // first arrival). Each pass of the loop is `pass`.
    std::vector<std::string> RefuseThenReceive(const std::vector<Arrival>& arrivals,
                                               const std::function<void()>& pass,
                                               const std::function<void(std::uint64_t)>& onAdvance = nullptr) {
        ZORVA_Reset_All();
        ConnectConsole();
        ZORx_VIOC_Init();
        Time_Up = 0;
        Type(":TOVC020000009A0200000000\r\n");
        Communicate_Device_RW();
        EXPECT_EQ(TakeOutput(), ":FRVC06\r\n");

        std::vector<std::string> outputs(arrivals.size() + 1);
        std::size_t next = 0;
        const std::uint64_t refusedMs = platform::NowMs();
        clock.SetOnAdvance([&](std::uint64_t nowUs) {
            const std::uint64_t elapsedMs = nowUs / 1000 - refusedMs;
            while (next < arrivals.size() && arrivals[next].atMs <= elapsedMs) {
                outputs[next] += TakeOutput();
                Type(arrivals[next].bytes);
                ++next;
            }
            if (onAdvance) onAdvance(elapsedMs);
        });
        std::string part(1024, '\0');
        PartHeader header;
        header.FileSize = kFirmwareUpdateMaxFileSize + 1;
        const PartHeaderBytes bytes = SerialisePartHeader(header);
        std::memcpy(part.data(), bytes.data(), bytes.size());
        Type(part);
        Communicate_Device_RW();
        outputs[next] += TakeOutput();
        EXPECT_NE(outputs[0].find(":FRVC15\r\n"), std::string::npos) << outputs[0];
        const std::uint64_t endMs = refusedMs + (arrivals.empty() ? 0 : arrivals.back().atMs) + 200;
        while (platform::NowMs() < endMs) {
            pass();
            clock.AdvanceMs(1);
        }
        clock.SetOnAdvance(nullptr);
        outputs[next] += TakeOutput();
        return outputs;
    }

    // The refusal and `arrivals` as above, with the main loop running and
    // the timer's alarm firing `alarmMs` after the refusal; the tick it
    // brings must hold the loop as its measurement does.
    std::vector<std::string> RefuseThenRunTheLoop(const std::vector<Arrival>& arrivals, std::uint64_t alarmMs) {
        std::uint64_t heldMs = 0;
        bool fired = false;
        auto outputs = RefuseThenReceive(
            arrivals,
            [&] {
                const std::uint64_t before = platform::NowMs();
                Main_Loop_Pass();
                heldMs = std::max(heldMs, platform::NowMs() - before);
            },
            [&](std::uint64_t elapsedMs) {
                if (!fired && elapsedMs >= alarmMs) {
                    fired = true;
                    Time_Up = 1;
                }
            });
        EXPECT_GE(heldMs, 400u) << "the tick did not hold the loop";
        return outputs;
    }

    // The answers counted between arrivals, as `Arrival::answered` says.
    static std::vector<int> AnsweredBetween(const std::vector<std::string>& outputs) {
        std::vector<int> answered;
        for (std::size_t n = 1; n < outputs.size(); ++n) answered.push_back(Acks(outputs[n]));
        return answered;
    }
    static std::vector<int> Expected(const std::vector<Arrival>& arrivals) {
        std::vector<int> answered;
        for (const Arrival& a : arrivals) answered.push_back(a.answered);
        return answered;
    }
};

TEST_F(ConsoleRefusalTest, WhatArrivesIsThrownAwayUntilTheSenderHasBeenQuietForTheGapOrTheBoundHasPassed) {
    const std::uint64_t gap = kConsoleQuietGapMs;
    const std::uint64_t bound = kConsoleQuietBoundMs;
    const std::string frame = kFrame + "\r\n";
    const struct {
        const char* name;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"chunks right after and 300 ms after never run",
         {{0, actingChunk(), 0}, {300, actingChunk(), 0}, {300 + gap - 1, frame, 0}, {300 + 2 * gap - 1, frame, 1},
          {300 + 2 * gap + 39, frame, 1}}},
        {"a line sent a whole gap after the refusal is heard", {{gap, frame, 1}}},
        {"the gap counts from the last byte", {{gap - 1, frame, 0}, {2 * gap - 1, frame, 1}}},
        {"a steady stream is answered once the bound passes",
         arrivalsEvery(40, 40, 60, frame, [&](std::uint64_t at) { return at >= bound; })},
        // The line the bound cuts began inside the gap: its rest never runs,
        // even when it reads as a frame from column 0, arrives at the bound
        // or after it, or starts with Ctrl-U.
        {"data without end: the rest of the line the bound cuts never runs, after the bound",
         then(arrivalsEvery(40, 40, 49, "zzzz", [](std::uint64_t) { return false; }),
              std::vector<Arrival>{{bound + 40, frame, 0}, {bound + 80, frame, 1}})},
        {"data without end: the rest of the line the bound cuts never runs, at the bound",
         then(arrivalsEvery(40, 40, 49, "zzzz", [](std::uint64_t) { return false; }),
              std::vector<Arrival>{{bound, frame, 0}, {bound + 40, frame, 1}})},
        {"data without end: the rest of the line the bound cuts never runs, after Ctrl-U",
         then(arrivalsEvery(40, 40, 49, "zzzz", [](std::uint64_t) { return false; }),
              std::vector<Arrival>{{bound + 40, "\x15" + frame, 0}, {bound + 80, frame, 1}})},
        {"data without end that stops at a line end: the next line counts",
         then(arrivalsEvery(40, 40, 49, "zz\r\n", [](std::uint64_t) { return false; }),
              std::vector<Arrival>{{bound + 40, frame, 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outputs = RefuseThenReceive(c.arrivals, [] { Communicate_Device_RW(); });
        EXPECT_EQ(AnsweredBetween(outputs), Expected(c.arrivals));
        EXPECT_EQ(Console_State.Quit, 0);
    }
}

// The timer's tick measures both inputs, which holds the loop for about
// half a second. A sender that waits a little more than the gap after its
// last byte sends its line while the loop is held so; the gap is judged by
// when the bytes arrived, so the line is heard every time.
TEST_F(ConsoleRefusalTest, ALineSentAfterTheGapIsHeardWhileTheTimersMeasurementHoldsTheLoop) {
    InstallShippedTable();
    for (std::uint64_t lineMs = 600; lineMs <= 1500; lineMs += 100) {
        SCOPED_TRACE("line " + std::to_string(lineMs) + " ms after the refusal");
        // The rest of the refused chunk goes on until 550 ms before the line.
        std::vector<Arrival> arrivals;
        for (std::uint64_t at = 0; at + 550 <= lineMs; at += 10) arrivals.push_back({at, "zzzzzzzz", 0});
        arrivals.push_back({lineMs, kFrame + "\r\n", 1});
        // The alarm fires 100 ms before the line is sent.
        const auto outputs = RefuseThenRunTheLoop(arrivals, lineMs - 100);
        EXPECT_EQ(AnsweredBetween(outputs), Expected(arrivals));
    }
}

// The alarm fires while refused data still arrives, and the tail of that
// data comes within the time the tick's measurement takes, less than the
// gap after the data before it: it is still refused data, so the frame it
// holds never runs, however late the loop gets to read it. A line the whole
// gap after the tail is heard, and so is one that comes well after the tick.
TEST_F(ConsoleRefusalTest, TheTailOfTheDataArrivingWhileTheTimersMeasurementHoldsTheLoopNeverRuns) {
    InstallShippedTable();
    const std::uint64_t alarmMs = 600;
    const std::string versionQuery = ":TOVC0200000069230000008C";
    for (const std::uint64_t tailMs : {alarmMs + 10, alarmMs + 200, alarmMs + 400}) {
        SCOPED_TRACE("tail " + std::to_string(tailMs) + " ms after the refusal");
        std::vector<Arrival> arrivals;
        for (std::uint64_t at = 0; at <= 550; at += 10) arrivals.push_back({at, "zzzzzzzz", 0});
        arrivals.push_back({tailMs, "zzzz\r\n" + versionQuery + "\r\n", 0});
        arrivals.push_back({tailMs + kConsoleQuietGapMs, kFrame + "\r\n", 1});
        arrivals.push_back({tailMs + 4 * kConsoleQuietGapMs, kFrame + "\r\n", 1});
        const auto outputs = RefuseThenRunTheLoop(arrivals, alarmMs);
        EXPECT_EQ(AnsweredBetween(outputs), Expected(arrivals));
        // The query's data reply.
        for (const std::string& out : outputs) EXPECT_EQ(out.find(":FRVC0601015d00"), std::string::npos) << out;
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

    // A failing write gives what was written and leaves the reason in errno:
    // a pipe whose reader is gone (its signal ignored here),
    // and a descriptor that is not open.
    int unread[2];
    ASSERT_EQ(pipe(unread), 0);
    close(unread[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const struct {
        const char* name;
        int fd;
        int error;
    } failures[] = {{"a pipe without a reader", unread[1], EPIPE}, {"no descriptor", -1, EBADF}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        errno = 0;
        EXPECT_EQ(Write_All(f.fd, text.data(), text.size()), 0u);
        EXPECT_EQ(errno, f.error);
    }
    std::signal(SIGPIPE, previous);
    close(unread[1]);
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

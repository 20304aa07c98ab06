// ZORVA-sim on a pseudo-terminal answering a controller's command script:
// the reply lines in order, and what the commands left in the chip, read
// back through the text console; logo files it cannot show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/device/control/LogoFiles.h"
#include "tests/device/control/ProgramFixture.h"

namespace {

using namespace program_test;

std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string frame(int command, int sub, int p1 = 0, int p2 = 0, int p3 = 0) {
    const int bytes[7] = {0, 0, command, sub, p1, p2, p3};
    std::string line = ":TOVC0200";
    int sum = 0;
    for (int b : bytes) {
        line += hex(b);
        sum += b;
    }
    return line + hex(sum);
}

// The whole-picture frame of a channel: 45 fields, low byte first.
std::string pictureFrame(int channel, const std::vector<int>& fields) {
    std::string line = frame(0xF1, 0).substr(0, 23) + hex(channel);
    for (int v : fields) line += hex(v) + hex(v >> 8);
    return line;
}

// Register `reg` (0x00 to 0x7F) of a bank as the text console's dump
// shows it after the line naming the bank.
std::optional<unsigned> dumped(const Lines& lines, const std::string& bank, int reg) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != bank) continue;
        const std::size_t rowLine = i + 2 + static_cast<std::size_t>(reg / 16);
        if (rowLine >= lines.size()) return std::nullopt;
        std::istringstream row(lines[rowLine]);
        std::string label;
        row >> label;
        std::string value;
        for (int column = 0; column <= reg % 16; ++column) {
            if (!(row >> value)) return std::nullopt;
        }
        return static_cast<unsigned>(std::stoul(value, nullptr, 16));
    }
    return std::nullopt;
}

TEST(CommandProgram, ControllerScriptIsAnsweredAndTakesEffect) {
    ZorvaConsole console;
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();

    std::vector<int> picture = {0,  0,  720, 480, 0, 0, 1920, 1080, 0, 0, 0, 0, 100, 100, 100,
                                100, 100, 100, 0, 0, 0, 0,    0,    2, 0, 0, 0, 0,   0,   0,
                                0,  0,  0,   0,   0, 1, 0,    1,    0, 1, 0, 1, 3,   3,   1};
    const std::string script[] = {
        frame(0x70, 0x00),                    // no handler: acknowledge alone
        frame(0x6F, 0x00),                    // no handler, no answer
        frame(0x69, 0x00, 0x03, 0x20, 0x5A),  // chip write
        frame(0x76, 0x04, 2),                 // crossfade of 0.2 s
        frame(0x76, 0x12, 0, 4, 64),          // channel 0 out, channel 1 in to 4
        frame(0x6B, 0x00, 2, 20),             // picture in picture: no answer
        pictureFrame(0, picture),             // 205 characters, colour inversion on
        pictureFrame(2, picture),             // no such channel
        frame(0x95, 0x1A, 1),                 // histogram on
    };
    for (const std::string& line : script) ASSERT_TRUE(console.WriteLine(line));
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK3"));
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK1"));
    ASSERT_TRUE(console.WriteLine("read ZORVA BANK0"));
    ASSERT_TRUE(console.WriteLine("quit"));
    const auto lines = console.ReadUntil("quit");
    ASSERT_TRUE(lines.has_value()) << console.Output();
    ASSERT_GE(lines->size(), 10u) << console.Output();
    EXPECT_EQ(Lines(lines->begin(), lines->begin() + 10),
              (Lines{":FRVC06", ":FRVC06", ":FRVC06", ":FRVC06", ":FRVC15", "Histogram On 0,1", "set_osd():Start...",
                     "set_osd():End...", "ch 0", ":FRVC06"}))
        << console.Output();

    EXPECT_EQ(dumped(*lines, "BANK3", 0x20), 0x5Au);
    const auto inversion = dumped(*lines, "BANK1", 0x20);
    ASSERT_TRUE(inversion.has_value()) << console.Output();
    EXPECT_EQ(*inversion & 0x80u, 0x80u);
    // After the fade: channel 0's alpha 0, channel 1's 4, overlap 4 and
    // 64 - 4.
    EXPECT_EQ(dumped(*lines, "BANK0", 0x76), 0x00u);
    EXPECT_EQ(dumped(*lines, "BANK0", 0x79), 0x04u);
    EXPECT_EQ(dumped(*lines, "BANK0", 0x7A), 0x3Cu);
    EXPECT_EQ(dumped(*lines, "BANK0", 0x7B), 0x04u);
    EXPECT_EQ(console.WaitExit(), 1);
}

// Two-byte register `reg` of a bank as the dump shows it, low byte first.
std::optional<unsigned> dumped16(const Lines& lines, const std::string& bank, int reg) {
    const auto low = dumped(lines, bank, reg);
    const auto high = dumped(lines, bank, reg + 1);
    if (!low || !high) return std::nullopt;
    return *low | *high << 8;
}

// The dumps of `banks` as the text console prints them now: the lines up to
// the acknowledge of a command byte without a handler, sent after them.
std::optional<Lines> dumps(ZorvaConsole& console, const std::vector<std::string>& banks) {
    for (const auto& bank : banks) {
        if (!console.WriteLine("read ZORVA " + bank)) return std::nullopt;
    }
    if (!console.WriteLine(frame(0x70, 0x00))) return std::nullopt;
    return console.ReadUntil(":FRVC06");
}

TEST(CommandProgram, TwoInputsAreScaledIntoTheirWindowsAndBothDualInputModesRebuildBothChannels) {
    ZorvaConsole console(ZorvaConsole::Options{"", {{"ZORVA_SIM_INPUT", "1080p60,720p60"}}});
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();

    // Picture in picture: channel 0's 1080p fills the panel unscaled,
    // channel 1's 720p is scaled down into the 640 x 360 third (bank 7 and
    // channel 1's copy of it, bank 18).
    auto lines = dumps(console, {"BANK7", "BANK18"});
    ASSERT_TRUE(lines.has_value()) << console.Output();
    EXPECT_EQ(dumped16(*lines, "BANK7", 0x47), 0u);
    EXPECT_EQ(dumped16(*lines, "BANK7", 0x1A), 1920u);
    EXPECT_EQ(dumped16(*lines, "BANK18", 0x47), 32743u);  // 640 of 1280
    EXPECT_EQ(dumped16(*lines, "BANK18", 0x4C), 32723u);  // 360 of 720
    EXPECT_EQ(dumped16(*lines, "BANK18", 0x1A), 640u);

    // Dual input 1920 wide, then a window command rebuilds: both channels
    // capture channel 0's input, channel 1 four pixels further right.
    ASSERT_TRUE(console.WriteLine(frame(0x73, 0x28, 1, 0x80, 0x07)));
    ASSERT_TRUE(console.WriteLine(frame(0x6C, 0x00, 2, 0, 0)));
    lines = dumps(console, {"BANK0", "BANK7", "BANK18", "BANK15"});
    ASSERT_TRUE(lines.has_value()) << console.Output();
    EXPECT_NE(console.Output().find("Dual Input,1920"), std::string::npos);
    EXPECT_EQ(dumped16(*lines, "BANK0", 0x5C), 478u);
    const auto capture0 = dumped16(*lines, "BANK7", 0x18);
    const auto capture1 = dumped16(*lines, "BANK18", 0x18);
    ASSERT_TRUE(capture0 && capture1) << console.Output();
    EXPECT_EQ(*capture1, *capture0 + 4);
    EXPECT_EQ(dumped16(*lines, "BANK7", 0x1A), 960u);
    EXPECT_EQ(dumped16(*lines, "BANK18", 0x1A), 960u);
    EXPECT_EQ(dumped16(*lines, "BANK15", 0x0A), 0u);  // channel 1 reads none of channel 0's window

    // Dual output, dual input again: one picture over both outputs.
    ASSERT_TRUE(console.WriteLine(frame(0x6B, 0x00, 2, 23)));
    ASSERT_TRUE(console.WriteLine(frame(0x73, 0x28, 1, 0x80, 0x07)));
    ASSERT_TRUE(console.WriteLine(frame(0x6C, 0x00, 2, 0, 0)));
    lines = dumps(console, {"BANK4", "BANK15"});
    ASSERT_TRUE(lines.has_value()) << console.Output();
    EXPECT_NE(console.Output().find("Dual Mode Dual Input"), std::string::npos);
    EXPECT_EQ(dumped16(*lines, "BANK4", 0x08), 192u);
    EXPECT_EQ(dumped16(*lines, "BANK15", 0x08), 192u - 4);
    EXPECT_EQ(dumped16(*lines, "BANK4", 0x0A), 1920u + 4);
    EXPECT_EQ(dumped16(*lines, "BANK15", 0x0A), 1920u);

    ASSERT_TRUE(console.WriteLine("quit"));
    EXPECT_EQ(console.WaitExit(), 1);
}

// The controller's questions, each answered on its own line; output formats
// and custom timings answer nothing but change what the timing queries
// report.
TEST(CommandProgram, QueriesAreAnsweredAndFollowTheOutputFormat) {
    ZorvaConsole::Options options;
    options.environment["ZORVA_SIM_INPUT"] = "1080p60,none";
    ZorvaConsole console(options);
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();

    // Each step: a line, and the reply it must bring (empty: none; the next
    // step's reply then follows whatever the program printed meanwhile).
    const struct {
        std::string line;
        std::string reply;
    } steps[] = {
        {frame(0x69, 0x23), ":FRVC0601015d00"},                   // version 1.93
        {frame(0x73, 0x2A), ":FRVC0601010000"},                   // channel 0 identified at start
        {frame(0x73, 0x2A), ":FRVC0601000000"},                   // answered once
        {frame(0x6B, 0x08, 1), ""},                               // channel 1
        {frame(0x73, 0x01), ":FRVC0601ffff00"},                   // no input there
        {frame(0x6B, 0x08, 0), ""},
        {frame(0x74, 0x00, 3), ""},                               // 720p59.94 on output 1
        {frame(0x74, 0x01), ":FRVC0601030000"},
        {frame(0x78, 0x05, 10), ":FRVC06010a0c17"},               // its rate in whole hertz: 5900
        {frame(0x78, 0x04, 10, 0x6A, 0x17), ""},                  // custom rate 59.94
        {frame(0x78, 0x05, 10), ":FRVC06010a6a17"},               // 5994
        {frame(0x78, 0x05, 0), ":FRVC0601007206"},                // horizontal total 1650
        {frame(0x74, 0x00, 250), ""},                             // beyond the table
        {frame(0x74, 0x01), ":FRVC0601030000"},                   // unchanged
        {frame(0x74, 0x0B, 250), ":FRVC0601fa0000"},              // reads as a row not loaded
        {frame(0x6B, 0x04, 2), ""},                               // no output 2 to select
        {frame(0x74, 0x00, 0), ""},                               // so 1080p60 goes to output 1
        {frame(0x74, 0x01), ":FRVC0601000000"},
        {frame(0x6B, 0x08, 1), ""},
        {frame(0x74, 0x01), ":FRVC0601000000"},                   // output 2 keeps its row
        {frame(0x6B, 0x08, 0), ""},
        {frame(0x78, 0x04, 15, 9), ""},                           // apply the custom timing
        {frame(0x69, 0x35), ":FRVC0601000000"},                   // genlock board type
    };
    Lines printed;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        ASSERT_TRUE(console.WriteLine(step.line));
        if (step.reply.empty()) continue;
        const auto before = console.ReadUntil(step.reply);
        ASSERT_TRUE(before.has_value()) << console.Output();
        printed.insert(printed.end(), before->begin(), before->end());
    }
    const auto has = [&printed](const std::string& line) {
        return std::find(printed.begin(), printed.end(), line) != printed.end();
    };
    EXPECT_TRUE(has("Set clock over.")) << console.Output();
    EXPECT_TRUE(has("no format param")) << console.Output();
    EXPECT_TRUE(has("Set_Output_Format ID = 9 output_1_PCLK = 74250000")) << console.Output();
    ASSERT_TRUE(console.WriteLine("quit"));
    EXPECT_EQ(console.WaitExit(), 1);
}

// The reply to `line` and the lines printed before it; nullopt when no
// reply came within the time-out.
std::optional<std::pair<std::string, Lines>> replyTo(ZorvaConsole& console, const std::string& line) {
    if (!console.WriteLine(line)) return std::nullopt;
    Lines printed;
    while (const auto next = console.ReadLine()) {
        if (next->starts_with(":FRVC")) return std::make_pair(*next, printed);
        printed.push_back(*next);
    }
    return std::nullopt;
}

// A controller that reads only the replies learns that a damaged logo file
// was neither loaded nor shown; the console says why, as before.
TEST(CommandProgram, ALoadOrShowOfADamagedLogoIsRefusedWithItsReason) {
    ZorvaConsole console;
    ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
    ASSERT_TRUE(console.Start());
    ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();

    using logo_test::Spoiled;
    const std::string good = logo_test::LogoFile(4, 2);
    const std::string rowsCutShort = "the file ends early, before the last of the picture's rows";
    const std::string notPositive = "the picture's height is not positive (only bottom-up pictures are shown)";
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"a picture size past the end of the file", Spoiled(good, 22, 3, 4), rowsCutShort},
        {"rows that start past the end of the file", Spoiled(good, 10, 100000, 4), rowsCutShort},
        {"a negative height", Spoiled(good, 22, static_cast<std::uint32_t>(-2), 4), notPositive},
        {"a negative width", Spoiled(good, 18, static_cast<std::uint32_t>(-4), 4), "the picture has no width"},
        {"8-bit pixels", Spoiled(good, 28, 8, 2), "only uncompressed 24-bit pictures can be shown"},
        {"truncated in its rows", good.substr(0, good.size() - 10), rowsCutShort},
        {"truncated in its header", good.substr(0, 40), "the file ends early, inside its picture header"},
        {"empty", "", "the file is empty"},
    };
    const struct {
        const char* what;
        std::string line;
    } commands[] = {{"load", frame(0x95, 0x19, 3, 1)}, {"show", frame(0x95, 0x19, 2, 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(console.WriteFile("home/ZORV_LOGO.bmp", c.bytes));
        for (const auto& command : commands) {
            SCOPED_TRACE(command.what);
            const auto reply = replyTo(console, command.line);
            ASSERT_TRUE(reply.has_value()) << console.Output();
            EXPECT_EQ(reply->first, ":FRVC15");
            const Lines& printed = reply->second;
            EXPECT_NE(std::find(printed.begin(), printed.end(), "Logo file refused: " + c.reason), printed.end())
                << console.Output();
        }
    }

    ASSERT_TRUE(console.WriteFile("home/ZORV_LOGO.bmp", good));
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        const auto reply = replyTo(console, command.line);
        ASSERT_TRUE(reply.has_value()) << console.Output();
        EXPECT_EQ(reply->first, ":FRVC06");
    }
    ASSERT_TRUE(console.WriteLine("quit"));
    EXPECT_EQ(console.WaitExit(), 1);
}

}  // namespace

/*
 * Checks the colon framing: command lines and their long form with values, reading those lines
 * back, parsing and recognising replies, and block and data packets that end in a sum byte. Each
 * test builds text or bytes with the framing functions and compares them with literal wire
 * strings. Where a writer has a reader, the two are also checked against each other.
 */
#include "engine/ColonFrame.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// Copies text into bytes so packets can be compared with frame text.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A command line is ":TOVC02", a 00 pair, the 16-bit field low byte first, the five bytes and a
// sum pair, then "\r\n": 27 characters. In the second case 0x34 + 0x12 + 0x68 + 0xF2 + 0x01 + 0x34
// + 0x12 = 0x1E7, so e7 is written.
TEST(ColonFrameTest, CommandLines) {
    struct Case {
        ColonFrame frame;
        std::string text;
    };
    const Case cases[] = {
        {{0, 0x9A, 0x10, 0, 0, 0}, ":TOVC020000009a10000000aa\r\n"},
        {{0x1234, 0x68, 0xF2, 0x01, 0x34, 0x12}, ":TOVC0200341268f2013412e7\r\n"},
        {{0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ":TOVC0200fffffffffffffff9\r\n"},  // sum wraps
        {{0, 0, 0, 0, 0, 0}, ":TOVC02000000000000000000\r\n"},
    };
    for (const Case& c : cases) {
        const std::string text = c.frame.Text();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), ColonFrame::Length);
        // What the device reads back is what was written.
        const auto reading = ReadColonFrame(text);
        ASSERT_TRUE(reading.has_value()) << c.text;
        EXPECT_EQ(reading->Frame, c.frame);
        EXPECT_TRUE(reading->SumCorrect);
        EXPECT_TRUE(reading->LowerCase);
    }
}

// LongText puts its first argument where the sum would stand, then writes each value as four
// digits, low byte first, then "\r\n". Seven values make 25 + 28 = 53 characters. 0xF2 takes seven
// values and 0xF1 forty-five. A count that does not fit the command, or command 0x9A, gives no
// text.
TEST(ColonFrameTest, LongLines) {
    const std::vector<std::uint16_t> few = {0x1234, 0x0001, 0xABCD, 0, 0xFFFF, 0x0100, 0x00FF};
    ColonFrame f2{0, 0xF2, 0, 0, 0, 0};
    EXPECT_EQ(f2.LongText(1, few), ":TOVC02000000f2000000000134120100cdab0000ffff0001ff00\r\n");
    EXPECT_EQ(f2.LongText(1, few)->size(), 53u + 2);

    std::vector<std::uint16_t> many(45);
    std::iota(many.begin(), many.end(), std::uint16_t{0x0100});
    ColonFrame f1{0, 0xF1, 0x02, 0x03, 0x04, 0x05};
    const auto text = f1.LongText(0x0A, many);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 205u + 2);
    EXPECT_EQ(text->substr(0, 25), ":TOVC02000000f1020304050a");
    EXPECT_EQ(text->substr(25, 8), "00010101");         // 0x0100, 0x0101, low byte first
    EXPECT_EQ(text->substr(25 + 44 * 4, 6), "2c01\r\n");  // the 45th value, 0x012C

    EXPECT_FALSE(f1.LongText(0, few).has_value());  // 0xF1 needs 45 values
    EXPECT_FALSE(f2.LongText(0, many).has_value());
    EXPECT_FALSE((ColonFrame{0, 0x9A, 0, 0, 0, 0}).LongText(0, few).has_value());
}

// The line end is optional. Upper case is read but flagged, and a wrong sum is reported, not
// refused. A missing or non-hex digit, a version other than 02, a leading space or empty text
// leaves the line unread.
TEST(ColonFrameTest, ReadingCommandLines) {
    struct Case {
        std::string text;
        bool read;
        bool sumCorrect;
        bool lowerCase;
    };
    const Case cases[] = {
        {":TOVC020000009a10000000aa\r\n", true, true, true},
        {":TOVC020000009A10000000AA", true, true, false},  // no line end, upper case
        {":TOVC020000009a10000000ab\r\n", true, false, true},
        {":TOVC020000009a10000000a\r\n", false, false, true},  // a digit short
        {":TOVC020000009a1000x000aa\r\n", false, false, true},
        {":TOVC030000009a10000000aa\r\n", false, false, true},
        {" :TOVC020000009a10000000aa\r\n", false, false, true},
        {"", false, false, true},
    };
    for (const Case& c : cases) {
        const auto reading = ReadColonFrame(c.text);
        ASSERT_EQ(reading.has_value(), c.read) << c.text;
        if (!reading) continue;
        EXPECT_EQ(reading->Frame.Command, 0x9A);
        EXPECT_EQ(reading->Frame.SubCommand, 0x10);
        EXPECT_EQ(reading->SumCorrect, c.sumCorrect) << c.text;
        EXPECT_EQ(reading->LowerCase, c.lowerCase) << c.text;
    }
}

// Parse takes ":FRVC" and then up to eight hex pairs: the status, Data1 to Data4, and further
// pairs that are only counted. It stops at the first bad pair and leaves zeros for what it did not
// read. A wrong prefix or a lone digit gives zero pairs, and status 0x15 is the refusal.
TEST(ColonFrameTest, Replies) {
    struct Case {
        std::string text;
        std::uint8_t status, d1, d2, d3, d4;
        std::size_t pairs;
        bool refusal;
    };
    const Case cases[] = {
        {":FRVC06\r\n", 0x06, 0, 0, 0, 0, 1, false},
        {":FRVC0600000400\r\n", 0x06, 0, 0, 4, 0, 5, false},
        {":FRVC15\r\n", 0x15, 0, 0, 0, 0, 1, true},
        {":FRVC1501020304\r\n", 0x15, 1, 2, 3, 4, 5, true},
        {":FRVC06AbCdEf01\r\n", 0x06, 0xAB, 0xCD, 0xEF, 0x01, 5, false},
        {":FRVC0612zz34\r\n", 0x06, 0x12, 0, 0, 0, 2, false},          // stops at the first bad pair
        {":FRVC06010203040506070809\r\n", 0x06, 1, 2, 3, 4, 8, false},  // at most eight pairs
        {":FRVC0\r\n", 0, 0, 0, 0, 0, 0, false},
        {":FRVC", 0, 0, 0, 0, 0, 0, false},
        {":FRVX0601020304\r\n", 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ColonReply r = ColonReply::Parse(c.text);
        EXPECT_EQ(r.Status, c.status) << c.text;
        EXPECT_EQ(r.Data1, c.d1) << c.text;
        EXPECT_EQ(r.Data2, c.d2) << c.text;
        EXPECT_EQ(r.Data3, c.d3) << c.text;
        EXPECT_EQ(r.Data4, c.d4) << c.text;
        EXPECT_EQ(r.Pairs, c.pairs) << c.text;
        EXPECT_EQ(r.IsRefusal(), c.refusal) << c.text;
    }
    // Text writes the status and four data bytes; Text(0) writes only the status.
    const ColonReply ack{0x06, 0x01, 0x02, 0xAB, 0xFF, 5};
    EXPECT_EQ(ack.Text(), ":FRVC060102abff\r\n");
    EXPECT_EQ(ack.Text(0), ":FRVC06\r\n");
}

TEST(ColonFrameTest, ReplyRecogniser) {
    struct Case {
        const char* name;
        std::string stream;
        bool complete;
        std::string collected;
    };
    // 300 characters with no line end, more than MaxCollected, so only its first MaxCollected
    // characters stay collected.
    const std::string endless = ":FRVC" + std::string(300, 'A') + "\r\n";
    // Feed returns true only after "\r\n", so a bare "\n" leaves the line open. After a wrong,
    // doubled or lower-case prefix, Collected keeps six characters and grows no further until a
    // later ":" starts anew. The loop stops at the first completed line.
    const Case cases[] = {
        {"plain", ":FRVC06\r\n", true, ":FRVC06\r\n"},
        {"noise before", "xx\r\n<F00>:FRVC0600000400\r\n:FRVC15\r\n", true, ":FRVC0600000400\r\n"},
        {"wrong prefix", ":FRVX0600\r\n", false, ":FRVX0"},
        {"colon among the first five", "::FRVC06\r\n", false, "::FRVC"},
        {"restart after giving up", ":FRVX1:FRVC06\r\n", true, ":FRVC06\r\n"},
        {"bare line feed", ":FRVC06\n", false, ":FRVC06\n"},
        {"prefix is case-sensitive", ":frvc06\r\n", false, ":frvc0"},
        {"no line end for ever", endless, false, endless.substr(0, ColonReplyRecogniser::MaxCollected)},
    };
    for (const Case& c : cases) {
        ColonReplyRecogniser r;
        bool complete = false;
        for (char ch : c.stream) {
            if (r.Feed(static_cast<std::uint8_t>(ch))) {
                complete = true;
                break;
            }
        }
        EXPECT_EQ(complete, c.complete) << c.name;
        EXPECT_EQ(r.Collected(), c.collected) << c.name;
    }
}

// A block packet is the command line, the bytes, and the low byte of their sum: 0x01 + 0x02 + 0xFF
// = 0x102 gives 0x02. A data packet has the same tail without the line, so no bytes give the
// single sum 0. More than MaxBlockCount bytes give an empty packet.
TEST(ColonFrameTest, Packets) {
    const ColonFrame frame{0, 0x9A, 0xA0, 0x01, 0x02, 0x00};
    const std::vector<std::uint8_t> block = {0x01, 0x02, 0xFF};
    std::vector<std::uint8_t> expected = Bytes(frame.Text());
    expected.insert(expected.end(), {0x01, 0x02, 0xFF, 0x02});
    EXPECT_EQ(BuildBlockPacket(frame, block), expected);
    EXPECT_EQ(BuildDataPacket(block), (std::vector<std::uint8_t>{0x01, 0x02, 0xFF, 0x02}));
    EXPECT_EQ(BuildDataPacket({}), std::vector<std::uint8_t>{0x00});

    const std::vector<std::uint8_t> largest(MaxBlockCount, 0x80);
    EXPECT_EQ(BuildBlockPacket(frame, largest).size(), ColonFrame::Length + MaxBlockCount + 1);
    EXPECT_EQ(BuildDataPacket(largest).back(), 0x00);  // 4096 x 0x80 wraps to 0
    const std::vector<std::uint8_t> tooLong(MaxBlockCount + 1, 0);
    EXPECT_TRUE(BuildBlockPacket(frame, tooLong).empty());
    EXPECT_TRUE(BuildDataPacket(tooLong).empty());
}

}  // namespace

// The angle command text, its reply, the reply recogniser and the angle
// block, as bytes on the wire.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AngleFrame.h"

namespace {

// A command text is "<T", the seven fields as hex pairs, the low byte of their sum, then ">": 19
// characters in all. In the first case 0x00 + 0x01 + 0x9A + 0x10 = 0xAB. Reading the written text
// back must give the same fields, a correct sum and lower case, so Text and ReadAngleFrame stay
// inverse.
TEST(AngleFrameTest, CommandText) {
    struct Case {
        AngleFrame frame;
        std::string text;
    };
    // In the third case 0xFE + 0x05 + 0x68 + 0x01 + 3 × 0xFF = 0x469, so only its low byte 69 is
    // written.
    const Case cases[] = {
        {{0x00, 1, 0x9A, 0x10, 0, 0, 0}, "<T00019a10000000ab>"},
        {{0x00, 0, 0x9A, 0xA2, 0x07, 0x2C, 0x01}, "<T00009aa2072c0170>"},  // sum 0x170 keeps 0x70
        {{0xFE, 5, 0x68, 0x01, 0xFF, 0xFF, 0xFF}, "<Tfe056801ffffff69>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.frame.Text(), c.text);
        EXPECT_EQ(c.frame.Text().size(), AngleFrame::Length);
        const auto reading = ReadAngleFrame(c.text);
        ASSERT_TRUE(reading) << c.text;
        EXPECT_EQ(reading->Frame, c.frame);
        EXPECT_TRUE(reading->SumCorrect);
        EXPECT_TRUE(reading->LowerCase);
    }
}

// A frame with upper-case digits or a wrong sum is still read, and both are only reported in the
// flags. A missing or extra character, a first letter other than T, or a non-hex digit leaves the
// text unread, and then the flags are not checked.
TEST(AngleFrameTest, ReadingCommandTexts) {
    struct Case {
        const char* text;
        bool read;
        bool sumCorrect;
        bool lowerCase;
    };
    const Case cases[] = {
        {"<T00019A10000000AB>", true, true, false},
        {"<T00019a10000000ac>", true, false, true},
        {"<T00019a10000000ab", false, false, false},    // no ">"
        {"<T00019a10000000ab>>", false, false, false},  // one character too many
        {"<F00019a10000000ab>", false, false, false},
        {"<T00019a1000000gab>", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto reading = ReadAngleFrame(c.text);
        ASSERT_EQ(reading.has_value(), c.read);
        if (!c.read) continue;
        EXPECT_EQ(reading->SumCorrect, c.sumCorrect);
        EXPECT_EQ(reading->LowerCase, c.lowerCase);
    }
}

// NextSequence counts 1 to 5 and then wraps to 0, so eight steps from 0 give 1, 2, 3, 4, 5, 0, 1,
// 2. Both -7 and INT32_MAX lead to 0.
TEST(AngleFrameTest, SequenceNumbers) {
    std::vector<int> seen;
    std::int32_t sequence = 0;
    for (int i = 0; i < 8; ++i) seen.push_back(sequence = AngleFrame::NextSequence(sequence));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(AngleFrame::NextSequence(-7), 0);
    EXPECT_EQ(AngleFrame::NextSequence(INT32_MAX), 0);
}

// Parse reads up to ten hex pairs after "<F" into Bytes and counts them in Pairs. It stops at the
// first pair that is not hex and leaves the remaining bytes zero, so "z2" ends the fifth case at
// two pairs.
TEST(AngleFrameTest, ReplyDecoding) {
    struct Case {
        const char* text;
        std::size_t pairs;
        std::array<std::uint8_t, 10> bytes;
    };
    const Case cases[] = {
        {"<F00019a10000400000000>", 10, {0, 1, 0x9A, 0x10, 0, 4, 0, 0, 0, 0}},
        {"<F00039A10FFffFF000000>", 10, {0, 3, 0x9A, 0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"<F0102>", 2, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}},                               // four digits
        {"<F000102030405060708090a0b>", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},          // more pairs ignored
        {"<F0001z2030405060708090>", 2, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},              // stops at "z2"
        {"<F>", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AngleReply reply = AngleReply::Parse(c.text);
        EXPECT_EQ(reply.Pairs, c.pairs);
        EXPECT_EQ(reply.Bytes, c.bytes);
    }
    // In this reply byte 1 is the sequence and byte 3 the subcommand. Byte 5 holds the 4 that both
    // Param2 and DataLength give. Only the second reply, with 0xFF in bytes 4 to 6, counts as not
    // accepted.
    const AngleReply reply = AngleReply::Parse("<F00019a10000400000000>");
    EXPECT_EQ(reply.Sequence(), 1);
    EXPECT_EQ(reply.SubCommand(), 0x10);
    EXPECT_EQ(reply.Param2(), 4);
    EXPECT_EQ(reply.DataLength(), 4);
    EXPECT_FALSE(reply.NotAccepted());
    EXPECT_TRUE(AngleReply::Parse("<F00039A10FFffFF000000>").NotAccepted());

    // Text writes all ten bytes as lower-case hex between "<F" and ">".
    AngleReply built;
    built.Bytes = {0, 2, 0x9A, 0x10, 0, 0x21, 0x01, 0, 0, 0xAB};
    EXPECT_EQ(built.Text(), "<F00029a100021010000ab>");
}

// Feed returns true at the ">" that closes a "<F" reply, and Collected keeps that reply until the
// next "<". A "<" followed by anything but F, including a second "<", is given up with only "<"
// kept. Later bytes are ignored until a new "<", so "<<F01>" yields nothing.
TEST(AngleFrameTest, Recogniser) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> replies;  // completed, in order
        std::string collected;             // afterwards
    };
    const Case cases[] = {
        {"plain", "<F00019a10000400000000>", {"<F00019a10000400000000>"}, "<F00019a10000400000000>"},
        {"noise first", "xx\r\n:FRVC06<F01>", {"<F01>"}, "<F01>"},
        {"not F after <", "<X00019a10>", {}, "<"},
        {"second < dropped", "<<F01>", {}, "<"},
        {"<T is no reply", "<T00019a10000000ab><F02>", {"<F02>"}, "<F02>"},
        {"two replies", "<F01><F02>", {"<F01>", "<F02>"}, "<F02>"},
        {"never closed", "<F0102", {}, "<F0102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AngleReplyRecogniser recogniser;
        std::vector<std::string> replies;
        for (char ch : c.stream) {
            if (recogniser.Feed(static_cast<std::uint8_t>(ch))) replies.push_back(recogniser.Collected());
        }
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(recogniser.Collected(), c.collected);
    }
}

// After 100000 digits with no ">", no reply is reported and Collected stays within MaxCollected.
// The next "<" then starts afresh.
TEST(AngleFrameTest, RecogniserGivesUpAnEndlessReply) {
    AngleReplyRecogniser recogniser;
    recogniser.Feed('<');
    recogniser.Feed('F');
    for (int i = 0; i < 100000; ++i) EXPECT_FALSE(recogniser.Feed('0'));
    EXPECT_LE(recogniser.Collected().size(), AngleReplyRecogniser::MaxCollected);
    // It waits for a new reply afterwards.
    for (char ch : std::string("<F07>")) recogniser.Feed(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(recogniser.Collected(), "<F07>");
}

// A block is the command text, the data bytes unchanged, and one byte with the low byte of their
// sum, so data holding "<F>" passes as is. 4096 data bytes give 19 + 4096 + 1 bytes, and 4097 give
// an empty packet.
TEST(AngleFrameTest, Block) {
    const AngleFrame frame{0, 2, 0x9A, 0xA0, 3, 0, 0};
    const std::vector<std::uint8_t> data = {'<', 'F', '>', 0xFF, 0x02};
    const auto packet = BuildAngleBlock(frame, data);
    const std::string text = frame.Text();
    ASSERT_EQ(packet.size(), text.size() + data.size() + 1);
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(text.size())), text);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), packet.begin() + static_cast<std::ptrdiff_t>(text.size())));
    EXPECT_EQ(packet.back(), static_cast<std::uint8_t>('<' + 'F' + '>' + 0xFF + 0x02));
    EXPECT_EQ(BuildAngleBlock(frame, std::vector<std::uint8_t>(4096)).size(), 19u + 4096 + 1);
    EXPECT_TRUE(BuildAngleBlock(frame, std::vector<std::uint8_t>(4097)).empty());
}

}  // namespace

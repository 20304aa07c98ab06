/*
 * Tests the platform::text conversions between UTF-8, GBK and named code pages, using two Chinese
 * characters whose UTF-8 and GBK bytes are kept as constants. The cases cover UTF-8 validation and
 * decoding file text that may be UTF-8, with or without a mark, or GBK. They also cover conversion
 * to a device code page under a byte limit with an optional substitute, conversion back, and
 * cutting or counting UTF-8 by character.
 */
#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace text = platform::text;

namespace {

// "中" and "文" in UTF-8 and in GBK.
const std::string kZhongUtf8 = "\xE4\xB8\xAD";
const std::string kWenUtf8 = "\xE6\x96\x87";
const std::string kZhongGbk = "\xD6\xD0";
const std::string kWenGbk = "\xCE\xC4";
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(TextCodec, RecognisesWellFormedUtf8Only) {
    struct Case { const char* what; std::string bytes; bool valid; };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "abc", true},
        {"two chinese characters", kZhongUtf8 + kWenUtf8, true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut-off sequence", "a\xE4\xB8", false},
        {"lone continuation byte", "\x80", false},
        {"GBK bytes", kZhongGbk + kWenGbk, false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::IsValidUtf8(c.bytes), c.valid) << c.what;
}

TEST(TextCodec, ReadsFileTextAsUtf8ElseGbk) {
    struct Case { const char* what; std::string bytes; std::string expected; };
    // A byte that is neither UTF-8 nor GBK becomes kReplacement and decoding goes on. A GBK lead
    // byte cut off at the end becomes kReplacement, and a leading mark is dropped even when GBK
    // follows it.
    const Case cases[] = {
        {"plain UTF-8", "a" + kZhongUtf8, "a" + kZhongUtf8},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" "a" + kZhongUtf8, "a" + kZhongUtf8},
        {"GBK", "x" + kZhongGbk + kWenGbk, "x" + kZhongUtf8 + kWenUtf8},
        {"byte that is neither", "a\xFF" + kZhongGbk, "a" + kReplacement + kZhongUtf8},
        {"GBK cut in a character", kZhongGbk + "\xCE", kZhongUtf8 + kReplacement},
        // A file saved with a mark but in GBK: the mark is never text.
        {"BOM then GBK", "\xEF\xBB\xBF" + kZhongGbk + kWenGbk, kZhongUtf8 + kWenUtf8},
    };
    for (const auto& c : cases) EXPECT_EQ(text::DecodeFileText(c.bytes), c.expected) << c.what;
}

TEST(TextCodec, ConvertsToDeviceCodePageWithinByteLimit) {
    // This character has no GBK form, so it checks that conversion fails without a substitute and
    // that '?' takes its place when one is given.
    const std::string smile = "\xF0\x9F\x98\x80";  // not in GBK
    struct Case {
        const char* what;
        std::string utf8;
        std::string codePage;
        std::size_t limit;
        std::optional<char> substitute;
        std::optional<std::string> expected;
    };
    // The limit counts output bytes and no character is split. With limit 4, 'a' plus one GBK
    // character uses 3 bytes and the next character would make 5, so the result is the same as
    // with limit 3. With limit 1 the first character alone needs 2 bytes, so the result is empty.
    // For the UTF-8 target, 'ab' plus a 3-byte character would need 5 of the 4 bytes.
    const Case cases[] = {
        {"whole text", "a" + kZhongUtf8 + kWenUtf8, "GBK", std::string::npos, {}, "a" + kZhongGbk + kWenGbk},
        {"limit at a boundary", "a" + kZhongUtf8 + kWenUtf8, "GBK", 3, {}, "a" + kZhongGbk},
        {"limit inside a character", "a" + kZhongUtf8 + kWenUtf8, "GBK", 4, {}, "a" + kZhongGbk},
        {"limit before the first character", kZhongUtf8, "GBK", 1, {}, std::string()},
        {"unmappable character fails", "a" + smile, "GBK", std::string::npos, {}, std::nullopt},
        {"unmappable character substituted", "a" + smile + "b", "GBK", std::string::npos, '?', "a?b"},
        {"invalid UTF-8", "a\xFF", "GBK", std::string::npos, {}, std::nullopt},
        {"unknown code page", "a", "NO-SUCH-CODE-PAGE", std::string::npos, {}, std::nullopt},
        {"empty code page name", "a", "", std::string::npos, {}, std::nullopt},
        {"UTF-8 target cuts on boundary", "ab" + kZhongUtf8, "UTF-8", 4, {}, std::string("ab")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::FromUtf8(c.utf8, c.codePage, c.limit, c.substitute), c.expected) << c.what;
}

TEST(TextCodec, ConvertsDeviceTextBack) {
    // ToUtf8 fails whole, with nullopt, on a cut-off character or an unknown code page, and gives
    // no partial text.
    EXPECT_EQ(text::ToUtf8(kZhongGbk + "a" + kWenGbk, "GBK"), kZhongUtf8 + "a" + kWenUtf8);
    EXPECT_EQ(text::ToUtf8("\xD6", "GBK"), std::nullopt);  // cut-off character
    EXPECT_EQ(text::ToUtf8("a", "NO-SUCH-CODE-PAGE"), std::nullopt);
    EXPECT_TRUE(text::IsKnownCodePage("GBK"));
    EXPECT_FALSE(text::IsKnownCodePage("NO-SUCH-CODE-PAGE"));
}

TEST(TextCodec, CutsAndCountsUtf8ByCharacter) {
    const std::string s = "ab" + kZhongUtf8 + kWenUtf8;  // 4 characters, 8 bytes
    struct Case { std::size_t limit; std::string expected; };
    // CutUtf8 limits are in bytes: 3 and 4 fall inside the first 3-byte character after 'ab', so
    // both give 'ab', and 5 takes that character whole. Utf8Prefix counts characters instead, so 3
    // gives 'ab' plus one character, and 9, more than the 4 characters, gives all of s.
    const Case cuts[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab"}, {5, "ab" + kZhongUtf8}, {100, s}};
    for (const auto& c : cuts) EXPECT_EQ(text::CutUtf8(s, c.limit), c.expected) << c.limit;
    EXPECT_EQ(text::Utf8Length(s), 4u);
    EXPECT_EQ(text::Utf8Prefix(s, 3), "ab" + kZhongUtf8);
    EXPECT_EQ(text::Utf8Prefix(s, 9), s);
}

}  // namespace

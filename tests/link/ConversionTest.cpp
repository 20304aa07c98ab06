// Conversion routines and the key and value list of the link unit.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>

#include "link/uCommApplication.h"

// 'G', 'g', space and 0xFF all give 0, so a character outside 0-9, A-F and a-f reads as a zero
// nibble rather than as an error.
TEST(Conversion, HexCharToNibble) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10},
                                          {'f', 15}, {'G', 0}, {'g', 0}, {' ', 0}, {'\xFF', 0}};
    for (auto [c, v] : cases) EXPECT_EQ(HexCharToNibble(c), v) << c;
}

TEST(Conversion, HexStrToByte) {
    struct Case {
        const char* text;
        std::uint8_t def;
        int expected;
    };
    // Worked cases: "0x1F" is 1*16+15 = 31, and "0xAbCdEf" keeps only its first two digits, 0xAB.
    // "0x1G" reads G as nibble 0, giving 0x10 = 16. Decimal "300" wraps to 300-256 = 44 and "-1"
    // wraps to 255. A non-digit ("abc", "12a"), empty text and a number too large for the
    // conversion return the default.
    const Case cases[] = {
        {"0x1F", 9, 31},  {"0X7", 9, 7},    {"0x", 9, 0},     {"0xAbCdEf", 9, 0xAB},
        {"0x1G", 9, 16},  {"300", 9, 44},   {"255", 9, 255},  {"-1", 9, 255},
        {"abc", 9, 9},    {"", 9, 9},       {"12a", 9, 9},    {"99999999999", 7, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(HexStrToByte(c.text, c.def), c.expected) << c.text;
}

TEST(Conversion, HexStrToInt) {
    struct Case {
        const char* text;
        std::int32_t def;
        std::int32_t expected;
    };
    // Overflow is judged by value, not by digit count: ten digits with eight leading zeros give
    // 255, while 0x100000000, one past 32 bits, is refused. The decimal form accepts leading
    // whitespace and the full signed 32-bit range.
    const Case cases[] = {
        {"0x1G", 5, 16},
        {"0x", 5, 0},
        {"0X7fffffff", 5, INT_MAX},
        {"0xFFFFFFFF", 5, -1},           // wraps to 32 bits, no overflow
        {"0x123456789", 5, 5},           // past 32 bits: refused, the default
        {"0x100000000", 5, 5},
        {"0x00000000FF", 5, 255},        // leading zeros do not overflow
        {" 12", 5, 12},
        {"1234", 5, 1234},
        {"-2147483648", 5, INT_MIN},
        {"2147483648", 5, 5},            // outside 32 bits: the default
        {"x12", 5, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(HexStrToInt(c.text, c.def), c.expected) << c.text;
}

TEST(Conversion, HexDigitValue) {
    // Unlike HexCharToNibble, a non-hex character here gives -1, so a caller can tell a bad digit
    // from a real 0.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'G', -1}, {'/', -1}, {'\xFF', -1}};
    for (auto [c, v] : cases) EXPECT_EQ(HexDigitValue(c), v) << c;
}

TEST(Conversion, ParseHexOrDecimalStrictAndLenient) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> strict;
        std::optional<std::int32_t> lenient;
    };
    // Strict and lenient differ only on text that is malformed but has a readable prefix. Lenient
    // takes a bare "0x" as 0, "0x1G" as 16 and leading whitespace, where strict returns no value.
    // Both refuse values past 32 bits, a lone sign, empty text and trailing whitespace.
    const Case cases[] = {
        {"0x1F", 31, 31},
        {"0XffffFFFF", -1, -1},
        {"0x100000000", std::nullopt, std::nullopt},
        {"0x0000000001", 1, 1},
        {"0x", std::nullopt, 0},
        {"0x1G", std::nullopt, 16},
        {"-2147483648", INT_MIN, INT_MIN},
        {"2147483648", std::nullopt, std::nullopt},
        {" 7", std::nullopt, 7},
        {"+", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12 ", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHexOrDecimal(c.text), c.strict);
        EXPECT_EQ(ParseHexOrDecimal(c.text, TNumberRules::Lenient), c.lenient);
    }
}

TEST(Conversion, StrToCharCodesIntToBCDAndGetBits) {
    EXPECT_EQ(StrToCharCodes("Ab1"), "065098049");
    EXPECT_EQ(StrToCharCodes(""), "");
    EXPECT_EQ(StrToCharCodes("\xE4\xB8\xAD"), "20013");  // one character, one code

    // Each decimal digit fills its own nibble, so 59 becomes 5*16+9 = 0x59. At 100 the tens count
    // of 10 lands in the high nibble: 10*16 = 0xA0.
    const std::pair<std::int32_t, int> bcd[] = {{59, 0x59}, {0, 0x00},  {99, 0x99},  {7, 0x07},   {100, 0xA0},
                                                {10, 0x10}, {11, 0x11}, {12, 0x12}, {13, 0x13}, {14, 0x14},
                                                {15, 0x15}, {16, 0x16}, {17, 0x17}, {18, 0x18}, {19, 0x19}};
    for (auto [v, e] : bcd) EXPECT_EQ(IntToBCD(v), e) << v;
    IntToBCD(INT_MIN);  // must not be undefined (runs under the sanitizer)

    struct Bits {
        std::uint32_t value;
        std::uint16_t shift, count;
        std::uint32_t expected;
    };
    // The shift is reduced modulo 32 (33 to 1, 32 to 0, 65535 to 31) and the count is capped at
    // 32. For example, 0xABCD with shift 4 and count 8 gives (0xABCD >> 4) & 0xFF = 0xBC, and a
    // count of 0 gives 0.
    const Bits bits[] = {
        {0xABCD, 4, 8, 0xBC},
        {0x12345678, 0, 0, 0},
        {0xFFFFFFFF, 7, 0, 0},
        {0x80000001, 0, 32, 0x80000001},  // the whole word
        {0x80000001, 0, 40, 0x80000001},  // more than 32: still the whole word
        {0x80000001, 33, 31, 0x40000000},  // shift 33 counts as 1
        {0x80000001, 32, 1, 1},           // shift 32 counts as 0
        {0x80000000, 31, 1, 1},
        {0xF0, 65535, 65535, 0},          // shift 65535 counts as 31
    };
    for (const Bits& b : bits) {
        EXPECT_EQ(GetBits(b.value, b.shift, b.count), b.expected) << b.shift << "/" << b.count;
    }
}

TEST(TKeyValueList, PairsCursorAndSearch) {
    TKeyValueList list;
    list.AddPair("a=b=c");
    list.AddPair("abc");
    list.Add("Item01", "Value01");
    ASSERT_EQ(list.Count(), 3);
    // Adding entries leaves the cursor at -1. GetKey and GetValue with the cursor at -1 or past
    // the end (index 3) return empty strings rather than failing.
    EXPECT_EQ(list.Cursor(), -1);
    EXPECT_EQ(list.GetKey(), "");

    list.SetIndex(0);
    EXPECT_EQ(list.GetKey(), "a");
    EXPECT_EQ(list.GetValue(), "b=c");
    list.SetIndex(1);
    EXPECT_EQ(list.GetKey(), "");
    EXPECT_EQ(list.GetValue(), "abc");
    list.SetIndex(3);
    EXPECT_EQ(list.GetValue(), "");

    // Key and value searches ignore case and move the cursor to the match, which is why GetValue
    // right after returns "Value01". A failed search resets the cursor to -1.
    EXPECT_EQ(list.IndexOfKey("ITEM01"), 2);
    EXPECT_EQ(list.GetValue(), "Value01");
    EXPECT_EQ(list.IndexOfValue("VALUE01"), 2);
    EXPECT_EQ(list.IndexOfKey("nothing"), -1);
    EXPECT_EQ(list.Cursor(), -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TKeyValueList, LoadFromIni) {
    const std::string file = ::testing::TempDir() + "kvl_Config.ini";
    std::ofstream(file) << "[OutputType]\nNone=0\nDVI = 3\nhdmi=\"5\"\nDVI=7\n[Empty]\n[InputType]\nVGA=1\n";

    TKeyValueList list;
    // The section name matches without regard to case. Whitespace around '=' and the quotes around
    // "5" are stripped, each line becomes its own entry even when its name repeats, and a load
    // that finds entries sets the cursor to 0.
    list.LoadFromIni(file, "outputtype");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Cursor(), 0);
    EXPECT_EQ(list.Keys(), (std::vector<std::string>{"None", "DVI", "hdmi", "DVI"}));
    // A repeated name reads the value of its first line.
    EXPECT_EQ(list.Values(), (std::vector<std::string>{"0", "3", "5", "3"}));

    list.LoadFromIni(file + ".missing", "OutputType");  // missing file: content kept
    EXPECT_EQ(list.Count(), 4);

    // Unlike a missing file, an existing but empty section clears the list and leaves the cursor
    // at -1.
    list.LoadFromIni(file, "Empty");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Cursor(), -1);
    std::filesystem::remove(file);
}

/*
 * Converts between numbers and text: hex or decimal strings to 32- or 8-bit integers, characters
 * to zero-padded decimal code points, integers to packed BCD, and bit fields out of a word.
 * HexDigitValue is the one digit table; HexCharToNibble turns its -1 into 0, and ParseHexOrDecimal
 * uses it for the hex branch and hands every other text to the decimal parser in the anonymous
 * namespace. HexStrToByte and HexStrToInt wrap the lenient rules and fall back to a caller's
 * default. None of the functions keeps state.
 */
#include "link/uConversion.h"

#include <cstdio>

namespace {

bool HasHexPrefix(std::string_view S) { return S.size() >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X'); }

// An optional sign and decimal digits, within 32 bits.
std::optional<std::int32_t> ParseDecimal(std::string_view S) {
    std::size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
    if (i == S.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9') return std::nullopt;
        value = value * 10 + (S[i] - '0');
        // The check inside the loop stops a long digit run before the 64-bit sum can overflow; the
        // bound is 2147483648 so that "-2147483648" still passes, and the later check rejects that
        // value when no minus sign came.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

int HexDigitValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHexOrDecimal(std::string_view Text, TNumberRules Rules) {
    const bool lenient = Rules == TNumberRules::Lenient;
    // A bare "0x" under strict rules goes to the decimal parser, which rejects the 'x'; under
    // lenient rules it reaches the hex loop, which runs zero times and gives 0.
    if (!HasHexPrefix(Text) || (!lenient && Text.size() == 2)) {
        if (lenient) {
            while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
        }
        return ParseDecimal(Text);
    }
    std::uint32_t value = 0;
    for (char c : Text.substr(2)) {
        int digit = HexDigitValue(c);
        if (digit < 0) {
            if (!lenient) return std::nullopt;
            digit = 0;
        }
        if (value > 0x0FFFFFFFu) return std::nullopt;  // one more digit would not fit in 32 bits
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::uint8_t HexCharToNibble(char C) {
    const int digit = HexDigitValue(C);
    return static_cast<std::uint8_t>(digit < 0 ? 0 : digit);
}

std::uint8_t HexStrToByte(const std::string& S, std::uint8_t Default) {
    if (HasHexPrefix(S)) {
        if (S.size() == 2) return 0;
        if (S.size() == 3) return HexCharToNibble(S[2]);
        return static_cast<std::uint8_t>(HexCharToNibble(S[2]) * 16 + HexCharToNibble(S[3]));
    }
    return static_cast<std::uint8_t>(ParseHexOrDecimal(S, TNumberRules::Lenient).value_or(Default));
}

std::int32_t HexStrToInt(const std::string& S, std::int32_t Default) {
    return ParseHexOrDecimal(S, TNumberRules::Lenient).value_or(Default);
}

std::string StrToCharCodes(const std::string& S) {
    std::string out;
    std::size_t i = 0;
    while (i < S.size()) {
        const auto c = static_cast<unsigned char>(S[i]);
        std::uint32_t code = c;
        std::size_t len = 1;
        if (c >= 0xC0 && c < 0xF8) {
            // The lead byte's run of high 1 bits gives the length and the mask keeps its payload:
            // 0xC3 is length 2, masked by 0x1F to 3, and with 0xA9 following gives (3 << 6) | 0x29
            // = 233.
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            code = c & (0x7F >> len);
            bool whole = i + len <= S.size();
            for (std::size_t k = 1; whole && k < len; ++k) {
                const auto cc = static_cast<unsigned char>(S[i + k]);
                if ((cc & 0xC0) != 0x80) whole = false;
                code = (code << 6) | (cc & 0x3F);
            }
            if (!whole) {  // not UTF-8: the byte counts as its own code
                code = c;
                len = 1;
            }
        }
        char digits[16];
        // Three-digit padding makes 'A' "065"; a code above 999 takes as many digits as it needs.
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(code));
        out += digits;
        i += len;
    }
    return out;
}

std::uint8_t IntToBCD(std::int32_t Value) {
    const std::int32_t tens = Value / 10;  // both truncate toward zero, as div and mod do
    const std::int32_t units = Value % 10;
    // For 42, tens 4 and units 2 give 0x42.
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(tens) << 4) | static_cast<std::uint32_t>(units));
}

std::uint32_t GetBits(std::uint32_t Value, std::uint16_t Shift, std::uint16_t Count) {
    if (Count == 0) return 0;
    // Count 32 and more takes the full mask because shifting 1u by 32 is undefined in C++.
    const std::uint32_t mask = Count >= 32 ? 0xFFFFFFFFu : ((1u << Count) - 1u);
    return (Value >> (Shift & 31u)) & mask;
}

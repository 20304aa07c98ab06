#pragma once
// Numbers to and from text for the link and the settings files: hex and
// decimal text to integers, hex digits to nibbles, text to the character-code
// form of the administrator password, integers to packed BCD, and bit fields
// out of a 32-bit word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; anything else -1.
int HexDigitValue(char C);

// How ParseHexOrDecimal treats a text that is not a plain number.
enum class TNumberRules {
    // "0x"/"0X" and at least one hex digit, or an optional sign and decimal
    // digits; nothing else.
    Strict,
    // Also blanks before a decimal number; after "0x", no digits give 0 and
    // a character that is no hex digit counts as the digit 0.
    Lenient,
};
// "0x"/"0X" then hex digits, as 32 bits ("0xFFFFFFFF" is -1); otherwise an
// optional sign and decimal digits. Nothing when the text is not a number
// under Rules or its value does not fit in 32 bits.
std::optional<std::int32_t> ParseHexOrDecimal(std::string_view Text, TNumberRules Rules = TNumberRules::Strict);

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; anything else 0.
std::uint8_t HexCharToNibble(char C);
// "0x"/"0X" then one or two hex digits (more are ignored; none gives 0);
// otherwise a decimal integer (Default when it is not one), cut to 8 bits.
std::uint8_t HexStrToByte(const std::string& S, std::uint8_t Default);
// ParseHexOrDecimal with lenient rules; Default when it gives nothing (also
// for a hex value past 32 bits).
std::int32_t HexStrToInt(const std::string& S, std::int32_t Default);
// Each character's code (Unicode code point of the UTF-8 text) as at least
// three decimal digits with leading zeros, joined.
std::string StrToCharCodes(const std::string& S);
// ((Value div 10) shl 4) or (Value mod 10), kept to 8 bits: packed BCD for
// 0..99.
std::uint8_t IntToBCD(std::int32_t Value);
// (Value shr (Shift mod 32)) and the mask of the Count low bits (all bits for
// Count 32 and more; 0 for Count 0).
std::uint32_t GetBits(std::uint32_t Value, std::uint16_t Shift, std::uint16_t Count);

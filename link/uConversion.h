#pragma once
// Conversion routines.

#include <cstdint>
#include <string>

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; anything else 0.
std::uint8_t HexCharToNibble(char C);
// "0x"/"0X" then one or two hex digits (more are ignored; none gives 0);
// otherwise a decimal integer (Default when it is not one), cut to 8 bits.
std::uint8_t HexStrToByte(const std::string& S, std::uint8_t Default);
// "0x"/"0X" then hex digits, 32 bits wrapping (a non-hex character counts as
// 0); otherwise a decimal integer, Default when it is not one.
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

#pragma once
// Small text helpers of the console channel.

#include <cstdint>

// One hexadecimal digit, either case, to 0-15; any other character gives 0.
int ASCII_2_INT(char ch);

// The two characters at `text` as one byte, high digit first, each read by
// the rule of ASCII_2_INT. A text that ends early counts its missing
// characters as 0.
std::uint8_t HexCharToByte(const char* text);

// 1-based position of the first occurrence of `pattern` in `text`, or 0 when
// there is none or `text` is empty.
int String_Search(const char* text, const char* pattern);

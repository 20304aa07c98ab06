/*
 * Small hexadecimal and substring helpers; any character that is not a hex digit reads as 0, so
 * HexCharToByte never fails.
 */
#include "device/control/Function.h"

#include <cstring>

int ASCII_2_INT(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0;
}

std::uint8_t HexCharToByte(const char* text) {
    const int high = ASCII_2_INT(text[0]);
    // Never look past the end of the text.
    const int low = text[0] != '\0' ? ASCII_2_INT(text[1]) : 0;
    // High digit first: "4F" gives 4*16+15 = 79.
    return static_cast<std::uint8_t>(high * 16 + low);
}

int String_Search(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr || text[0] == '\0') return 0;
    const char* found = std::strstr(text, pattern);
    // Counted from 1: "ab" in "xab" gives 2.
    return found == nullptr ? 0 : static_cast<int>(found - text) + 1;
}

/*
 * Folds only the ASCII letters A to Z to lower case; every other byte, including all bytes of 0x80
 * and above, passes unchanged, so SameName compares multibyte text byte for byte.
 */
#include "platform/text/AsciiCase.h"

namespace platform::text {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace platform::text

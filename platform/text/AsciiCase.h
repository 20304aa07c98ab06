#pragma once
// Names in profile files and key lists are compared without regard to case
// in ASCII letters only: bytes of other characters (UTF-8 or GBK) must match
// exactly, whatever the locale.

#include <string>
#include <string_view>

namespace platform::text {

char LowerAscii(char c);
std::string LowerAscii(std::string text);
// True when `a` and `b` differ at most in the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

}  // namespace platform::text

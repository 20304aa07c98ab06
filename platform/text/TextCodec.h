#pragma once
// Text encoding rules of both programs: files are written as UTF-8; files are
// read as UTF-8 (a BOM is allowed) and, when they are not valid UTF-8, as GBK,
// so that files made on older workstations still work; text sent to a device
// is converted to the device's code page, and byte limits apply after the
// conversion without ever splitting a character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// The device code page when the settings name none.
inline constexpr std::string_view kDefaultDeviceCodePage = "GBK";

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). The empty string is valid.
bool IsValidUtf8(std::string_view bytes);

// Text read from a file, as UTF-8: valid UTF-8 is taken as it is (a leading
// BOM is dropped); anything else is decoded as GBK, and a byte that is not
// GBK either becomes U+FFFD, so nothing read ever fails.
std::string DecodeFileText(std::string_view bytes);

// Converts UTF-8 text to `codePage` (an iconv name such as "GBK").
// At most `maxBytes` bytes are produced; the text is cut before the first
// character that would not fit whole. A character that the code page cannot
// hold makes the conversion fail, unless `substitute` is given, which then
// stands in for it. Fails (nullopt) also on invalid UTF-8 and on a code page
// that iconv does not know. The code page must be stateless (every code page
// a device uses is).
std::optional<std::string> FromUtf8(std::string_view utf8, std::string_view codePage,
                                    std::size_t maxBytes = std::string::npos,
                                    std::optional<char> substitute = std::nullopt);

// Converts text in `codePage` back to UTF-8. Fails (nullopt) on bytes that are
// not valid in the code page and on a code page that iconv does not know.
std::optional<std::string> ToUtf8(std::string_view bytes, std::string_view codePage);

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a
// character boundary.
std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes);

// Number of characters (code points) in valid UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// The first `count` characters of valid UTF-8 text.
std::string_view Utf8Prefix(std::string_view utf8, std::size_t count);

// True when iconv can convert between UTF-8 and `codePage`.
bool IsKnownCodePage(std::string_view codePage);

}  // namespace platform::text

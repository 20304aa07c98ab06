#pragma once
// The administrator password kept in "AdvancePw". Two stored forms open the
// lock: the older character-code form (each character's code as three
// decimal digits, joined), so existing files keep working, and a salted
// PBKDF2-SHA256 hash "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and
// hash in base64). Anything else, the default "-1" included, never opens it.

#include <cstdint>
#include <string>

#include "platform/text/TextCodec.h"

namespace ui {

inline constexpr const char* PasswordHashPrefix = "pbkdf2-sha256$";
inline constexpr std::int32_t PasswordHashIterations = 200000;
// Bound on the work a stored value may ask for.
inline constexpr std::int64_t PasswordHashMaxIterations = 10000000;

// True when Entry (UTF-8) is the password that Stored holds. The
// character-code form was made where a character was a byte of the
// settings file's code page CodePage ("GBK"): Entry is compared in that
// code page, one code per byte, so that a password with a non-ASCII
// character made there still opens the lock. An empty entry is never right.
bool CheckAdminPassword(const std::string& Entry, const std::string& Stored,
                        const std::string& CodePage = std::string(platform::text::kDefaultDeviceCodePage));
// The hashed form of Password with a fresh random salt.
std::string HashAdminPassword(const std::string& Password, std::int32_t Iterations = PasswordHashIterations);

}  // namespace ui

#pragma once
// Replaces a file whole or not at all. The new content goes to an unnamed
// file in the target's folder, is synced, then gets a temporary name beside
// the target and is renamed over it; the folder is synced last. A crash or a
// full disk leaves the old file or the new one, never a mix or a stub.
//
// A writer that was killed on a filesystem without unnamed files may leave
// "<target>.<8 hex digits>.tmp" behind: the next replacement of the same
// target removes those that no live writer holds.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace platform::file {

// Fills the new file; returns "" or why it could not.
using Filler = std::function<std::string(std::FILE* out)>;

// Returns "" when `target` holds what `fill` wrote, otherwise why not (with
// the system's message); the old file is then untouched and no temporary
// file stays. A new file gets the mode of the file it replaces.
std::string WriteWhole(const std::string& target, const Filler& fill);
std::string WriteWhole(const std::string& target, std::string_view bytes);

}  // namespace platform::file

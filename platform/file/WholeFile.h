#pragma once
// Replaces a file whole or not at all. When the target is a link, the file
// it leads to is replaced and the link stays. The new content goes to an
// unnamed file in that file's folder, is synced, then gets a temporary name
// beside it and is renamed over it; the folder is synced last. A crash or a
// full disk leaves the old file or the new one, never a mix or a stub.
//
// A writer that was killed on a filesystem without unnamed files may leave
// "<name>.<8 hex digits>.tmp" behind (the name cut short where the whole
// would not fit the folder's longest name): the next replacement of the same
// target removes those that no live writer holds.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace platform::file {

// Fills the new file; returns "" or why it could not.
using Filler = std::function<std::string(std::FILE* out)>;

// Returns "" when `target` holds what `fill` wrote, otherwise why not (with
// the system's message). No temporary file stays. A failure before the
// rename leaves the old file untouched; only the folder's sync comes after
// it, so when that fails the new file is in place but may not survive a
// crash. A new file gets the mode of the file it replaces.
std::string WriteWhole(const std::string& target, const Filler& fill);
std::string WriteWhole(const std::string& target, std::string_view bytes);

}  // namespace platform::file

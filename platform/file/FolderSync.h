#pragma once
// The one rule for syncing a folder after a rename into it: a renamed file
// is only durable once its folder is. Every writer that replaces a file by a
// rename follows it.

#include <string>

namespace platform::file {

// The folder `path` lies in: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// Syncs `folder`. 0, or the system's errno. EINVAL counts as done: some
// filesystems cannot sync a folder, and their renames are then as safe as
// they get.
int SyncFolder(const std::string& folder);

}  // namespace platform::file

/*
 * Splits a path at its last slash to find its folder, and fsyncs a folder through a read-only
 * descriptor, reporting 0 or errno.
 */
#include "platform/file/FolderSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::file {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The error is taken before close, so close cannot overwrite errno.
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace platform::file

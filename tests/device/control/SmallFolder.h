#pragma once
// A folder on a small file system of its own, for the tests of a full disk.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

// A folder on a file system of its own (root only); unmounted
// when the test ends.
class SmallFolder {
public:
    // Empty when mounted, else why not.
    std::string Mount(const std::string& folder, const char* size) {
        if (geteuid() != 0) return "a small file system for the program's folder needs root to mount it";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size) != 0) {
            return std::string("mounting a tmpfs failed: ") + std::strerror(errno);
        }
        folder_ = folder;
        return {};
    }
    // Makes the mounted file system read-only; empty when done, else why not.
    std::string MakeReadOnly() {
        if (mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("making a tmpfs read-only failed: ") + std::strerror(errno);
        }
        return {};
    }
    ~SmallFolder() {
        if (!folder_.empty()) umount2(folder_.c_str(), MNT_DETACH);
    }

private:
    std::string folder_;
};

// Fills the file system of `folder` up to its last byte.
inline void fill(const std::string& folder, const char* name, std::size_t bytes) {
    std::ofstream file(folder + "/" + name, std::ios::binary);
    const std::string block(4096, 'f');
    for (std::size_t done = 0; done < bytes && file; done += block.size()) file.write(block.data(), block.size());
}

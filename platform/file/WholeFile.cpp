#include "platform/file/WholeFile.h"

#include "platform/SystemError.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>

namespace platform::file {

namespace {

constexpr std::size_t kHexDigits = 8;
constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kNameAttempts = 16;

std::string FolderOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

std::string NameOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// "<name>.<8 hex digits>.tmp"
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string suffix = kTemporarySuffix;
    if (entry.size() != name.size() + 1 + kHexDigits + suffix.size()) return false;
    if (entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.') return false;
    for (std::size_t i = 0; i < kHexDigits; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(entry[name.size() + 1 + i]))) return false;
    }
    return entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string TemporaryName(const std::string& target, std::random_device& random) {
    static const char digits[] = "0123456789abcdef";
    std::string name = target + ".";
    unsigned value = static_cast<unsigned>(random());
    for (std::size_t i = 0; i < kHexDigits; ++i, value >>= 4) name += digits[value & 0xF];
    return name + kTemporarySuffix;
}

// Removes temporary files of `name` left by writers that died; a live writer
// holds a lock on its file, so its file stays.
void RemoveStale(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, name)) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

struct Temporary {
    int fd = -1;
    std::string name;  // empty while the file has no name
};

// An unnamed file in the folder where the filesystem has them, a locked
// named one otherwise.
std::string Create(const std::string& target, std::random_device& random, Temporary& temp) {
    temp.fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp.fd >= 0) {
        ::flock(temp.fd, LOCK_EX);
        return "";
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return ErrnoText("create a file beside " + target, errno);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp.name = TemporaryName(target, random);
        temp.fd = ::open(temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.fd >= 0) {
            ::flock(temp.fd, LOCK_EX);
            return "";
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    temp.name.clear();
    return ErrnoText("create a file beside " + target, err);
}

// Gives the unnamed file a temporary name beside the target.
std::string Link(const std::string& target, std::random_device& random, Temporary& temp) {
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd);
    int err = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName(target, random);
        int done = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (done != 0 && errno == ENOENT) done = ::linkat(temp.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (done == 0) {
            temp.name = name;
            return "";
        }
        err = errno;
        if (err != EEXIST) break;
    }
    return ErrnoText("name the new " + target, err);
}

std::string SyncFolder(const std::string& target) {
    const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrnoText("sync the folder of " + target, errno);
    std::string why;
    // Some filesystems cannot sync a folder; their renames are then as safe
    // as they get.
    if (::fsync(fd) != 0 && errno != EINVAL) why = ErrnoText("sync the folder of " + target, errno);
    ::close(fd);
    return why;
}

}  // namespace

std::string WriteWhole(const std::string& target, const Filler& fill) {
    RemoveStale(FolderOf(target), NameOf(target));
    std::random_device random;
    Temporary temp;
    std::string why = Create(target, random, temp);
    if (!why.empty()) return why;

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(temp.fd, old.st_mode & 07777) != 0) {
        why = ErrnoText("set the mode of the new " + target, errno);
    }
    std::FILE* out = ::fdopen(temp.fd, "wb");
    if (out == nullptr) {
        if (why.empty()) why = ErrnoText("write " + target, errno);
        ::close(temp.fd);
        if (!temp.name.empty()) ::unlink(temp.name.c_str());
        return why;
    }
    if (why.empty()) why = fill(out);
    if (std::fflush(out) != 0 && why.empty()) why = ErrnoText("write " + target, errno);
    if (why.empty() && ::fsync(temp.fd) != 0) why = ErrnoText("write " + target, errno);
    if (why.empty() && temp.name.empty()) why = Link(target, random, temp);
    if (why.empty() && ::rename(temp.name.c_str(), target.c_str()) != 0) why = ErrnoText("replace " + target, errno);
    if (!why.empty() && !temp.name.empty()) ::unlink(temp.name.c_str());
    // Closing last keeps the lock until the temporary name is gone.
    std::fclose(out);
    if (why.empty()) why = SyncFolder(target);
    return why;
}

std::string WriteWhole(const std::string& target, std::string_view bytes) {
    return WriteWhole(target, [&](std::FILE* out) -> std::string {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            return ErrnoText("write " + target, errno);
        }
        return "";
    });
}

}  // namespace platform::file

#include "platform/file/WholeFile.h"

#include "platform/file/FolderSync.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <random>
#include <vector>

namespace platform::file {

using text::Message;
using text::SystemMessage;

namespace {

constexpr std::size_t kHexDigits = 8;
constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kNameAttempts = 16;
// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

std::string NameOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// The part of `name` that its temporary names keep: all of it when they fit
// the folder's longest name, else the longest start that lets them fit, cut
// between two UTF-8 characters.
std::string StemOf(const std::string& name, std::size_t nameMax) {
    const std::size_t added = 1 + kHexDigits + std::char_traits<char>::length(kTemporarySuffix);
    if (name.size() + added <= nameMax) return name;
    std::size_t cut = nameMax > added ? nameMax - added : 0;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// "<stem>.<8 hex digits>.tmp"
bool IsTemporaryOf(const std::string& entry, const std::string& stem) {
    const std::string suffix = kTemporarySuffix;
    if (entry.size() != stem.size() + 1 + kHexDigits + suffix.size()) return false;
    if (entry.compare(0, stem.size(), stem) != 0 || entry[stem.size()] != '.') return false;
    for (std::size_t i = 0; i < kHexDigits; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(entry[stem.size() + 1 + i]))) return false;
    }
    return entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The file that is replaced, its folder and the start of its temporaries'
// names.
struct Place {
    std::string target;
    std::string folder;
    std::string stem;
};

std::string TemporaryName(const Place& place, std::random_device& random) {
    static const char digits[] = "0123456789abcdef";
    std::string name = (place.folder == "/" ? "" : place.folder) + "/" + place.stem + ".";
    unsigned value = static_cast<unsigned>(random());
    for (std::size_t i = 0; i < kHexDigits; ++i, value >>= 4) name += digits[value & 0xF];
    return name + kTemporarySuffix;
}

// The file that `path` names once every link at its end is followed (a
// link's relative text counts from the link's own folder). A link to a file
// not there yet names the file to create; replacing the link itself would
// cut it off from the file it stands for.
Message Resolve(const std::string& path, std::string& resolved) {
    resolved = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
        if (links == kMostLinks) return SystemMessage(FollowLinksFailed, {path}, ELOOP);
        std::vector<char> text(PATH_MAX);
        const ssize_t length = ::readlink(resolved.c_str(), text.data(), text.size());
        if (length < 0) return SystemMessage(FollowLinksFailed, {path}, errno);
        if (static_cast<std::size_t>(length) >= text.size()) {
            return SystemMessage(FollowLinksFailed, {path}, ENAMETOOLONG);
        }
        const std::string to(text.data(), static_cast<std::size_t>(length));
        const std::size_t slash = resolved.rfind('/');
        resolved = to[0] == '/' || slash == std::string::npos ? to : resolved.substr(0, slash + 1) + to;
    }
}

// Removes temporary files of the target left by writers that died; a live
// writer holds a lock on its file, so its file stays.
void RemoveStale(const Place& place) {
    DIR* dir = ::opendir(place.folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, place.stem)) continue;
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
Message Create(const Place& place, std::random_device& random, Temporary& temp) {
    temp.fd = ::open(place.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp.fd >= 0) {
        ::flock(temp.fd, LOCK_EX);
        return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return SystemMessage(CreateBesideFailed, {place.target}, errno);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp.name = TemporaryName(place, random);
        temp.fd = ::open(temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.fd >= 0) {
            ::flock(temp.fd, LOCK_EX);
            return {};
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    temp.name.clear();
    return SystemMessage(CreateBesideFailed, {place.target}, err);
}

// Gives the unnamed file a temporary name beside the target.
Message Link(const Place& place, std::random_device& random, Temporary& temp) {
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd);
    int err = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName(place, random);
        int done = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (done != 0 && errno == ENOENT) done = ::linkat(temp.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (done == 0) {
            temp.name = name;
            return {};
        }
        err = errno;
        if (err != EEXIST) break;
    }
    return SystemMessage(NameNewFailed, {place.target}, err);
}

// Gives the new file the owner and group of the old one as far as this
// identity may: root both; another identity the group, where it is a member
// of it. What it may not give stays its own; the save goes on.
void KeepOwner(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
    // Refused where this identity is not a member of the old group: the file
    // then keeps this identity's.
    [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

Message SyncFolderOf(const Place& place) {
    const int error = SyncFolder(place.folder);
    return error == 0 ? Message{} : SystemMessage(SyncFolderFailed, {place.target}, error);
}

// Whether the identity this thread opens files with may act on files it
// does not own, as root may.
bool MayActForAnyOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Whether a rename may take the name of `file` from `folder`: in a folder
// with the sticky bit only the file's owner, the folder's owner or an
// identity that may act for any owner may.
bool StickyLets(const struct stat& file, const struct stat& folder) {
    if ((folder.st_mode & S_ISVTX) == 0) return true;
    // An identity that is not valid changes nothing and answers with the
    // current one.
    const auto self = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    return self == file.st_uid || self == folder.st_uid || MayActForAnyOwner();
}

// Why this program's identity may not replace `target`, a file reached
// through no link, or make a file beside it; empty when it may.
Message MayReplaceResolved(const std::string& target, const std::string& folder) {
    // A rename would put a file in place of a pipe or a device node, and
    // replacing /dev/null would break everything that writes to it.
    struct stat targetStat {};
    const bool there = ::lstat(target.c_str(), &targetStat) == 0;
    if (there && S_ISDIR(targetStat.st_mode)) return SystemMessage(ReplaceFailed, {target}, EISDIR);
    if (there && !S_ISREG(targetStat.st_mode)) return text::MakeMessage(NotRegularFile, {target});
    // The folder may let the rename through, but the file's owner or mode
    // said no.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return SystemMessage(ReplaceFailed, {target}, errno);
    }
    struct stat folderStat {};
    int folderErr = CannotWriteInto(folder);
    if (folderErr == 0 && ::stat(folder.c_str(), &folderStat) != 0) folderErr = errno;
    if (folderErr != 0) return SystemMessage(CreateBesideFailed, {target}, folderErr);
    if (there && !StickyLets(targetStat, folderStat)) {
        return SystemMessage(ReplaceFailed, {target}, EPERM);
    }
    return {};
}

}  // namespace

ReadableFile OpenRegular(const std::string& path) {
    ReadableFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        file.notRegular = true;
        file.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) file.error = errno;
    }
    if (file.error != 0) {
        ::close(fd);
        return file;
    }
    file.fd = fd;
    return file;
}

Message ReadWhole(const std::string& path, std::string& bytes) {
    const ReadableFile file = OpenRegular(path);
    if (file.fd < 0) {
        // A folder keeps the system's own word for it; a pipe or a device
        // has none that says what is wrong.
        return file.notRegular && file.error != EISDIR ? text::MakeMessage(NotRegularFile, {path})
                                                       : SystemMessage(ReadFileFailed, {path}, file.error);
    }
    const int fd = file.fd;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return SystemMessage(ReadFileFailed, {path}, err);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return {};
}

FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    struct stat st {};
    facts.named = ::lstat(path.c_str(), &st) == 0;
    facts.leadsNowhere =
        facts.named && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    std::string ignored;
    facts.readWhy = ReadWhole(path, ignored);
    facts.saveWhy = MayReplace(path);
    return facts;
}

int CannotWriteInto(const std::string& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

Message MayReplace(const std::string& path) {
    std::string target;
    Message why = Resolve(path, target);
    return why.Empty() ? MayReplaceResolved(target, FolderOf(target)) : why;
}

Message WriteWhole(const std::string& path, const Filler& fill) {
    Place place;
    Message why = Resolve(path, place.target);
    if (!why.Empty()) return why;
    const std::string& target = place.target;
    place.folder = FolderOf(target);
    why = MayReplaceResolved(target, place.folder);
    if (!why.Empty()) return why;
    const long nameMax = ::pathconf(place.folder.c_str(), _PC_NAME_MAX);
    place.stem = StemOf(NameOf(target), nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX);
    RemoveStale(place);
    std::random_device random;
    Temporary temp;
    why = Create(place, random, temp);
    if (!why.Empty()) return why;

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        KeepOwner(temp.fd, old);
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(temp.fd, old.st_mode & 07777) != 0) why = SystemMessage(SetModeFailed, {target}, errno);
    }
    std::FILE* out = ::fdopen(temp.fd, "wb");
    if (out == nullptr) {
        if (why.Empty()) why = SystemMessage(WriteFailed, {target}, errno);
        ::close(temp.fd);
        if (!temp.name.empty()) ::unlink(temp.name.c_str());
        return why;
    }
    if (why.Empty()) why = fill(out);
    if (std::fflush(out) != 0 && why.Empty()) why = SystemMessage(WriteFailed, {target}, errno);
    if (why.Empty() && ::fsync(temp.fd) != 0) why = SystemMessage(WriteFailed, {target}, errno);
    if (why.Empty() && temp.name.empty()) why = Link(place, random, temp);
    if (why.Empty() && ::rename(temp.name.c_str(), target.c_str()) != 0) {
        why = SystemMessage(ReplaceFailed, {target}, errno);
    }
    if (!why.Empty() && !temp.name.empty()) ::unlink(temp.name.c_str());
    // Closing last keeps the lock until the temporary name is gone.
    std::fclose(out);
    if (why.Empty()) why = SyncFolderOf(place);
    return why;
}

Message WriteWhole(const std::string& target, std::string_view bytes) {
    return WriteWhole(target, [&](std::FILE* out) -> Message {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            return SystemMessage(WriteFailed, {target}, errno);
        }
        return {};
    });
}

}  // namespace platform::file

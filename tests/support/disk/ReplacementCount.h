#pragma once
// Counts the renames onto one file (each replacement of it through a
// temporary file is one), from the kernel's notes on its folder.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace disk_test {

class TReplacementCount {
public:
    explicit TReplacementCount(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        name_ = path.substr(slash + 1);
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The kernel folds an event into an unread one just like it, so the
        // other steps of a replacement are watched too: they keep the
        // renames apart.
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.substr(0, slash).c_str(), IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE);
    }
    ~TReplacementCount() {
        if (fd_ >= 0) ::close(fd_);
    }
    TReplacementCount(const TReplacementCount&) = delete;
    TReplacementCount& operator=(const TReplacementCount&) = delete;

    // Renames onto the file since the last call (or the start); -1 when the
    // folder cannot be watched.
    int Take() {
        if (fd_ < 0) return -1;
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                if ((event.mask & IN_MOVED_TO) != 0 && event.len > 0 && name_ == name) ++count;
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return count;
    }

private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace disk_test

#pragma once
// Files that are not regular files, in a test's own folder, and a watchdog
// for the calls that meet them: a pipe without a writer holds a blocking
// open for ever, and a device that never ends is read for ever. A test that
// regresses into either ends the test program with a line that says so
// instead of hanging the run.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace disk_test {

enum class TSpecialKind { Pipe, EndlessDevice };

inline const char* NameOf(TSpecialKind Kind) { return Kind == TSpecialKind::Pipe ? "a pipe" : "a character device"; }

// Makes `path` a pipe with no writer, or a character device that reads as
// endless zeros (the system's zero device, made in the test's folder so that
// nothing outside it is ever at stake). Empty when made, else why not.
inline std::string MakeSpecial(TSpecialKind Kind, const std::string& path) {
    constexpr unsigned kMemoryDevices = 1, kZeroDevice = 5;
    const int done = Kind == TSpecialKind::Pipe
                         ? ::mkfifo(path.c_str(), 0644)
                         : ::mknod(path.c_str(), S_IFCHR | 0644, makedev(kMemoryDevices, kZeroDevice));
    return done == 0 ? std::string() : std::string("cannot make ") + NameOf(Kind) + ": " + std::strerror(errno);
}

// Whether `path` is still the kind of file that was made there.
inline bool StillSpecial(TSpecialKind Kind, const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return Kind == TSpecialKind::Pipe ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode);
}

// What stands at `path` and at the end of its links, kind and inode each:
// a refused save leaves both as they were, and a save that followed a link
// would replace only the end. Read as text, so that a difference shows.
inline std::string StandingAt(const std::string& path) {
    const auto facts = [&](int (*look)(const char*, struct stat*)) {
        struct stat st {};
        if (look(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
        return "mode " + std::to_string(st.st_mode) + ", inode " + std::to_string(st.st_ino);
    };
    const std::string name = facts(::lstat);
    return "the name: " + name + "; what it leads to: " + facts(::stat);
}

// Ends the test program when the scope lasts longer than `seconds`.
class TWatchdog {
public:
    explicit TWatchdog(unsigned seconds) {
        old_ = std::signal(SIGALRM, &TWatchdog::Bark);
        ::alarm(seconds);
    }
    ~TWatchdog() {
        ::alarm(0);
        std::signal(SIGALRM, old_);
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    static void Bark(int) {
        static const char text[] = "\nA call waited on a file that is not a regular file; the test program ends.\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(1);
    }
    void (*old_)(int) = SIG_DFL;
};

// Time a refusal may take at most, with the sanitizers on a busy machine.
inline constexpr unsigned kRefusedAtOnce = 20;

}  // namespace disk_test

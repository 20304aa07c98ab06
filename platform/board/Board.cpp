/*
 * Keeps the installed board in a function-local unique_ptr and routes the free functions through
 * Current(). A device-less board answers while none is installed. Helpers that take a program path
 * map it first and return EACCES for a refused (empty) mapping before touching the file system.
 * The shared POSIX timer helpers install the handler for SIGALRM and arm ITIMER_REAL with the
 * first delay and the period.
 */
#include "platform/board/Board.h"

#include <cerrno>
#include <csignal>
#include <sys/time.h>

#include "platform/board/PosixTimer.h"
#include "platform/file/FolderSync.h"

namespace board {

namespace {

// The board before a backend is installed: no device answers.
class NoBoard final : public Board {
public:
    int OpenNode(const std::string&) override { return -1; }
    void CloseNode(int) override {}
    bool ChipRequest(int, unsigned long, std::uint8_t, std::uint8_t*, std::uint32_t, bool) override {
        return false;
    }
    bool GpioRequest(int, unsigned long, std::uint8_t*) override { return false; }
    bool I2cTransfer(int, std::uint16_t, bool read, std::uint8_t* data, std::uint16_t length) override {
        if (read && data != nullptr) {
            // Zeroing the buffer keeps the interface's promise that a failed read leaves `data`
            // zeroed.
            for (std::uint16_t i = 0; i < length; ++i) data[i] = 0;
        }
        return false;
    }
    int RunCommand(const std::string&) override { return -1; }
    std::string MapPath(const std::string& path) override { return path; }
    bool StartIntervalTimer(TimerHandler, unsigned, unsigned) override { return false; }
    void StopIntervalTimer() override {}
};

NoBoard& TheNoBoard() {
    static NoBoard instance;
    return instance;
}

std::unique_ptr<Board>& Installed() {
    static std::unique_ptr<Board> installed;
    return installed;
}

}  // namespace

int Board::SyncFolder(const std::string& realPath) {
    // Syncs the folder that holds the file, not the file itself, since a rename changes the
    // folder's entries.
    return platform::file::SyncFolder(platform::file::FolderOf(realPath));
}

int Board::StatName(const std::string& realPath, struct stat& info) {
    // lstat describes a symbolic link itself rather than its target. errno is read right after the
    // failing call.
    return ::lstat(realPath.c_str(), &info) == 0 ? 0 : errno;
}

int StatNameOf(const std::string& path, struct stat& info) {
    const std::string real = MapPath(path);
    // A refused path returns EACCES without asking the board.
    return real.empty() ? EACCES : Current().StatName(real, info);
}

int SyncFolderOf(const std::string& path) {
    const std::string real = MapPath(path);
    return real.empty() ? EACCES : Current().SyncFolder(real);
}

const char* I2cNode(int bus) { return bus == 1 ? "/dev/i2c-1" : "/dev/i2c-0"; }

Board& Current() {
    auto& installed = Installed();
    if (installed) return *installed;
    return TheNoBoard();
}

std::unique_ptr<Board> Install(std::unique_ptr<Board> board) {
    // The old board is moved out before the new one is stored, so the caller gets ownership of it.
    // A null result means the device-less default was in force.
    auto previous = std::move(Installed());
    Installed() = std::move(board);
    return previous;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::string real = MapPath(path);
    if (real.empty() || mode == nullptr) {
        // A refused path takes precedence over a null mode. Either way errno is set the way a
        // failing fopen would leave it.
        errno = real.empty() ? EACCES : EINVAL;
        return nullptr;
    }
    return std::fopen(real.c_str(), mode);
}

bool StartPosixIntervalTimer(TimerHandler handler, unsigned firstMs, unsigned periodMs) {
    if (handler == nullptr) return false;
    // Value-initialised, so every field not set below is zero. Without SA_RESTART, a blocking call
    // that the alarm interrupts fails with EINTR.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(SIGALRM, &action, nullptr) != 0) return false;

    itimerval value{};
    // Splits milliseconds into seconds and microseconds: firstMs 2500 gives 2 s and 500000 us. A
    // periodMs of 0 makes the timer fire once, and a firstMs of 0 disarms it.
    value.it_value.tv_sec = firstMs / 1000;
    value.it_value.tv_usec = static_cast<suseconds_t>((firstMs % 1000) * 1000);
    value.it_interval.tv_sec = periodMs / 1000;
    value.it_interval.tv_usec = static_cast<suseconds_t>((periodMs % 1000) * 1000);
    return setitimer(ITIMER_REAL, &value, nullptr) == 0;
}

void StopPosixIntervalTimer() {
    itimerval value{};
    // An all-zero it_value disarms ITIMER_REAL. The SIGALRM handler stays installed.
    setitimer(ITIMER_REAL, &value, nullptr);
}

}  // namespace board

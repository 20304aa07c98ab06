/*
 * Runs a child program on a pseudo-terminal for tests. The constructor makes a private temporary
 * root folder. Start opens a new master side, forks, and runs the program with that folder as its
 * working directory and as ZORVA_ROOT, with its standard streams on the slave side. ReadMore
 * appends everything the program prints to output_; ReadLine cuts complete lines out of it from
 * lineStart_ on, and ReadUntil and WaitExit are built on ReadLine and ReadMore. Running reaps the
 * child with a non-blocking waitpid and keeps the status in exitStatus_, which Kill and WaitExit
 * depend on.
 */
#include "tests/support/zorva_console/ZorvaConsole.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so Start can copy the test process's own environment for the child.
extern char** environ;

namespace zorva_test {

namespace {

#ifdef ZORVA_SIM_PROGRAM
// Set at build time; without it the default is empty, and Start then refuses to run unless Options
// names a program.
constexpr const char* kDefaultProgram = ZORVA_SIM_PROGRAM;
#else
constexpr const char* kDefaultProgram = "";
#endif

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until the deadline, held at 0 so that poll never gets a negative (endless)
// time-out; a deadline already past gives 0, and poll only checks and returns.
int remainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Builds "<TMPDIR>/zorva-root-XXXXXX" (/tmp when TMPDIR is unset or empty); mkdtemp replaces the
// Xs in a writable copy. On failure it returns an empty string, and WriteFile and Start then
// return false.
std::string makeRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zorva-root-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return {};
    return std::string(buffer.data());
}

// Reports the status the way a shell would: the exit code, or 128 plus the signal, so SIGKILL (9)
// gives 137; any other state gives -1.
int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

}  // namespace

ZorvaConsole::ZorvaConsole() : ZorvaConsole(Options{}) {}

// The root is made here, not in Start, so WriteFile can place input files before the program first
// runs, and one root serves every later run.
ZorvaConsole::ZorvaConsole(Options options) : options_(std::move(options)), root_(makeRoot()) {
    if (options_.program.empty()) options_.program = kDefaultProgram;
}

// Kill reaps the child before the master is closed; errors from remove_all are ignored because a
// destructor has no way to report them.
ZorvaConsole::~ZorvaConsole() {
    Kill();
    if (master_ >= 0) close(master_);
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

// Missing parent folders are created first; when that fails the ofstream cannot open, and the
// stream state turns the result into false.
bool ZorvaConsole::WriteFile(const std::string& relativePath, std::string_view content) const {
    if (root_.empty()) return false;
    const std::filesystem::path path = std::filesystem::path(root_) / relativePath;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(file);
}

// Refuses while a run is still going, so one console never has two children at once.
bool ZorvaConsole::Start() {
    if (Running() || root_.empty() || options_.program.empty()) return false;
    // A new run after the last one ended: a new terminal, a new transcript.
    if (master_ >= 0) close(master_);
    master_ = -1;
    pid_ = -1;
    exitStatus_.reset();
    output_.clear();
    lineStart_ = 0;
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return false;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* slaveName = ptsname(master_);
    if (slaveName == nullptr) return false;
    const std::string slave = slaveName;

    // Everything the child needs is prepared before fork: after it the
    // child only calls async-signal-safe functions.
    std::map<std::string, std::string> environment;
    // Parent variables are copied first, then Options overrides them, then ZORVA_ROOT is set last
    // so nothing can replace it; the map also drops duplicate names.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) environment[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : options_.environment) environment[name] = value;
    environment["ZORVA_ROOT"] = root_;
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    // envp points into the strings of envText, which must stay alive until execve; the child has
    // its own copy of them after fork.
    std::vector<char*> envp;
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = options_.program;
    char* argv[] = {program.data(), nullptr};

    pid_ = fork();
    if (pid_ < 0) return false;
    // setsid leaves the child without a controlling terminal, so opening the slave next makes it
    // the controlling one.
    if (pid_ == 0) {
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
        // 126 marks a failure in set-up and 127 a failed exec; WaitExit reports them through
        // statusOf.
        if (fd < 0) _exit(126);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
        if (chdir(root_.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    return true;
}

// Returns false before the first Start and once an exit is recorded. waitpid with WNOHANG gives 0
// while the child lives; when it gives the pid, the status is kept because a reaped child cannot
// be waited for again.
bool ZorvaConsole::Running() {
    if (pid_ < 0 || exitStatus_) return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        exitStatus_ = statusOf(status);
        return false;
    }
    return done == 0;
}

// Loops because write may take only part of the bytes; a write cut short by a signal (EINTR) is
// tried again.
bool ZorvaConsole::Write(std::string_view bytes) {
    if (master_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ZorvaConsole::WriteLine(std::string_view line) {
    return Write(std::string(line) + "\r\n");
}

// One read of at most 4096 bytes per call; a time-out of 0 only checks whether anything is
// waiting.
bool ZorvaConsole::ReadMore(int timeoutMs) {
    if (master_ < 0) return false;
    pollfd item{master_, POLLIN, 0};
    const int ready = poll(&item, 1, timeoutMs);
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) {
        // EIO once the program has closed its side: no more output.
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// output_ is never trimmed, so Output() keeps the whole transcript. Example: "ab\r\r\ncd" gives
// "ab", moves lineStart_ to 'c', and leaves "cd" until its LF arrives.
std::optional<std::string> ZorvaConsole::ReadLine(int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = output_.find('\n', lineStart_);
        if (end != std::string::npos) {
            std::string line = output_.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            while (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (!ReadMore(remainingMs(deadline))) {
            if (remainingMs(deadline) == 0 || !Running()) return std::nullopt;
            // The program is still running but its terminal reported an
            // error: do not spin on it.
            usleep(1000);
        }
    }
}

// Every ReadLine call shares the same deadline; the matching line is used up but not returned.
std::optional<std::vector<std::string>> ZorvaConsole::ReadUntil(std::string_view line, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> before;
    for (;;) {
        std::optional<std::string> next = ReadLine(remainingMs(deadline));
        if (!next) return std::nullopt;
        if (*next == line) return before;
        before.push_back(std::move(*next));
    }
}

// While waiting it keeps reading, so a program that writes a lot cannot stall on a full terminal.
std::optional<int> ZorvaConsole::WaitExit(int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (remainingMs(deadline) == 0) return std::nullopt;
        // Keep draining the terminal so the program never blocks on output.
        if (!ReadMore(10)) usleep(1000);
    }
    // Empty here when no run was started, or when waitpid failed instead of reporting an exit.
    if (!exitStatus_) return std::nullopt;
    // After the exit, whatever is still buffered is read with no waiting so it reaches Output().
    while (ReadMore(0)) {
    }
    return exitStatus_;
}

// SIGKILL cannot be caught; the blocking waitpid reaps the child so no zombie remains, and records
// 137.
void ZorvaConsole::Kill() {
    if (!Running()) return;
    kill(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) exitStatus_ = statusOf(status);
}

std::optional<termios> ZorvaConsole::TerminalSettings() const {
    termios settings{};
    if (master_ < 0 || tcgetattr(master_, &settings) != 0) return std::nullopt;
    return settings;
}

}  // namespace zorva_test

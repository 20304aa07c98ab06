#include "tools/simdevice/PseudoTerminalAdapter.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace simdevice {

namespace {

// Writes every byte, waiting while the terminal's queue is full; gives up on
// an error or when the wake pipe says to stop.
void WriteAll(int fd, const std::vector<std::uint8_t>& bytes, int wake) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
    }
}

}  // namespace

PseudoTerminalAdapter::PseudoTerminalAdapter(SimulatedDevice& device) : device_(device) {}

PseudoTerminalAdapter::~PseudoTerminalAdapter() { Stop(); }

bool PseudoTerminalAdapter::Start() {
    if (master_ >= 0) return true;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
        Stop();
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("no pseudo-terminal name: ") + std::strerror(errno);
        Stop();
        return false;
    }
    name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        error_ = std::string("cannot open ") + name_ + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    // Raw until the program sets its own line settings, so that nothing
    // between the two ends rewrites a byte.
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    if (!serving_.Start([this] { Serve(); }, error_)) {
        Stop();
        return false;
    }
    return true;
}

void PseudoTerminalAdapter::Stop() {
    serving_.Stop();
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

namespace {

std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool PseudoTerminalAdapter::WaitUntil(std::int64_t deadlineNs) {
    for (;;) {
        const std::int64_t left = deadlineNs - SteadyNowNs();
        if (left <= 0) return true;
        const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        pollfd wake{serving_.WakeFd(), POLLIN, 0};
        const int r = ::ppoll(&wake, 1, &timeout, nullptr);
        if (r > 0) return false;
        if (r < 0 && errno != EINTR) return false;
    }
}

void PseudoTerminalAdapter::Serve() {
    // The simulated line runs on real time, whatever clock the program under
    // test uses: it stands for the wire, not for the program.
    const bool paced = baud_ > 0;
    const std::int64_t byteNs = paced ? 10LL * 1000000000LL / baud_ : 0;
    std::int64_t inputLineFree = 0;   // when the line to the device has delivered its last byte
    std::int64_t outputLineFree = 0;  // the same for the line back
    // Small reads when paced, so that each byte reaches the device about when
    // the line would have delivered it.
    std::vector<std::uint8_t> buffer(paced ? 64 : 4096);
    // Bytes were already waiting when the line came free: they follow the
    // previous ones back to back, however late this thread woke up.
    bool backlog = false;
    for (;;) {
        if (!backlog) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {serving_.WakeFd(), POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) {
                // A hang-up while the program reopens the port: wait a little.
                if (fds[0].revents != 0) ::poll(fds + 1, 1, 10);
                continue;
            }
        }
        const ssize_t n = ::read(master_, buffer.data(), buffer.size());
        if (n <= 0) {
            backlog = false;
            continue;
        }
        if (paced) {
            const std::int64_t start = backlog ? inputLineFree : std::max(SteadyNowNs(), inputLineFree);
            inputLineFree = start + n * byteNs;
            if (!WaitUntil(inputLineFree)) return;
            backlog = true;
        }
        device_.Receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        const std::vector<std::uint8_t> reply = device_.TakeOutput();
        if (reply.empty()) continue;
        if (paced) {
            outputLineFree =
                std::max(SteadyNowNs(), outputLineFree) + static_cast<std::int64_t>(reply.size()) * byteNs;
            if (!WaitUntil(outputLineFree)) return;
            // What comes after an answer starts the line anew.
            backlog = false;
        }
        WriteAll(master_, reply, serving_.WakeFd());
    }
}

}  // namespace simdevice

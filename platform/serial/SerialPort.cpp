#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform::serial {

namespace {

struct SpeedEntry {
    std::int32_t baud;
    speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(std::int32_t baud, speed_t& code) {
    for (const auto& e : kSpeeds) {
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsStandardSpeed(std::int32_t baud) {
    speed_t code;
    return SpeedCode(baud, code);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path, std::int32_t baud) {
    Close();
    speed_t speed;
    if (path.empty() || !SpeedCode(baud, speed)) return false;

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    auto fail = [fd] {
        ::close(fd);
        return false;
    };
    if (!::isatty(fd)) return fail();
    // TIOCEXCL keeps out later opens by ordinary users; the lock also keeps
    // out a second program of ours running with more rights.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail();
    if (::ioctl(fd, TIOCEXCL) != 0) return fail();

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail();
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return fail();
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail();

    // tcsetattr succeeds when any part took effect; check the parts that matter.
    termios check{};
    if (::tcgetattr(fd, &check) != 0) return fail();
    if ((check.c_cflag & CSIZE) != CS8 || (check.c_cflag & (PARENB | CSTOPB)) != 0 ||
        ::cfgetospeed(&check) != speed) {
        return fail();
    }

    fd_ = fd;
    baud_ = baud;
    return true;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int32_t SerialPort::Read(void* buffer, std::int32_t count) {
    if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        if (n > 0) return static_cast<std::int32_t>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;  // nothing waiting, or a line error: no data this time
    }
}

std::int32_t SerialPort::Write(const void* buffer, std::int32_t count) {
    if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
    // The bytes' time on the line (10 bit times each) plus one second. This
    // bounds a kernel wait on the line itself, so it runs on real time.
    const auto bound = std::chrono::milliseconds(
        static_cast<std::int64_t>(count) * 10 * 1000 / baud_ + 1000);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::int32_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(fd_, p + sent, static_cast<std::size_t>(count - sent));
        if (n > 0) {
            sent += static_cast<std::int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{fd_, POLLOUT, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    }
    return sent;
}

}  // namespace platform::serial

/*
 * Opens a terminal device as an exclusive raw 8N1 line and moves bytes through it without blocking
 * the caller for long. Open checks the name and the speed, takes an flock and then TIOCEXCL,
 * applies raw settings and reads them back. Only when every step passes does it store the
 * descriptor, speed and path that Read and Write then use. Failures of either go through Fail,
 * which keeps the text in error_ and, for errors that mean the line is gone, sets lost_, which
 * only the next Open clears; Close releases the descriptor but keeps both.
 */
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace platform::serial {

namespace {

struct SpeedEntry {
    std::int32_t baud;
    speed_t code;
};

// Maps numeric speeds to their termios constants; only an exact match counts, so a speed such as
// 14400, which has no row, is refused by Open.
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

// Linear search of kSpeeds; on false `code` is left untouched, so callers must not read it then.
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
    // Closing first means a second Open never leaks the earlier descriptor; clearing error and
    // lost makes both describe this open only.
    Close();
    error_.Clear();
    lost_ = false;
    speed_t speed;
    if (path.empty()) {
        error_.Set("No serial port is named.");
        return false;
    }
    if (!SpeedCode(baud, speed)) {
        error_.Set(path + ": " + std::to_string(baud) + " baud is not a standard speed");
        return false;
    }

    // O_NONBLOCK keeps open from waiting on modem lines and makes later reads and writes return at
    // once; O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_.Set(ErrnoText("open " + path, errno));
        return false;
    }
    // Every failure after the open goes through here, so the new descriptor is closed and fd_
    // stays -1 from the Close above.
    auto fail = [&](std::string text) {
        error_.Set(std::move(text));
        ::close(fd);
        return false;
    };
    if (!::isatty(fd)) return fail(path + " is not a serial port");
    // TIOCEXCL keeps out later opens by ordinary users; the lock also keeps
    // out a second program of ours running with more rights.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // With LOCK_NB a lock already held elsewhere shows as EWOULDBLOCK instead of a wait.
        if (errno == EWOULDBLOCK) return fail(path + " is in use by another program");
        return fail(ErrnoText("lock " + path, errno));
    }
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(ErrnoText("exclusive use of " + path, errno));

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(ErrnoText("settings of " + path, errno));
    ::cfmakeraw(&tio);
    // Clears character size, parity, two stop bits and hardware flow control so that the next line
    // can set exactly 8 data bits, ignore modem status lines and enable the receiver.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 0 and VTIME 0 make a read return at once with whatever has arrived, matching
    // O_NONBLOCK.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return fail(ErrnoText("set " + path + " to " + std::to_string(baud) + " baud 8N1", errno));
    }

    // tcsetattr succeeds when any part took effect; check the parts that matter.
    termios check{};
    if (::tcgetattr(fd, &check) != 0) return fail(ErrnoText("settings of " + path, errno));
    // Only character size, parity, stop bits and output speed are compared; other settings the
    // driver may have adjusted are accepted.
    if ((check.c_cflag & CSIZE) != CS8 || (check.c_cflag & (PARENB | CSTOPB)) != 0 ||
        ::cfgetospeed(&check) != speed) {
        return fail(path + " does not take " + std::to_string(baud) + " baud 8N1");
    }

    // Stored only after every check, so IsOpen() being true means the line is configured.
    fd_ = fd;
    baud_ = baud;
    path_ = path;
    return true;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// `lost` only ever sets the flag; a later error without it leaves an earlier loss in place.
void SerialPort::Fail(std::string text, bool lost) {
    error_.Set(std::move(text));
    if (lost) lost_ = true;
}

namespace {

// Errors after which the line will never carry a byte again.
bool LineGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

}  // namespace

std::int32_t SerialPort::Read(void* buffer, std::int32_t count) {
    // A closed port and an empty or null request read as 0 without recording an error.
    if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        if (n > 0) return static_cast<std::int32_t>(n);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int err = errno;
            Fail(ErrnoText("read " + path_, err), LineGone(err));
            return 0;
        }
        // A raw line without a byte waiting reads as 0, and so does a line
        // that was hung up; only poll tells the two apart.
        pollfd pfd{fd_, POLLIN, 0};
        // Timeout 0 makes poll only check; any of POLLHUP, POLLERR or POLLNVAL marks the line
        // lost, while a plain empty queue returns 0 with no error.
        if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            Fail(path_ + ": the line was hung up", true);
        }
        return 0;
    }
}

std::int32_t SerialPort::Write(const void* buffer, std::int32_t count) {
    if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
    // The bytes' time on the line (10 bit times each) plus one second. This
    // bounds a kernel wait on the line itself, so it runs on real time.
    const auto bound = std::chrono::milliseconds(
        static_cast<std::int64_t>(count) * 10 * 1000 / baud_ + 1000);
    // Example: 100 bytes at 9600 baud give 100*10*1000/9600 = 104 ms, plus 1000, so 1104 ms; the
    // product is computed in 64 bits because count*10000 can exceed 32 bits.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::int32_t sent = 0;
    while (sent < count) {
        // A partial write only advances `sent`; the loop writes the remainder.
        const ssize_t n = ::write(fd_, p + sent, static_cast<std::size_t>(count - sent));
        if (n > 0) {
            sent += static_cast<std::int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int err = errno;
            Fail(ErrnoText("write " + path_, err), LineGone(err));
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Running past the deadline is a failure but not a lost line, since the device may still
        // be attached.
        if (left.count() <= 0) {
            Fail(path_ + ": the line took no more bytes within the time they need", false);
            break;
        }
        pollfd pfd{fd_, POLLOUT, 0};
        // Waits for room in the queue for at most the time left; a poll time-out loops back, the
        // write then meets EAGAIN again, and the deadline check above ends the loop.
        const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            Fail(path_ + ": the line was hung up", true);
            break;
        }
        if (r < 0) {
            Fail(ErrnoText("wait to write " + path_, errno), false);
            break;
        }
    }
    // Bytes already handed to the driver are counted even when the loop stopped on an error.
    return sent;
}

}  // namespace platform::serial

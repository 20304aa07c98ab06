/*
 * Implements the board on the real device nodes. Nodes open read-write with close-on-exec, and
 * each chip or GPIO request is one ioctl carrying the driver's record. I2C transfers are
 * one-message I2C_RDWR calls, commands go to system(), and paths pass unchanged. Every open and
 * ioctl is retried while a signal interrupts it, which matters because the SIGALRM handler is
 * installed without SA_RESTART. MakeLinuxBoard returns a new instance owned by the caller.
 */
#include "platform/board/LinuxBoard.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/board/PosixTimer.h"

namespace board {

namespace {

// The chip driver's request record, in the driver's field order; its layout
// is the driver's ABI on the board (16 bytes on the 32-bit board processor).
struct ZorvRegRequest {
    std::uint8_t reg;
    std::uint8_t* data;
    std::uint32_t length;
    std::uint8_t write;
};
#if defined(__arm__)
// Checked only on 32-bit ARM builds, where the driver record must be exactly 16 bytes with fields
// at offsets 0, 4, 8 and 12.
static_assert(sizeof(void*) == 4 && offsetof(ZorvRegRequest, data) == 4 &&
                  offsetof(ZorvRegRequest, length) == 8 && offsetof(ZorvRegRequest, write) == 12 &&
                  sizeof(ZorvRegRequest) == 16,
              "chip driver record layout");
#endif

// Only EINTR is retried. Any other failure returns -1 with errno as ioctl left it.
int IoctlRetrying(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

class LinuxBoard final : public Board {
public:
    int OpenNode(const std::string& path) override {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        // Any failure becomes -1, as the interface requires; errno keeps open's reason.
        return fd < 0 ? -1 : fd;
    }

    void CloseNode(int fd) override {
        if (fd >= 0) ::close(fd);
    }

    bool ChipRequest(int fd, unsigned long request, std::uint8_t reg, std::uint8_t* data,
                     std::uint32_t length, bool write) override {
        if (fd < 0) return false;
        // The record carries the caller's pointer, so the driver reads or fills the caller's
        // buffer directly. The write flag becomes 1 or 0.
        ZorvRegRequest record{reg, data, length, static_cast<std::uint8_t>(write ? 1 : 0)};
        return IoctlRetrying(fd, request, &record) >= 0;
    }

    bool GpioRequest(int fd, unsigned long request, std::uint8_t* record) override {
        if (fd < 0 || record == nullptr) return false;
        return IoctlRetrying(fd, request, record) >= 0;
    }

    bool I2cTransfer(int fd, std::uint16_t address, bool read, std::uint8_t* data,
                     std::uint16_t length) override {
        // Example of the address conversion below: the board's address byte 0xA0 becomes bus
        // address 0x50.
        i2c_msg message{};
        // i2c-dev takes the 7-bit bus address; the board's address bytes
        // carry it shifted left by one.
        message.addr = static_cast<std::uint16_t>(address >> 1);
        message.flags = read ? I2C_M_RD : 0;
        message.len = length;
        message.buf = data;
        i2c_rdwr_ioctl_data transfer{&message, 1};
        // A negative descriptor fails without any ioctl.
        const bool ok = fd >= 0 && IoctlRetrying(fd, I2C_RDWR, &transfer) >= 0;
        // On a failed read the buffer is zeroed, as the Board interface promises.
        if (!ok && read && data != nullptr) std::memset(data, 0, length);
        return ok;
    }

    // The result is system()'s raw wait status, not the command's exit code.
    int RunCommand(const std::string& line) override { return std::system(line.c_str()); }

    std::string MapPath(const std::string& path) override { return path; }

    bool StartIntervalTimer(TimerHandler handler, unsigned firstMs, unsigned periodMs) override {
        return StartPosixIntervalTimer(handler, firstMs, periodMs);
    }

    // Disarms the shared SIGALRM timer; the handler stays installed.
    void StopIntervalTimer() override { StopPosixIntervalTimer(); }
};

}  // namespace

std::unique_ptr<Board> MakeLinuxBoard() { return std::make_unique<LinuxBoard>(); }

}  // namespace board

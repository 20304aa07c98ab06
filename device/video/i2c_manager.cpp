/*
 * Carries out register reads and writes on the board's I2C buses: each access opens the bus node
 * through the board, does its transfers and closes the node again. A write sends the register
 * index and its data as one message. A read first writes the index as one transfer, then reads the
 * data in a second. Both transfer functions end through done, so lastDone holds the outcome of the
 * latest access; the byte helpers and the dump loop go through them and rely on it.
 */
#include "device/video/i2c_manager.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/SystemError.h"
#include "platform/board/Board.h"

namespace {

// The register index takes one byte of the message, so 255 data bytes give a 256-byte message, and
// its length still fits the 16-bit transfer length.
constexpr int kMaxWriteData = 255;
// The read length is passed on as std::uint16_t, so 65535 is the largest value that converts
// without wrapping.
constexpr int kMaxRead = 0xFFFF;
constexpr int kReadFailPauseMs = 1000;

// One flag for all buses. It starts at 1, so ZORx_i2c_Last_Done reports success before any access.
int lastDone = 1;

// Records and returns the outcome in one step, so each return of the transfer functions leaves
// lastDone equal to what the caller got.
int done(bool ok) {
    lastDone = ok ? 1 : 0;
    return lastDone;
}

// Opens the node of a bus; prints `failure` with the system's reason when it
// cannot.
int openBus(int bus, const char* failure) {
    const int fd = board::Current().OpenNode(board::I2cNode(bus));
    if (fd < 0) std::printf("%s\n", platform::ErrnoText(failure, errno).c_str());
    return fd;
}

}  // namespace

int ZORx_I2C_WRITE(int bus, int address, int reg, const unsigned char* data, int length) {
    // Bad lengths fail before the bus is opened, still through done. A zero length with null data
    // passes and sends the register index alone.
    if (length < 0 || length > kMaxWriteData || (length > 0 && data == nullptr)) return done(false);
    board::Board& b = board::Current();
    const int fd = openBus(bus, "ZORx_I2C_WRITE:i2c open fail!!");
    if (fd < 0) return done(false);
    // The register index goes first and the data after it: writing AA BB to register 0x10 sends 10
    // AA BB, a length of 3.
    unsigned char message[kMaxWriteData + 1];
    message[0] = static_cast<unsigned char>(reg);
    if (length > 0) std::memcpy(message + 1, data, static_cast<std::size_t>(length));
    const bool ok = b.I2cTransfer(fd, static_cast<std::uint16_t>(address), false, message,
                                  static_cast<std::uint16_t>(length + 1));
    if (!ok) {
        char failure[64];
        std::snprintf(failure, sizeof failure, "ZORx_I2C_WRITE:i2c ch%d ioctl err id=%x", bus, address);
        std::printf("%s\n", platform::ErrnoText(failure, errno).c_str());
    }
    // The node is closed whether the transfer worked or not.
    b.CloseNode(fd);
    return done(ok);
}

int ZORx_I2C_READ(int bus, int address, int reg, unsigned char* buffer, int length) {
    if (buffer == nullptr || length < 1 || length > kMaxRead) return done(false);
    // Zeroing first means that an open failure also returns a zeroed buffer.
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    board::Board& b = board::Current();
    const int fd = openBus(bus, "ZORx_I2C_READ:i2c open fail!!");
    if (fd < 0) return done(false);
    const auto device = static_cast<std::uint16_t>(address);
    // The buffer is also the one-byte write message that holds the register index; the read that
    // follows overwrites it from byte 0.
    buffer[0] = static_cast<unsigned char>(reg);
    const char* failure = nullptr;
    // The data read runs only when the index write succeeded; failure names the half that failed.
    if (!b.I2cTransfer(fd, device, false, buffer, 1)) {
        failure = "ZORx_I2C_READ:i2c ioctl W err";
    } else if (!b.I2cTransfer(fd, device, true, buffer, static_cast<std::uint16_t>(length))) {
        failure = "ZORx_I2C_READ:i2c ioctl R err";
    }
    if (failure != nullptr) {
        std::printf("%s\n", platform::ErrnoText(failure, errno).c_str());
        // The register index must not pass for the value read.
        std::memset(buffer, 0, static_cast<std::size_t>(length));
    }
    b.CloseNode(fd);
    return done(failure == nullptr);
}

int ZORx_i2c_writeb(int bus, int address, int reg, int value) {
    const unsigned char data = static_cast<unsigned char>(value);
    return ZORx_I2C_WRITE(bus, address, reg, &data, 1);
}

int ZORx_i2c_readb(int bus, int address, int reg) {
    unsigned char value = 0;
    if (!ZORx_I2C_READ(bus, address, reg, &value, 1)) {
        std::printf("i2c read fail\n");
        board::SleepMs(kReadFailPauseMs);
        return 0;
    }
    return value;
}

int ZORx_i2c_writel(int bus, int address, int reg, const unsigned char* data, int length) {
    return ZORx_I2C_WRITE(bus, address, reg, data, length);
}

int ZORx_i2c_readl(int bus, int address, int reg, unsigned char* buffer, int length) {
    return ZORx_I2C_READ(bus, address, reg, buffer, length);
}

int ZORx_i2c_modifyb(int bus, int address, int reg, int set, int clear) {
    // A failed read gives 0 and the write still goes ahead: set 0x04 and clear 0x01 then write
    // 0x04. Only the write's outcome is returned.
    const int value = ZORx_i2c_readb(bus, address, reg);
    return ZORx_i2c_writeb(bus, address, reg, (value | set) & ~clear);
}

int ZORx_i2c_Last_Done() { return lastDone; }

int ZORx_i2c_Dump(int count, const std::function<int(int reg)>& read,
                  const std::function<void(int reg, int value)>& show) {
    for (int reg = 0; reg < count; ++reg) {
        const int value = read(reg);
        // A failed byte read returns 0 like a real zero, so the flag is checked after every read.
        // A failure at register 3 returns 3, with registers 0 to 2 shown.
        if (!ZORx_i2c_Last_Done()) return reg;
        show(reg, value);
    }
    return count;
}

int ZORx_i2c_Print_Dump(int bus, int address, int count, const char* format) {
    // Bus and address are captured by value for the dump loop.
    const auto read = [bus, address](int reg) { return ZORx_i2c_readb(bus, address, reg); };
    return ZORx_i2c_Dump(count, read, [format](int reg, int value) {
        // The formats are fixed literals of the callers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::printf(format, reg, value);
#pragma GCC diagnostic pop
    });
}

void i2c_manager_Reset() { lastDone = 1; }

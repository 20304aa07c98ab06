#pragma once
// Serial line on POSIX termios: exclusive, raw 8N1, no flow control, reads
// that never wait. Holds only a descriptor, so callers need no OS header.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/SystemError.h"

namespace platform::serial {

// True for the speeds the terminal driver offers as standard constants.
bool IsStandardSpeed(std::int32_t baud);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `path` for reading and writing, exclusive, as a raw 8N1 line at
    // `baud` without flow control. Fails (and keeps nothing open) when the
    // path is missing, is not a terminal, is held by someone else, or the
    // speed is not a standard one; LastError() then says which.
    bool Open(const std::string& path, std::int32_t baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // What has already arrived, at most `count` bytes; 0 when nothing has
    // (never waits). A line error also reads as 0, and is kept in
    // LastError(); a line that is gone (EIO, ENXIO, a hang-up: an adapter
    // pulled out, the far end of a pseudo-terminal closed) also sets Lost().
    std::int32_t Read(void* buffer, std::int32_t count);
    // Sends all `count` bytes, waiting while the driver's queue is full, but
    // no longer than the bytes need at the line speed plus one second.
    // Returns the count sent (fewer only on an error or at that bound, which
    // LastError() then tells).
    std::int32_t Write(const void* buffer, std::int32_t count);

    // Why the last open, read or write failed; empty when none has since the
    // last open.
    std::string LastError() const { return error_.Get(); }
    // True once the line is gone; only a new open clears it.
    bool Lost() const { return lost_.load(); }

private:
    void Fail(std::string text, bool lost);

    int fd_ = -1;
    std::int32_t baud_ = 0;
    std::string path_;
    platform::LastError error_;
    std::atomic<bool> lost_{false};
};

}  // namespace platform::serial

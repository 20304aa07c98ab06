#pragma once
// Why an operating-system resource failed, kept as a sentence the operator
// can read ("open /dev/ttyUSB0: No such file or directory"), so that a
// failure travels up with its reason instead of as a bare false.

#include <cstring>
#include <mutex>
#include <string>

namespace platform {

// The system's message for err.
inline std::string SystemReason(int err) {
    char buffer[256];
    // GNU strerror_r returns the message, which may not be in `buffer`.
    return ::strerror_r(err, buffer, sizeof buffer);
}

// "<what>: <the system's message for err>".
inline std::string ErrnoText(const std::string& what, int err) { return what + ": " + SystemReason(err); }

// The last failure of a resource used from more than one thread (a link's
// read and write threads set it, the caller's thread reads it).
class LastError {
public:
    void Set(std::string text) {
        std::lock_guard<std::mutex> lock(lock_);
        text_ = std::move(text);
    }
    void Clear() { Set({}); }
    std::string Get() const {
        std::lock_guard<std::mutex> lock(lock_);
        return text_;
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

}  // namespace platform

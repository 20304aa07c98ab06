#pragma once
// The one write loop of the device program's descriptors: a signal may
// interrupt a write and a write may take only part of the bytes, and
// neither is a failure.

#include <cerrno>
#include <cstddef>

#include <unistd.h>

// Writes the `size` bytes at `data` to `fd`. Returns how many were written:
// `size`, or fewer when a write failed; errno then says why (EIO for a write
// that took no byte, which would otherwise leave errno as it was).
inline std::size_t Write_All(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd, bytes + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        if (count == 0) {
            errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return done;
}

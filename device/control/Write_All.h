#pragma once
// The one write loop of the device program's descriptors: a signal may
// interrupt a write and a write may take only part of the bytes, and
// neither is a failure. Also the folder sync that makes a rename durable.

#include <cerrno>
#include <cstddef>
#include <string>

#include <unistd.h>

#include "platform/board/Board.h"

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

// Makes the last rename into the folder of `path` (a program path, mapped by
// the board) survive a power cut: a renamed file is only durable once its
// folder is. 0, or errno.
inline int Sync_Folder(const std::string& path) { return board::SyncFolderOf(path); }

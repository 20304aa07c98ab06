#pragma once
// Fixed-size byte ring between protocol code and a transport. Every operation
// that changes the ring holds the lock for its whole duration, so a chunk
// moves as one unit and Clear never interleaves with a transfer.

#include <array>
#include <cstdint>
#include <mutex>

class TPipe {
public:
    // Not 32768: slots are numbered 1..32767.
    static constexpr std::int32_t Capacity = 32767;

    TPipe() = default;
    ~TPipe() = default;
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    // Moves min(Count, bytes held) bytes, in arrival order, into Buffer.
    // Returns the count; 0 for a null buffer or a Count of 0 or less.
    std::int32_t Read(void* Buffer, std::int32_t Count);
    // Takes min(Count, free space) bytes from the start of Buffer. Bytes that
    // do not fit are not taken. Returns the count taken.
    std::int32_t Write(const void* Buffer, std::int32_t Count);
    // Drops everything held.
    void Clear();
    // Bytes held.
    std::int32_t Count();
    // Bytes ever taken in, and bytes ever gone out (read or cleared), since
    // the pipe was made. Their difference is Count(); a byte's place in the
    // stream is its TotalIn() at the moment it was written.
    std::uint64_t TotalIn();
    std::uint64_t TotalOut();

private:
    // Single steps; only called while the lock is held. GetByte on an empty
    // pipe and PutByte on a full pipe change nothing.
    void GetByte(std::uint8_t& B);
    void PutByte(std::uint8_t B);

    std::mutex FLock;
    std::int32_t FReadPos = 0;   // slot of the byte read last (0 when new or cleared)
    std::int32_t FWritePos = 0;  // slot of the byte written last
    std::array<std::uint8_t, Capacity> FBuffer{};
    std::int32_t FCount = 0;
    std::uint64_t FTotalIn = 0;
    std::uint64_t FTotalOut = 0;
};

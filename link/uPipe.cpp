/*
 * Implements the ring with slots numbered 1..Capacity. Each position field holds the slot used
 * last and is stepped before the access, so the array index is the slot minus one. Read and Write
 * take the lock once, clamp the count to what is held or free, and move the bytes one at a time.
 * The totals grow by the count moved, so TotalIn minus TotalOut stays equal to FCount.
 */
#include "link/uPipe.h"

void TPipe::GetByte(std::uint8_t& B) {
    if (FCount == 0) return;
    // Wraps from Capacity back to 1. From a new or cleared pipe (position 0) the first read and
    // the first write both land on slot 1.
    FReadPos = FReadPos == Capacity ? 1 : FReadPos + 1;
    B = FBuffer[static_cast<std::size_t>(FReadPos - 1)];
    --FCount;
}

void TPipe::PutByte(std::uint8_t B) {
    if (FCount == Capacity) return;
    FWritePos = FWritePos == Capacity ? 1 : FWritePos + 1;
    FBuffer[static_cast<std::size_t>(FWritePos - 1)] = B;
    ++FCount;
}

std::int32_t TPipe::Read(void* Buffer, std::int32_t Count) {
    if (Buffer == nullptr || Count <= 0) return 0;
    std::lock_guard<std::mutex> lock(FLock);
    // Clamping keeps GetByte's empty check from ever firing inside the loop. With 10 bytes held
    // and Count 50, exactly 10 bytes move.
    const std::int32_t n = Count < FCount ? Count : FCount;
    auto* out = static_cast<std::uint8_t*>(Buffer);
    for (std::int32_t i = 0; i < n; ++i) GetByte(out[i]);
    FTotalOut += static_cast<std::uint64_t>(n);
    return n;
}

std::int32_t TPipe::Write(const void* Buffer, std::int32_t Count) {
    if (Buffer == nullptr || Count <= 0) return 0;
    std::lock_guard<std::mutex> lock(FLock);
    // With 32760 bytes held and Count 20, room is 7, so only the first 7 bytes are taken.
    const std::int32_t room = Capacity - FCount;
    const std::int32_t n = Count < room ? Count : room;
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    for (std::int32_t i = 0; i < n; ++i) PutByte(in[i]);
    FTotalIn += static_cast<std::uint64_t>(n);
    return n;
}

void TPipe::Clear() {
    std::lock_guard<std::mutex> lock(FLock);
    // Dropped bytes count as gone out, which keeps TotalIn - TotalOut equal to the bytes held (0
    // after a clear).
    FTotalOut += static_cast<std::uint64_t>(FCount);
    FReadPos = 0;
    FWritePos = 0;
    FCount = 0;
}

std::int32_t TPipe::Count() {
    std::lock_guard<std::mutex> lock(FLock);
    return FCount;
}

std::uint64_t TPipe::TotalIn() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTotalIn;
}

std::uint64_t TPipe::TotalOut() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTotalOut;
}

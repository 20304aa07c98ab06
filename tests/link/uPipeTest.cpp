/*
 * Tests TPipe, a byte ring holding at most 32767 bytes. Writes are cut to the free space, zero
 * counts and null buffers move nothing, and order holds across the wrap and between a writer
 * thread and a reader thread. Lifetime counters track bytes in and out. PatternByte gives each
 * stream position a known byte, so a lost, repeated or shifted byte shows up.
 */
#include "link/uPipe.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// Adding i/251 to i*31 makes bytes 256 positions apart differ, so a shift by a whole period is
// still caught.
std::uint8_t PatternByte(std::size_t i) { return static_cast<std::uint8_t>((i * 31 + i / 251) & 0xFF); }
}  // namespace

TEST(TPipe, HoldsAtMost32767Bytes) {
    auto pipe = std::make_unique<TPipe>();
    std::vector<std::uint8_t> data(40000, 0xAA);
    // Of 40000 bytes only 32767 fit, and a full pipe then takes nothing.
    EXPECT_EQ(pipe->Write(data.data(), 40000), 32767);
    EXPECT_EQ(pipe->Write(data.data(), 1), 0);
    std::uint8_t b;
    EXPECT_EQ(pipe->Read(&b, 1), 1);
    // Reading one byte frees one slot, so a write of 5 accepts 1.
    EXPECT_EQ(pipe->Write(data.data(), 5), 1);  // exactly the one freed slot
}

TEST(TPipe, ZeroCountsNullBuffersAndClearMoveNothing) {
    auto pipe = std::make_unique<TPipe>();
    std::uint8_t buf[8] = {1, 2, 3};
    EXPECT_EQ(pipe->Write(buf, 0), 0);
    EXPECT_EQ(pipe->Write(nullptr, 8), 0);
    EXPECT_EQ(pipe->Read(buf, 8), 0);  // empty
    ASSERT_EQ(pipe->Write(buf, 3), 3);
    EXPECT_EQ(pipe->Read(buf, 0), 0);
    EXPECT_EQ(pipe->Read(nullptr, 3), 0);
    pipe->Clear();
    EXPECT_EQ(pipe->Read(buf, 8), 0);
}

TEST(TPipe, KeepsOrderAcrossTheWrap) {
    auto pipe = std::make_unique<TPipe>();
    // Uneven pieces walk the positions across the end of the ring many times.
    const std::size_t total = 3 * 32767 + 1234;
    std::vector<std::uint8_t> in(1000), out(777);
    std::size_t written = 0, read = 0;
    // Each turn writes up to 1000 bytes but reads at most 777, so the pipe fills and writes become
    // partial. written counts only what was taken, and the next piece is generated from there.
    while (read < total) {
        if (written < total) {
            const std::size_t want = std::min(in.size(), total - written);
            for (std::size_t i = 0; i < want; ++i) in[i] = PatternByte(written + i);
            written += static_cast<std::size_t>(pipe->Write(in.data(), static_cast<std::int32_t>(want)));
        }
        const std::int32_t n = pipe->Read(out.data(), static_cast<std::int32_t>(out.size()));
        for (std::int32_t i = 0; i < n; ++i) ASSERT_EQ(out[i], PatternByte(read + i)) << "at " << read + i;
        read += static_cast<std::size_t>(n);
    }
}

TEST(TPipe, TwoThreadsMoveAMegabyteInOrder) {
    auto pipe = std::make_unique<TPipe>();
    const std::size_t total = 1 << 20;
    // Producer and consumer yield when the pipe is full or empty. Chunk sizes of 1024 and 1500
    // keep their positions out of step.
    std::thread producer([&] {
        std::vector<std::uint8_t> chunk(1024);
        std::size_t sent = 0;
        while (sent < total) {
            const std::size_t want = std::min(chunk.size(), total - sent);
            for (std::size_t i = 0; i < want; ++i) chunk[i] = PatternByte(sent + i);
            const std::int32_t n = pipe->Write(chunk.data(), static_cast<std::int32_t>(want));
            sent += static_cast<std::size_t>(n);
            if (n == 0) std::this_thread::yield();
        }
    });
    std::vector<std::uint8_t> chunk(1500);
    std::size_t received = 0;
    bool inOrder = true;
    while (received < total) {
        const std::int32_t n = pipe->Read(chunk.data(), static_cast<std::int32_t>(chunk.size()));
        // Checking stops at the first wrong byte, but received still counts every byte, so the
        // loop ends.
        for (std::int32_t i = 0; i < n && inOrder; ++i) inOrder = chunk[i] == PatternByte(received + i);
        received += static_cast<std::size_t>(n);
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, total);
}

TEST(TPipe, CountsWhatWentInAndOutOverItsLife) {
    TPipe pipe;
    const char bytes[] = "0123456789";
    ASSERT_EQ(pipe.Write(bytes, 10), 10);
    char out[4];
    ASSERT_EQ(pipe.Read(out, 4), 4);
    pipe.Clear();  // what is cleared has gone out too
    ASSERT_EQ(pipe.Write(bytes, 3), 3);
    // 13 in is 10 + 3; 10 out is 4 read + 6 cleared; 13 − 10 leaves the 3 still held.
    EXPECT_EQ(pipe.TotalIn(), 13u);
    EXPECT_EQ(pipe.TotalOut(), 10u);
    EXPECT_EQ(pipe.TotalIn() - pipe.TotalOut(), static_cast<std::uint64_t>(pipe.Count()));
}

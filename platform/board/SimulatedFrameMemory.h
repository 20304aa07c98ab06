#pragma once
// The simulated chip's frame memory and the byte port through which the
// program reads and writes it (bank 0, reached on channel 0; the addresses
// are in SimulatedChipRegisters.h):
//   write address: each data write stores one byte there and moves on to the
//            next;
//   read address and read control: writing 1 starts a read burst at the byte
//            after the read address (bit 3, "preparing", reads 0 at once
//            here); each data read then returns one byte and moves on; 0
//            ends the burst;
//   data.
// The OSD engine's fill (a rectangle of one byte value) writes the same
// memory. Memory is kept in pages made on first write; unwritten bytes read 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace board {

class SimulatedFrameMemory {
public:
    // The chip addresses 256 MiB; accesses beyond it go nowhere and read 0.
    static constexpr std::uint32_t kBytes = 0x10000000;

    std::uint8_t Byte(std::uint32_t address) const;
    void SetByte(std::uint32_t address, std::uint8_t value);
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t count) const;
    void Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    // The OSD engine's fill: `height` lines of `width` bytes of `value`,
    // `pitch` bytes apart, from `address` on.
    void Fill(std::uint32_t address, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
              std::uint8_t value);
    // Accesses through the port beyond the end of memory.
    std::uint64_t OutOfRange() const { return outOfRange_; }
    void Clear();

    // The port: a write of a chip register (bank, register); a read that the
    // port answers (std::nullopt: not a port read).
    void PortWrite(std::uint8_t bank, std::uint8_t reg, std::uint32_t value);
    std::optional<std::uint32_t> PortRead(std::uint8_t bank, std::uint8_t reg);

private:
    static constexpr std::uint32_t kPageBytes = 4096;
    using Page = std::vector<std::uint8_t>;

    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> pages_;
    std::uint32_t readAddress_ = 0;
    std::uint32_t readPointer_ = 0;
    std::uint32_t writePointer_ = 0;
    bool burst_ = false;
    std::uint64_t outOfRange_ = 0;
};

}  // namespace board

/*
 * Keeps a sparse byte store of 256 MiB and the chip's byte port onto it. Bytes live in 4096-byte
 * pages in a hash map keyed by address / 4096. Byte returns 0 for a missing page or an address at
 * or past kBytes, and SetByte makes a zero-filled page on the first write into it. Read, Write and
 * Fill are loops over those two. PortWrite and PortRead decode register traffic in the port bank:
 * they move the read and write pointers, drive the burst and count accesses past the end.
 */
#include "platform/board/SimulatedFrameMemory.h"

#include "platform/board/SimulatedChipRegisters.h"

namespace board {

namespace {

// The port's registers, all in one bank.
constexpr std::uint8_t kPortBank = simchip::BankOf(simchip::kPortData);
// RegOf keeps bits 8 to 15 of the address, so kPortReadAddress 0x002204 gives register 0x22; the
// switch in PortWrite compares these numbers with the caller's register.
constexpr std::uint8_t kReadAddress = simchip::RegOf(simchip::kPortReadAddress);
constexpr std::uint8_t kWriteAddress = simchip::RegOf(simchip::kPortWriteAddress);
constexpr std::uint8_t kData = simchip::RegOf(simchip::kPortData);
constexpr std::uint8_t kReadControl = simchip::RegOf(simchip::kPortReadControl);

}  // namespace

std::uint8_t SimulatedFrameMemory::Byte(std::uint32_t address) const {
    if (address >= kBytes) return 0;
    // For example, address 0x1005 is byte 5 of page 1.
    const auto page = pages_.find(address / kPageBytes);
    return page == pages_.end() ? 0 : (*page->second)[address % kPageBytes];
}

void SimulatedFrameMemory::SetByte(std::uint32_t address, std::uint8_t value) {
    if (address >= kBytes) return;
    auto& page = pages_[address / kPageBytes];
    // A page is zero-filled when it is made, so the rest of its bytes still read 0.
    if (!page) page = std::make_unique<Page>(kPageBytes, 0);
    (*page)[address % kPageBytes] = value;
}

std::vector<std::uint8_t> SimulatedFrameMemory::Read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = Byte(static_cast<std::uint32_t>(address + i));
    return bytes;
}

void SimulatedFrameMemory::Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) SetByte(static_cast<std::uint32_t>(address + i), bytes[i]);
}

void SimulatedFrameMemory::Fill(std::uint32_t address, std::uint32_t width, std::uint32_t height,
                                std::uint32_t pitch, std::uint8_t value) {
    // Line, start and x are 64-bit so that address + line * pitch cannot wrap. Each line stops at
    // kBytes. Width 4, height 2 and pitch 256 from 0x100 set bytes 0x100 to 0x103 and 0x200 to
    // 0x203.
    for (std::uint64_t line = 0; line < height; ++line) {
        const std::uint64_t start = address + line * pitch;
        for (std::uint64_t x = 0; x < width && start + x < kBytes; ++x) {
            SetByte(static_cast<std::uint32_t>(start + x), value);
        }
    }
}

void SimulatedFrameMemory::Clear() {
    pages_.clear();
    // Dropping every page makes all memory read 0 again, and the port and its out-of-range count
    // start over.
    readAddress_ = readPointer_ = writePointer_ = 0;
    burst_ = false;
    outOfRange_ = 0;
}

void SimulatedFrameMemory::PortWrite(std::uint8_t bank, std::uint8_t reg, std::uint32_t value) {
    if (bank != kPortBank) return;
    switch (reg) {
        case kReadAddress: readAddress_ = value; break;
        case kWriteAddress: writePointer_ = value; break;
        case kReadControl:
            // Any value but 1 ends the burst. The first data read returns the byte after the read
            // address: with read address 0x40 it returns byte 0x41.
            burst_ = value == 1;
            if (burst_) readPointer_ = readAddress_ + 1;
            break;
        case kData:
            // The byte is counted before SetByte drops it, and the write pointer moves on either
            // way.
            if (writePointer_ >= kBytes) ++outOfRange_;
            SetByte(writePointer_++, static_cast<std::uint8_t>(value));
            break;
        default: break;
    }
}

std::optional<std::uint32_t> SimulatedFrameMemory::PortRead(std::uint8_t bank, std::uint8_t reg) {
    if (bank != kPortBank) return std::nullopt;
    // Reading 0 means the preparing bit is already clear.
    if (reg == kReadControl) return 0;  // the burst is ready at once
    if (reg != kData) return std::nullopt;
    // A data read outside a burst answers 0 and leaves the read pointer where it is.
    if (!burst_) return 0;
    if (readPointer_ >= kBytes) ++outOfRange_;
    return Byte(readPointer_++);
}

}  // namespace board

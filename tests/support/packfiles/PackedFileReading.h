#pragma once
// A packed upgrade file read as its format says, written apart from the
// program's own reader and writer, so that a fault shared by both shows:
// parts stand back to back, each a 128-byte header (numbers big-endian,
// every byte not named zero) and then its body.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pack_test {

struct ReadPart {
    std::array<std::uint8_t, 16> kindId{};
    std::array<std::uint8_t, 7> date{};
    // The name field up to its first NUL, and whether every byte after that
    // NUL is zero as the format asks.
    std::string name;
    bool namePadded = false;
    std::uint32_t fileSize = 0;
    std::uint8_t deviceId = 0;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint16_t checkSum = 0;
    // Every byte the format leaves unused is zero.
    bool reservedZero = false;
    std::vector<std::uint8_t> body;
    // The body's bytes summed modulo 65536, as checkSum should say.
    std::uint16_t bodySum = 0;
};

// The parts of a packed file's bytes in file order; nothing when a header or
// a body runs past the end of the file.
inline std::optional<std::vector<ReadPart>> ReadPackedFile(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kHeader = 128;
    std::vector<ReadPart> parts;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kHeader) return std::nullopt;
        const std::uint8_t* h = bytes.data() + at;
        ReadPart part;
        for (std::size_t i = 0; i < 16; ++i) part.kindId[i] = h[i];
        for (std::size_t i = 0; i < 7; ++i) part.date[i] = h[16 + i];
        std::size_t nul = 32;
        while (nul < 48 && h[nul] != 0) ++nul;
        part.name.assign(reinterpret_cast<const char*>(h + 32), nul - 32);
        part.namePadded = nul < 48;
        for (std::size_t i = nul; i < 48; ++i) part.namePadded = part.namePadded && h[i] == 0;
        part.fileSize = std::uint32_t(h[48]) << 24 | std::uint32_t(h[49]) << 16 | std::uint32_t(h[50]) << 8 | h[51];
        part.deviceId = h[52];
        part.versionMajor = h[64];
        part.versionMinor = h[65];
        part.checkSum = static_cast<std::uint16_t>(h[80] << 8 | h[81]);
        part.reservedZero = true;
        for (const auto& [from, to] : {std::pair{23, 32}, std::pair{53, 64}, std::pair{66, 80}, std::pair{82, 128}}) {
            for (int i = from; i < to; ++i) part.reservedZero = part.reservedZero && h[i] == 0;
        }
        at += kHeader;
        if (bytes.size() - at < part.fileSize) return std::nullopt;
        part.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + part.fileSize));
        for (const std::uint8_t b : part.body) part.bodySum = static_cast<std::uint16_t>(part.bodySum + b);
        at += part.fileSize;
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace pack_test

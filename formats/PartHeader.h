#pragma once
// The 128-byte header in front of every part of a packed upgrade file. Both
// programs read it (the device program only its FileSize and CheckSum), so
// this header stands alone: standard headers only, nothing to link.
//
// Layout (numbers big-endian, every byte not listed is zero):
//   0-15 KindId, 16-22 FileDate (packed BCD: century, year, month, day, hour,
//   minute, second), 32-47 FileName (NUL-terminated), 48-51 FileSize,
//   52 DeviceId, 64 VersionMajor, 65 VersionMinor, 80-81 CheckSum.

#include <array>
#include <cstddef>
#include <cstdint>

struct PartHeader {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kKindIdOffset = 0;
    static constexpr std::size_t kFileDateOffset = 16;
    static constexpr std::size_t kFileNameOffset = 32;
    static constexpr std::size_t kFileSizeOffset = 48;
    static constexpr std::size_t kDeviceIdOffset = 52;
    static constexpr std::size_t kVersionMajorOffset = 64;
    static constexpr std::size_t kVersionMinorOffset = 65;
    static constexpr std::size_t kCheckSumOffset = 80;

    std::array<std::uint8_t, 16> KindId{};
    std::array<std::uint8_t, 7> FileDate{};
    std::array<std::uint8_t, 16> FileName{};  // name bytes, NUL-terminated, zero-padded
    std::uint32_t FileSize = 0;               // body length
    std::uint8_t DeviceId = 0;
    std::uint8_t VersionMajor = 0;
    std::uint8_t VersionMinor = 0;
    std::uint16_t CheckSum = 0;               // sum of the body bytes modulo 65536

    bool operator==(const PartHeader&) const = default;
};

using PartHeaderBytes = std::array<std::uint8_t, PartHeader::kSize>;

// FileSize of a raw header (bytes 48-51, big-endian).
inline std::uint32_t PartHeaderFileSize(const std::uint8_t* header) {
    const std::uint8_t* p = header + PartHeader::kFileSizeOffset;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// CheckSum of a raw header (bytes 80-81, big-endian).
inline std::uint16_t PartHeaderCheckSum(const std::uint8_t* header) {
    const std::uint8_t* p = header + PartHeader::kCheckSumOffset;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Adds `count` body bytes to a running CheckSum (the sum wraps at 65536).
inline std::uint16_t AddToPartCheckSum(std::uint16_t sum, const std::uint8_t* data, std::size_t count) {
    std::uint32_t s = sum;
    for (std::size_t i = 0; i < count; ++i) s += data[i];
    return static_cast<std::uint16_t>(s);
}

inline PartHeader ParsePartHeader(const std::uint8_t* header) {
    PartHeader h;
    for (std::size_t i = 0; i < h.KindId.size(); ++i) h.KindId[i] = header[PartHeader::kKindIdOffset + i];
    for (std::size_t i = 0; i < h.FileDate.size(); ++i) h.FileDate[i] = header[PartHeader::kFileDateOffset + i];
    for (std::size_t i = 0; i < h.FileName.size(); ++i) h.FileName[i] = header[PartHeader::kFileNameOffset + i];
    h.FileSize = PartHeaderFileSize(header);
    h.DeviceId = header[PartHeader::kDeviceIdOffset];
    h.VersionMajor = header[PartHeader::kVersionMajorOffset];
    h.VersionMinor = header[PartHeader::kVersionMinorOffset];
    h.CheckSum = PartHeaderCheckSum(header);
    return h;
}

inline PartHeader ParsePartHeader(const PartHeaderBytes& header) { return ParsePartHeader(header.data()); }

inline PartHeaderBytes SerialisePartHeader(const PartHeader& h) {
    PartHeaderBytes b{};
    for (std::size_t i = 0; i < h.KindId.size(); ++i) b[PartHeader::kKindIdOffset + i] = h.KindId[i];
    for (std::size_t i = 0; i < h.FileDate.size(); ++i) b[PartHeader::kFileDateOffset + i] = h.FileDate[i];
    for (std::size_t i = 0; i < h.FileName.size(); ++i) b[PartHeader::kFileNameOffset + i] = h.FileName[i];
    b[PartHeader::kFileSizeOffset + 0] = static_cast<std::uint8_t>(h.FileSize >> 24);
    b[PartHeader::kFileSizeOffset + 1] = static_cast<std::uint8_t>(h.FileSize >> 16);
    b[PartHeader::kFileSizeOffset + 2] = static_cast<std::uint8_t>(h.FileSize >> 8);
    b[PartHeader::kFileSizeOffset + 3] = static_cast<std::uint8_t>(h.FileSize);
    b[PartHeader::kDeviceIdOffset] = h.DeviceId;
    b[PartHeader::kVersionMajorOffset] = h.VersionMajor;
    b[PartHeader::kVersionMinorOffset] = h.VersionMinor;
    b[PartHeader::kCheckSumOffset + 0] = static_cast<std::uint8_t>(h.CheckSum >> 8);
    b[PartHeader::kCheckSumOffset + 1] = static_cast<std::uint8_t>(h.CheckSum);
    return b;
}

#pragma once
// Packed logo files for tests: each part a valid part header (its DeviceId the
// logo number, its CheckSum right) and a body whose bytes differ from part to
// part, so that a block sent at the wrong place shows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simdevice {

// One part: header and `bodySize` body bytes.
std::vector<std::uint8_t> MakeLogoPart(std::uint8_t logoNumber, std::size_t bodySize);

}  // namespace simdevice

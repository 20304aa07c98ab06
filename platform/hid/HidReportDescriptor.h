#pragma once
// Report lengths from a HID report descriptor, the way the host sizes its
// report buffers: per report id the bits of all main items of one kind,
// rounded up to bytes, plus the id byte; the longest report counts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct HidReportLayout {
    bool numbered = false;              // the device sends report ids
    std::size_t inputReportLength = 0;  // id byte included; 0 when none
    std::size_t outputReportLength = 0;
};

// Empty when the descriptor is empty, truncated or malformed.
std::optional<HidReportLayout> ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace platform

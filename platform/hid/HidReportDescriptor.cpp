/*
 * Walks a HID report descriptor item by item, keeping report size, count and id as global state
 * with push and pop, and adds up input and output bits per report id. Long items are skipped. A
 * truncated item, an id outside 1 to 255, an overflowing or empty stack, or a report past the
 * bound fails the whole parse.
 */
#include "platform/hid/HidReportDescriptor.h"

#include <map>
#include <vector>

namespace platform {
namespace {

// Largest report the kernel passes through hidraw.
constexpr std::uint64_t kMaxReportBits = 4096 * 8;
// Caps the push depth, so a descriptor cannot grow the stack without bound.
constexpr std::size_t kMaxGlobalStack = 16;

enum ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };
enum MainTag : std::uint8_t { Input = 0x8, Output = 0x9 };
enum GlobalTag : std::uint8_t { ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };

struct Globals {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// Rounds the longest id's bits up to bytes and adds the id byte: 8 items of 8 bits give 64 bits, 8
// bytes, length 9. An empty map gives 0.
std::size_t LongestReport(const std::map<std::uint32_t, std::uint64_t>& bitsPerId) {
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : bitsPerId) {
        if (bits > longest) longest = bits;
    }
    if (bitsPerId.empty()) return 0;
    return static_cast<std::size_t>((longest + 7) / 8 + 1);
}

}  // namespace

std::optional<HidReportLayout> ParseReportDescriptor(std::span<const std::uint8_t> d) {
    if (d.empty()) return std::nullopt;
    Globals globals;
    std::vector<Globals> stack;
    std::map<std::uint32_t, std::uint64_t> inputBits;
    std::map<std::uint32_t, std::uint64_t> outputBits;
    bool numbered = false;

    std::size_t pos = 0;
    while (pos < d.size()) {
        const std::uint8_t prefix = d[pos];
        if (prefix == 0xFE) {  // long item: size, tag, data; no meaning for lengths
            if (pos + 3 > d.size()) return std::nullopt;
            const std::size_t size = d[pos + 1];
            if (pos + 3 + size > d.size()) return std::nullopt;
            pos += 3 + size;
            continue;
        }
        // Size code 3 means four data bytes, not three.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        if (pos + 1 + size > d.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value |= static_cast<std::uint32_t>(d[pos + 1 + i]) << (8 * i);
        }
        pos += 1 + size;

        if (type == Global) {
            switch (tag) {
            case ReportSize: globals.reportSize = value; break;
            case ReportCount: globals.reportCount = value; break;
            case ReportId:
                // A multi-byte item can carry values above 255, which no report id byte can hold.
                if (value == 0 || value > 255) return std::nullopt;
                globals.reportId = value;
                numbered = true;
                break;
            case Push:
                if (stack.size() >= kMaxGlobalStack) return std::nullopt;
                stack.push_back(globals);
                break;
            case Pop:
                if (stack.empty()) return std::nullopt;
                // Restores the report id as well, so main items after a pop count toward the id
                // that was pushed.
                globals = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == Main && (tag == Input || tag == Output)) {
            // Main items before any Report ID item count under id 0. Other main items, such as
            // collections, add no bits.
            auto& bits = (tag == Input ? inputBits : outputBits)[globals.reportId];
            // Both factors are below 2^32, so the product fits; the running
            // total is kept below the bound, so the sum cannot wrap either.
            bits += static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount;
            if (bits > kMaxReportBits) return std::nullopt;
        }
    }

    HidReportLayout layout;
    layout.numbered = numbered;
    layout.inputReportLength = LongestReport(inputBits);
    layout.outputReportLength = LongestReport(outputBits);
    return layout;
}

}  // namespace platform

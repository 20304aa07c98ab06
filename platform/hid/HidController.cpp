/*
 * Lays out a fixed-length HID output report with the id byte first, the data after it and zeros
 * after that.
 */
#include "platform/hid/HidController.h"

#include <algorithm>

namespace platform {

std::vector<std::uint8_t> BuildOutputReport(std::uint8_t reportId,
                                            std::span<const std::uint8_t> data,
                                            std::size_t reportLength) {
    // Testing reportLength first keeps reportLength - 1 from wrapping; e.g. 65 takes up to 64 data
    // bytes.
    if (reportLength == 0 || data.size() > reportLength - 1) return {};
    std::vector<std::uint8_t> report(reportLength, 0);
    report[0] = reportId;
    std::copy(data.begin(), data.end(), report.begin() + 1);
    return report;
}

}  // namespace platform

#pragma once
// Pieces of the system HID backend that tests reach without a device.

#include "platform/hid/HidController.h"
#include "platform/hid/HidReportDescriptor.h"

#include <string>
#include <string_view>

namespace platform {

// True for /dev/hidraw<number>, the only nodes the backend opens.
bool IsHidrawPath(std::string_view path);
// The sysfs file with the node's report descriptor; empty for other paths.
std::string ReportDescriptorPath(std::string_view devnode);
// The node's report layout; unnumbered 65-byte reports when the descriptor
// cannot be read or parsed.
HidReportLayout ReadReportLayout(std::string_view devnode);
HidReportLayout LayoutOrDefault(const std::optional<HidReportLayout>& parsed);
// How an open that failed with `err` is reported.
HidError HidErrorFromErrno(int err);
std::string WideToUtf8(const wchar_t* text);

// One report as hidraw hands it over, split into id and data: hidraw puts
// the id byte in front only when the device numbers its reports.
struct HidInputReportView {
    std::uint8_t reportId = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
HidInputReportView SplitInputReport(bool numbered, const std::uint8_t* buffer, std::size_t size);

}  // namespace platform

/*
 * Tests the helpers of the system HID layer: which paths count as hidraw nodes and where their
 * report descriptors live, how errno maps to HidError, wide-to-UTF-8 conversion of product names,
 * and splitting a report id off input. It also runs the real controller against whatever devices
 * the machine has.
 */
#include "platform/hid/HidSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using platform::HidError;

// Only /dev/hidraw followed by digits alone is accepted, and a descriptor path is given only for
// those. The empty descriptor string doubles as the expected rejection.
TEST(HidSystem, OnlyHidrawNodesAreOpenedOrLookedUp) {
    struct Case {
        const char* path;
        const char* descriptor;
    };
    const std::vector<Case> cases = {
        {"/dev/hidraw0", "/sys/class/hidraw/hidraw0/device/report_descriptor"},
        {"/dev/hidraw12", "/sys/class/hidraw/hidraw12/device/report_descriptor"},
        {"/dev/hidraw", ""},
        {"/dev/hidraw1x", ""},
        {"/dev/hidraw/../sda", ""},
        {"/dev/hidraw-1", ""},
        {"/etc/passwd", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::IsHidrawPath(c.path), *c.descriptor != '\0');
        EXPECT_EQ(platform::ReportDescriptorPath(c.path), c.descriptor);
    }
}

// Permission errors map to PermissionDenied and missing-node errors to NotFound; the other errno
// values listed become Failed.
TEST(HidSystem, OpenErrorsTellPermissionApart) {
    const std::vector<std::pair<int, HidError>> cases = {
        {EACCES, HidError::PermissionDenied}, {EPERM, HidError::PermissionDenied},
        {ENOENT, HidError::NotFound},         {ENODEV, HidError::NotFound},
        {EBUSY, HidError::Failed},            {EIO, HidError::Failed},
    };
    for (const auto& [err, expected] : cases) {
        EXPECT_EQ(platform::HidErrorFromErrno(err), expected) << err;
    }
}

TEST(HidSystem, ProductNamesBecomeUtf8) {
    const std::vector<std::pair<const wchar_t*, std::string>> cases = {
        {L"Board", "Board"},
        {L"\u00e9", "\xC3\xA9"},
        {L"\u4e2d", "\xE4\xB8\xAD"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"", ""},
        {nullptr, ""},
    };
    for (const auto& [wide, utf8] : cases) EXPECT_EQ(platform::WideToUtf8(wide), utf8);
    // 0xD800 is a lone surrogate and 0x110000 lies above the Unicode range, so each becomes one
    // U+FFFD, encoded as EF BF BD.
    const wchar_t invalid[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(platform::WideToUtf8(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Runs against whatever this machine has, usually nothing.
TEST(HidSystem, SystemControllerRunsWithoutDevices) {
    auto hid = platform::CreateSystemHidController();
    int changes = 0;
    hid->SetDeviceChangeHandler([&] { ++changes; });
    for (const auto& info : hid->Enumerate()) {
        EXPECT_TRUE(platform::IsHidrawPath(info.path)) << info.path;
    }
    hid->Pump();
    // A path that is not a hidraw node and a hidraw node that does not exist both give NotFound.
    EXPECT_EQ(hid->Open("/etc/passwd").error, HidError::NotFound);
    EXPECT_EQ(hid->Open("/dev/hidraw999999").error, HidError::NotFound);
}

}  // namespace

namespace {

// For numbered reports, the first byte is the id and the data starts after it. Unnumbered reports
// get id 0 and keep the whole buffer. A one-byte numbered buffer yields id 5 and no data, and an
// empty one yields id 0, size 0 and the buffer pointer itself.
TEST(HidSystem, InputReportIdIsSplitOffOnlyForNumberedReports) {
    const std::uint8_t unnumbered[64] = {0x3C, 0x11};
    const std::uint8_t numbered[3] = {0x05, 0xAA, 0xBB};
    struct Case {
        bool numbered;
        const std::uint8_t* buffer;
        std::size_t size;
        std::uint8_t id;
        std::ptrdiff_t dataOffset;
        std::size_t dataSize;
    };
    const std::vector<Case> cases = {
        {false, unnumbered, 64, 0, 0, 64},  // a 65-byte report: 64 data bytes
        {true, numbered, 3, 5, 1, 2},
        {true, numbered, 1, 5, 1, 0},
        {true, numbered, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto view = platform::SplitInputReport(c.numbered, c.buffer, c.size);
        EXPECT_EQ(view.reportId, c.id);
        EXPECT_EQ(view.data, c.buffer + c.dataOffset);
        EXPECT_EQ(view.size, c.dataSize);
    }
}

}  // namespace

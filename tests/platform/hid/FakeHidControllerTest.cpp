/*
 * Tests the in-memory HID controller by driving it the way a main loop would: devices are added or
 * removed and input is injected, but the change and input handlers run only when Pump is called.
 * The FakeHid fixture plugs one device with 65-byte reports and pumps once, so each test starts
 * with one listed device and a change count of zero. OpenRecording opens a handle and appends
 * every report it delivers to received. Other tests cover output padding, write faults set per
 * path, handles that outlive their device or controller, and an output observer that answers
 * writes by injecting input.
 */
#include "platform/hid/FakeHidController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::FakeHidController;
using platform::HidDevice;
using platform::HidError;

// One delivered input report, compared field by field so that a whole sequence can be checked with
// one EXPECT_EQ.
struct Report {
    std::uint8_t id;
    std::vector<std::uint8_t> data;
    bool operator==(const Report&) const = default;
};

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t value) {
    return std::vector<std::uint8_t>(count, value);
}

class FakeHid : public ::testing::Test {
protected:
    // The Pump after AddDevice consumes the plug event of the fixture's own device, and resetting
    // changes afterwards means each test counts only its own events.
    void SetUp() override {
        hid.SetDeviceChangeHandler([this] { ++changes; });
        path = hid.AddDevice({"", 0x04B4, 0x1008, "Board", 65});
        hid.Pump();
        changes = 0;
    }

    // A failed open is flagged by EXPECT_EQ but still returns the null device, so the caller's
    // ASSERT_TRUE ends the test.
    std::shared_ptr<HidDevice> OpenRecording(const std::string& at) {
        auto opened = hid.Open(at);
        EXPECT_EQ(opened.error, HidError::None);
        if (opened.device) {
            opened.device->SetInputHandler(
                [this](std::uint8_t id, const std::uint8_t* data, std::size_t size) {
                    received.push_back({id, {data, data + size}});
                });
        }
        return opened.device;
    }

    FakeHidController hid;
    std::string path;
    int changes = 0;
    std::vector<Report> received;
};

// Two plugs before one Pump give a single change, and a Pump with nothing pending gives none. The
// refused second removal adds no event. Enumerate lists devices in the order they were added and
// keeps that order after a removal.
TEST_F(FakeHid, PlugAndUnplugRaiseOneChangePerPump) {
    hid.Pump();
    EXPECT_EQ(changes, 0);

    const auto other = hid.AddDevice({"", 0x1234, 0x0001, "Other", 9});
    const auto third = hid.AddDevice({"", 0x1234, 0x0002, "Third", 9});
    EXPECT_EQ(changes, 0) << "changes arrive only when the main loop pumps";
    hid.Pump();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(hid.Enumerate().size(), 3u);
    EXPECT_EQ(hid.Enumerate()[1].productName, "Other");

    EXPECT_TRUE(hid.RemoveDevice(other));
    EXPECT_FALSE(hid.RemoveDevice(other));
    hid.Pump();
    hid.Pump();
    EXPECT_EQ(changes, 2);
    const auto left = hid.Enumerate();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].path, path);
    EXPECT_EQ(left[1].path, third);
}

// The report ids 0 and 7 reach the handler as its own argument, apart from the data. The second
// Pump shows that delivered reports are not delivered again.
TEST_F(FakeHid, InputReportsArriveInOrderOnPumpWithTheIdSplitOff) {
    auto device = OpenRecording(path);
    ASSERT_TRUE(device);
    ASSERT_TRUE(hid.InjectInput(path, 0, Bytes(64, 1)));
    ASSERT_TRUE(hid.InjectInput(path, 0, Bytes(64, 2)));
    ASSERT_TRUE(hid.InjectInput(path, 7, Bytes(3, 3)));
    EXPECT_TRUE(received.empty()) << "input arrives only when the main loop pumps";

    hid.Pump();
    const std::vector<Report> expected = {{0, Bytes(64, 1)}, {0, Bytes(64, 2)}, {7, Bytes(3, 3)}};
    EXPECT_EQ(received, expected);
    hid.Pump();
    EXPECT_EQ(received.size(), 3u);
}

// The handler calls Pump again while the first report is being delivered. The expected 1, 2, 3, 4
// requires the nested Pump to continue the same queue without reordering or repeating reports.
TEST_F(FakeHid, HandlerThatPumpsAgainKeepsTheOrder) {
    auto device = hid.Open(path).device;
    ASSERT_TRUE(device);
    std::vector<std::uint8_t> order;
    device->SetInputHandler([&](std::uint8_t, const std::uint8_t* data, std::size_t) {
        order.push_back(data[0]);
        if (order.size() == 1) hid.Pump();
    });
    // One-byte reports, so data[0] tells the handler which report it got.
    for (std::uint8_t i = 1; i <= 4; ++i) hid.InjectInput(path, 0, Bytes(1, i));
    hid.Pump();
    EXPECT_EQ(order, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Both handles push into the same received vector, so two entries mean that each handle got the
// single report.
TEST_F(FakeHid, EveryOpenHandleGetsEveryInputReport) {
    auto first = OpenRecording(path);
    auto second = OpenRecording(path);
    hid.InjectInput(path, 0, Bytes(2, 9));
    hid.Pump();
    EXPECT_EQ(received.size(), 2u);
}

struct PaddingCase {
    std::size_t reportLength;
    std::size_t dataSize;
    HidError error;
};

// Each written report is reportLength bytes long: byte 0 holds the report id and the data follows,
// zero-filled to the end. Data that leaves no room for the id byte is refused, and nothing is
// written. For example, length 65 takes 64 data bytes but refuses 65, and lengths 1 and 0 refuse
// the cases listed.
TEST(FakeHidWrite, OutputReportIsPaddedToTheReportLength) {
    const std::vector<PaddingCase> cases = {
        {65, 64, HidError::None},       {65, 36, HidError::None},
        {65, 0, HidError::None},        {129, 128, HidError::None},
        {2, 1, HidError::None},         {65, 65, HidError::BadLength},
        {1, 1, HidError::BadLength},    {0, 0, HidError::BadLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.reportLength << ", data " << c.dataSize);
        FakeHidController hid;
        const auto path = hid.AddDevice({"", 1, 2, "Board", c.reportLength});
        auto device = hid.Open(path).device;
        ASSERT_TRUE(device);
        const auto data = Bytes(c.dataSize, 0xA5);
        const auto result = device->WriteOutputReport(0, data);
        EXPECT_EQ(result.error, c.error);
        const auto writes = hid.Writes(path);
        if (c.error != HidError::None) {
            EXPECT_EQ(result.written, 0u);
            EXPECT_TRUE(writes.empty());
            continue;
        }
        EXPECT_EQ(result.written, c.reportLength);
        ASSERT_EQ(writes.size(), 1u);
        // For length 65 and 36 data bytes: byte 0 is the id 0, bytes 1 to 36 are 0xA5, and bytes
        // 37 to 64 stay 0.
        std::vector<std::uint8_t> expected(c.reportLength, 0);
        std::fill_n(expected.begin() + 1, c.dataSize, 0xA5);
        EXPECT_EQ(writes[0], expected);
    }
}

// Removal closes the open handle at once, before any Pump. The report injected before removal is
// dropped, while the next Pump still raises the removal as one change.
TEST_F(FakeHid, WriteToARemovedDeviceFailsCleanly) {
    auto device = OpenRecording(path);
    ASSERT_TRUE(device);
    hid.InjectInput(path, 0, Bytes(4, 1));
    ASSERT_TRUE(hid.RemoveDevice(path));

    EXPECT_FALSE(device->IsOpen());
    const auto result = device->WriteOutputReport(0, Bytes(4, 2));
    EXPECT_EQ(result.error, HidError::Gone);
    EXPECT_EQ(result.written, 0u);
    EXPECT_FALSE(hid.InjectInput(path, 0, Bytes(4, 3)));
    hid.Pump();
    EXPECT_TRUE(received.empty()) << "reports of a device that left are not delivered";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(hid.Open(path).error, HidError::NotFound);

    // Plugged in again, it is a new device: the old handle stays gone.
    hid.AddDevice({path, 0x04B4, 0x1008, "Board", 65});
    EXPECT_EQ(device->WriteOutputReport(0, Bytes(4, 2)).error, HidError::Gone);
    EXPECT_EQ(hid.Open(path).error, HidError::None);
}

// Destroying the controller leaves the shared handle closed. Writes then give Gone, and Close can
// still be called on it.
TEST(FakeHidLifetime, HandleOutlivesItsController) {
    std::shared_ptr<HidDevice> device;
    {
        FakeHidController hid;
        device = hid.Open(hid.AddDevice({"", 1, 2, "Board", 65})).device;
        ASSERT_TRUE(device);
    }
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->WriteOutputReport(0, Bytes(1, 1)).error, HidError::Gone);
    device->Close();
}

struct FaultCase {
    FakeHidController::WriteFault fault;
    HidError error;
    std::size_t written;
    // Also whether the handle is still open after the faulty write.
    bool stillListed;
};

TEST_F(FakeHid, InjectedWriteFaults) {
    using Fault = FakeHidController::WriteFault;
    const std::vector<FaultCase> cases = {
        {Fault::Fail, HidError::Failed, 0, true},
        {Fault::Short, HidError::None, 64, true},
        {Fault::Gone, HidError::Gone, 0, false},
    };
    // Each case gets its own controller, so a Gone fault, which removes the device, cannot affect
    // the next case. Short reports success with 64 of the 65 bytes written. The expected change
    // count is the plug, plus the removal for Gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        FakeHidController local;
        int localChanges = 0;
        local.SetDeviceChangeHandler([&] { ++localChanges; });
        const auto at = local.AddDevice({"", 1, 2, "Board", 65});
        local.Pump();
        auto device = local.Open(at).device;
        ASSERT_TRUE(device);
        local.SetWriteFault(at, c.fault);
        const auto result = device->WriteOutputReport(0, Bytes(10, 1));
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.written, c.written);
        EXPECT_EQ(device->IsOpen(), c.stillListed);
        EXPECT_EQ(local.Enumerate().size(), c.stillListed ? 1u : 0u);
        local.Pump();
        EXPECT_EQ(localChanges, c.stillListed ? 1 : 2);
    }
}

TEST_F(FakeHid, SimulatedDeviceAnswersThroughTheObserver) {
    auto device = OpenRecording(path);
    ASSERT_TRUE(device);
    // The observer sees the padded report with the id at index 0, so report[1] is the first data
    // byte. InjectInput called inside WriteOutputReport only queues the answer, which reaches the
    // handler at the next Pump.
    hid.SetOutputObserver([this](const std::string& at, std::span<const std::uint8_t> report) {
        // Echo the first data byte back, behind report id 0.
        const std::uint8_t answer[] = {report[1]};
        hid.InjectInput(at, 0, answer);
    });
    const std::uint8_t command[] = {0x3C};
    ASSERT_EQ(device->WriteOutputReport(0, command).error, HidError::None);
    hid.Pump();
    EXPECT_EQ(received, (std::vector<Report>{{0, {0x3C}}}));
}

// An error set with SetOpenError applies to every open of that path until it is set back to None,
// and a refused open returns no handle.
TEST_F(FakeHid, OpenFailuresAreReportedDistinctly) {
    EXPECT_EQ(hid.Open("fake-hid-absent").error, HidError::NotFound);
    hid.SetOpenError(path, HidError::PermissionDenied);
    const auto refused = hid.Open(path);
    EXPECT_EQ(refused.error, HidError::PermissionDenied);
    EXPECT_FALSE(refused.device);
    hid.SetOpenError(path, HidError::None);
    EXPECT_TRUE(hid.Open(path).device);
}

// Closing the handle inside the handler keeps the second queued report from reaching it, and the
// closed handle then writes Gone.
TEST_F(FakeHid, HandlerMayCloseItsDeviceWhileReportsWait) {
    auto device = hid.Open(path).device;
    ASSERT_TRUE(device);
    int calls = 0;
    device->SetInputHandler([&](std::uint8_t, const std::uint8_t*, std::size_t) {
        ++calls;
        device->Close();
    });
    hid.InjectInput(path, 0, Bytes(1, 1));
    hid.InjectInput(path, 0, Bytes(1, 2));
    hid.Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(device->WriteOutputReport(0, Bytes(1, 1)).error, HidError::Gone);
}

}  // namespace

// The USB-HID link through the application link object, on the fake HID
// backend: OpenUSB, reports sent at once, input read back, and the link
// following its device out and in again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/uCommApplication.h"
#include "link/uCommDevice.h"
#include "link/uHidAssist.h"
#include "platform/hid/FakeHidController.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Vendor and product IDs of the device the link is asked to open; OpenUSB takes them as 32-bit
// values, while the fake descriptor stores them as 16-bit.
constexpr std::int32_t kVendor = 0x04B4;
constexpr std::int32_t kProduct = 0x1008;

// Describes a fake HID device. Its output report length of 65 is what Write returns as sent, so a
// 19-byte frame still counts 65.
platform::HidDeviceInfo Device(std::uint16_t vendor = kVendor, std::uint16_t product = kProduct) {
    platform::HidDeviceInfo info;
    info.vendorId = vendor;
    info.productId = product;
    info.productName = "video processor";
    info.outputReportLength = 65;
    return info;
}

class USBLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating the process-wide link object must return the same pointer that CommApplication
        // now holds. The device list created next shares the same HID system.
        ASSERT_EQ(CreateCommApplication(hid), CommApplication);
        ASSERT_NE(CreateHidDeviceAssist(hid), nullptr);
        // Each handler appends one word to trace, so tests compare the exact sequence of events.
        // An update is marked by whether the device list raised it.
        events = std::make_unique<TCommApplicationEvents>();
        events->OnOpen = [this](TObject*) { trace.push_back("open"); };
        events->OnClose = [this](TObject*) { trace.push_back("close"); };
        events->OnUpdate = [this](TObject* sender) {
            trace.push_back(sender == HidDeviceAssist ? "update from list" : "update");
        };
    }
    void TearDown() override {
        events.reset();
        FreeHidDeviceAssist();
        FreeCommApplication();
    }
    // The application's USB transport, cast to its concrete type to reach VendorID, Device, Active
    // and LastError.
    TUSBDevice& Transport() { return *static_cast<TUSBDevice*>(CommApplication->USBDevice()); }

    // fake is declared before hid, so it exists when hid is built around it. Plug events are
    // staged on fake and reach the lists only when hid->Pump() runs.
    std::shared_ptr<platform::FakeHidController> fake = std::make_shared<platform::FakeHidController>();
    std::shared_ptr<uCommDevice::THidSystem> hid = std::make_shared<uCommDevice::THidSystem>(fake);
    std::unique_ptr<TCommApplicationEvents> events;
    std::vector<std::string> trace;
};

TEST_F(USBLinkTest, OpenUSBSendsReportsAtOnceAndReadsTheInput) {
    const std::string path = fake->AddDevice(Device());
    hid->Pump();
    trace.clear();
    ASSERT_TRUE(CommApplication->OpenUSB(kVendor, kProduct));
    EXPECT_EQ(trace, (std::vector<std::string>{"open"}));
    EXPECT_EQ(CommApplication->GetDevType(), 4);
    EXPECT_TRUE(CommApplication->IsOpen());
    EXPECT_EQ(Transport().VendorID(), kVendor);
    EXPECT_EQ(Transport().Device()->ProductName, "video processor");

    // Sent at once, without a pump or a thread; the count is report bytes.
    const std::string frame = "<T00019a10000000ab>";
    // Write returns 65, the report length, not the 19 frame bytes. The frame sits at offsets 1 to
    // 19 of the single recorded report, after one leading byte.
    EXPECT_EQ(CommApplication->Write(frame.data(), static_cast<std::int32_t>(frame.size())), 65);
    const auto reports = fake->Writes(path);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::string(reports[0].begin() + 1, reports[0].begin() + 20), frame);

    // Input arrives when the program pumps.
    const std::string reply = "<F00019a10000400000000>";
    Bytes report(reply.begin(), reply.end());
    report.resize(64, 0);
    // A 64-byte input report made of the reply plus zero padding, which Read later returns whole
    // as 64 bytes.
    ASSERT_TRUE(fake->InjectInput(path, 0, report));
    std::uint8_t buf[128];
    // Before the pump the injected report has not reached the link, so Read finds nothing.
    EXPECT_EQ(CommApplication->Read(buf, sizeof buf), 0);
    hid->Pump();
    ASSERT_EQ(CommApplication->Read(buf, sizeof buf), 64);
    EXPECT_EQ(std::string(buf, buf + reply.size()), reply);

    // Input already pumped into the link is still discarded by ClearBuffers.
    fake->InjectInput(path, 0, report);
    hid->Pump();
    CommApplication->ClearBuffers();
    EXPECT_EQ(CommApplication->Read(buf, sizeof buf), 0);
}

TEST_F(USBLinkTest, OpenUSBFailsWithAReasonAndFiresNothing) {
    struct Case {
        const char* name;
        platform::HidError openError;
        std::int32_t product;
        const char* reason;  // part of LastError
    };
    // In each case a device is plugged but opening fails: product 0x2000 is absent, or the
    // device's open returns the given error. The reason text must appear in LastError.
    const Case cases[] = {
        {"no such device", platform::HidError::None, 0x2000, "No USB-HID device 04b4:2000 is plugged in."},
        {"no permission", platform::HidError::PermissionDenied, kProduct, "data/udev/70-upgrade-usbhid.rules"},
        {"other failure", platform::HidError::Failed, kProduct, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fake->AddDevice(Device());
        fake->SetOpenError(path, c.openError);
        hid->Pump();
        trace.clear();
        // A failed OpenUSB fires no event, and Write afterwards sends nothing.
        EXPECT_FALSE(CommApplication->OpenUSB(kVendor, c.product));
        EXPECT_TRUE(trace.empty());
        EXPECT_FALSE(CommApplication->IsOpen());
        EXPECT_EQ(CommApplication->Write("x", 1), 0);
        EXPECT_NE(Transport().LastError().find(c.reason), std::string::npos) << Transport().LastError();
        // Removing the device and pumping leaves nothing behind for the next case.
        fake->RemoveDevice(path);
        hid->Pump();
    }
}

TEST_F(USBLinkTest, TheLinkFollowsItsDeviceOutAndInAgain) {
    std::string path = fake->AddDevice(Device());
    hid->Pump();
    ASSERT_TRUE(CommApplication->OpenUSB(kVendor, kProduct));
    // Keeps the transport's device object past its removal, to check how it behaves once
    // unplugged.
    auto held = Transport().Device();

    trace.clear();
    fake->RemoveDevice(path);
    hid->Pump();
    // One pump after removal raises a single update from the device list and no close event.
    EXPECT_EQ(trace, (std::vector<std::string>{"update from list"}));
    EXPECT_FALSE(Transport().Active());
    EXPECT_FALSE(CommApplication->IsOpen());
    EXPECT_EQ(HidDeviceAssist->Count(), 0);
    // The held object reports it is gone, and its writes return 0.
    EXPECT_FALSE(held->Present());
    EXPECT_EQ(held->Write("x", 1), 0);

    // Plugging a matching device back in and pumping reopens the link without another OpenUSB
    // call.
    path = fake->AddDevice(Device());
    hid->Pump();
    EXPECT_TRUE(CommApplication->IsOpen());
    EXPECT_EQ(CommApplication->Write("x", 1), 65);
    EXPECT_EQ(fake->Writes(path).size(), 1u);

    // Closed, the transport still comes back with its device: IsOpen reads
    // it afresh.
    CommApplication->Close();
    // After Close, writes send nothing until the device is unplugged and plugged in again.
    EXPECT_EQ(CommApplication->Write("x", 1), 0);
    fake->RemoveDevice(path);
    hid->Pump();
    path = fake->AddDevice(Device());
    hid->Pump();
    EXPECT_TRUE(CommApplication->IsOpen());
    EXPECT_EQ(CommApplication->Write("x", 1), 65);
}

TEST_F(USBLinkTest, AListenerThatReconnectsOnEveryChangeFindsTheListsCurrent) {
    // The transport's list is made after the program's list here, so the
    // program's list is told first: the transport's list must be current
    // all the same.
    events.reset();
    FreeCommApplication();
    CreateCommApplication(hid);
    events = std::make_unique<TCommApplicationEvents>();
    std::vector<bool> opened;
    // Every update from the device list closes the link and retries OpenUSB, recording the result.
    events->OnUpdate = [&](TObject* sender) {
        if (sender != HidDeviceAssist) return;
        CommApplication->Close();
        opened.push_back(CommApplication->OpenUSB(kVendor, kProduct));
    };
    const std::string path = fake->AddDevice(Device());
    hid->Pump();
    fake->RemoveDevice(path);
    hid->Pump();
    // This device differs in product, so the program's list is unchanged and no entry is added.
    // Expected: open on plug, fail on unplug, open on replug.
    fake->AddDevice(Device(kVendor, 0x2000));  // another kind of device: no news
    hid->Pump();
    fake->AddDevice(Device());
    hid->Pump();
    EXPECT_EQ(opened, (std::vector<bool>{true, false, true}));
}

TEST_F(USBLinkTest, InitialChangeFindsADeviceAlreadyPluggedIn) {
    fake->AddDevice(Device());
    fake->AddDevice(Device(0x046D, 0xC077));
    // Devices added before any pump are reported by one update. The list counts only the one
    // matching device of the two.
    HidDeviceAssist->RaiseInitialChange();
    EXPECT_EQ(trace, (std::vector<std::string>{"update from list"}));
    EXPECT_EQ(HidDeviceAssist->Count(), 1);
    // The transport's own list has every HID device.
    EXPECT_EQ(Transport().Assist().Count(), 2);
    // Succeeds without a pump, because the initial change already made the device known.
    EXPECT_TRUE(CommApplication->OpenUSB(kVendor, kProduct));
}

}  // namespace

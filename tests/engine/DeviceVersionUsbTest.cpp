// Device identification, version lines and the serial-number write over the
// USB-HID link, against the simulated device's identity personality on the
// fake HID backend and the virtual clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tests/support/simfixtures/FakeUsbRig.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

using simdevice::IdentityPersonality;
using Lines = std::vector<std::string>;

// Each test gets a fresh CommApplication and HidDeviceAssist on the fake HID backend, a new
// TDeviceVersion, and an identity personality with model 3101 that answers seven version steps.
// UsbConnected starts false, so each test decides when the link counts as connected.
class DeviceVersionUsbTest : public ::testing::Test, public simdevice::FakeUsbRig {
protected:
    void SetUp() override {
        CreateCommApplication(hid);
        CreateHidDeviceAssist(hid);
        HidDeviceAssist->RaiseInitialChange();
        UsbConnected = false;
        version = std::make_unique<TDeviceVersion>();
        personality.SetModelCode(3101);
        // Each Step is a command and subcommand pair, and Values are the four bytes the device
        // answers with. For example, step 0x6A,0x15 answering 2,10 becomes "Control Board HW:2.10"
        // in the lines read below.
        const std::pair<IdentityPersonality::Step, IdentityPersonality::Values> replies[] = {
            {{0x6A, 0x13}, {0x13, 1, 2, 0}},  {{0x6A, 0x15}, {0x15, 2, 10, 0}}, {{0x6A, 0x03}, {0x03, 3, 0, 0}},
            {{0x6A, 0x01}, {0x01, 4, 1, 0}},  {{0x6A, 0x05}, {0x05, 5, 99, 0}}, {{0x6A, 0x07}, {0x07, 6, 7, 0}},
            {{0x6A, 0x11}, {0x11, 0xC3, 0x0A, 0}},
        };
        for (const auto& [step, values] : replies) personality.SetVersion(step, values);
    }
    void TearDown() override {
        // The version object is released first, while the link objects it works through still
        // exist.
        version.reset();
        UsbConnected = false;
        FreeHidDeviceAssist();
        FreeCommApplication();
    }

    IdentityPersonality personality{*device};
    // The engine's waits run this pump, so the fake backend can deliver replies while a request is
    // pending.
    msgpump::ScopedMessagePump pump{[this] { hid->Pump(); }};
    std::unique_ptr<TDeviceVersion> version;
};

// With the USB link open and marked connected, CheckDevice reports ProtocolDKR without sending the
// device any request, and it leaves Quiet as it found it.
TEST_F(DeviceVersionUsbTest, ConnectedDeviceIsIdentifiedWithoutAnExchangeAndListsItsLines) {
    ASSERT_TRUE(CommApplication->OpenUSB(0x04B4, 0x1008));
    UsbConnected = true;
    version->Quiet = false;
    EXPECT_EQ(version->CheckDevice(), ProtocolDKR);
    EXPECT_TRUE(device->Requests().empty());
    EXPECT_FALSE(version->Quiet);

    // ReadVersions sends one model request (0x68,0x01) and then the seven steps in table order.
    // The last step answers 0xC3,0x0A, which is listed as "SN:C30A".
    version->ReadVersions(ProtocolDKR);
    EXPECT_EQ(version->Lines,
              (Lines{"Device: Quentar QU-3101 Desktop Processor", "Main Board HW:1.02", "Control Board HW:2.10",
                     "Control Board SW:3.00", "FPGA1 version:4.01", "FPGA2 version:5.99", "Core version:6.07",
                     "SN:C30A"}));
    EXPECT_FALSE(version->Quiet);
    std::vector<std::pair<int, int>> sent;
    for (const auto& r : device->Requests()) sent.emplace_back(r.Command(), r.SubCommand());
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{
                        {0x68, 0x01}, {0x6A, 0x13}, {0x6A, 0x15}, {0x6A, 0x03}, {0x6A, 0x01}, {0x6A, 0x05},
                        {0x6A, 0x07}, {0x6A, 0x11}}));
}

// A step that gets no answer, or is refused, is listed as " no reply" while the other lines stay.
// A model of another link lists only the device line, and an unplugged device lists nothing.
TEST_F(DeviceVersionUsbTest, VersionLinesOverTheUsbLink) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Lines lines;
    };
    const Case cases[] = {
        {"a step unanswered", [&] { personality.SilenceStep({0x6A, 0x05}); },
         {"Device: Quentar QU-3101 Desktop Processor", "Main Board HW:1.02", "Control Board HW:2.10",
          "Control Board SW:3.00", "FPGA1 version:4.01", "FPGA2 version: no reply", "Core version:6.07",
          "SN:C30A"}},
        // A step the device refuses (FF FF FF) has no values to show either.
        {"a step refused", [&] { personality.SetVersion({0x6A, 0x07}, {0x07, 0xFF, 0xFF, 0xFF}); },
         {"Device: Quentar QU-3101 Desktop Processor", "Main Board HW:1.02", "Control Board HW:2.10",
          "Control Board SW:3.00", "FPGA1 version:4.01", "FPGA2 version:5.99", "Core version: no reply",
          "SN:C30A"}},
        {"model of another link", [&] { personality.SetModelCode(1201); },
         {"Device: Quentar QA-1201 Main Card"}},
        {"device not plugged in", [&] { adapter.Unplug(); }, {}},
    };
    // Each case first restores the plug state, the model code and the two steps other cases
    // change, then pumps so that a replug reaches the assist. Without this reset one case's
    // arrangement would leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!adapter.Plugged()) adapter.Plug();
        hid->Pump();
        personality.SetModelCode(3101);
        personality.SetVersion({0x6A, 0x05}, {0x05, 5, 99, 0});
        personality.SetVersion({0x6A, 0x07}, {0x07, 6, 7, 0});
        c.arrange();
        hid->Pump();
        version->ReadVersions(ProtocolDKR);
        EXPECT_EQ(version->Lines, c.lines);
        EXPECT_FALSE(version->Quiet);
    }
}

// WriteSN returns 0 when the device takes the number, and -1 when it refuses it or is unplugged.
// In the accepted case the text "bee" arrives as the byte pair 0x0B, 0xEE.
TEST_F(DeviceVersionUsbTest, SerialNumberWriteOverTheUsbLink) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t result;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> accepted;
    };
    const Case cases[] = {
        {"accepted", [] {}, 0, {{0x0B, 0xEE}}},
        {"refused", [&] { personality.RefuseSerialNumber(true); }, -1, {}},
        {"device not plugged in", [&] { adapter.Unplug(); }, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!adapter.Plugged()) adapter.Plug();
        hid->Pump();
        personality.RefuseSerialNumber(false);
        // Only the serial numbers this case adds are compared, so numbers stored by earlier cases
        // don't count.
        const std::size_t before = personality.SerialNumbers().size();
        c.arrange();
        hid->Pump();
        EXPECT_EQ(version->WriteSN("bee", ProtocolDKR), c.result);
        EXPECT_FALSE(version->Quiet);
        const auto all = personality.SerialNumbers();
        EXPECT_EQ(std::vector(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.accepted);
    }
}

}  // namespace

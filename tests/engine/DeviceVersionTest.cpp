// Device identification, version lines and the serial-number write over
// colon lines and angle frames, against the simulated device's identity
// personality, in memory on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/DeviceModels.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tests/engine/TempFiles.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/LineDevice.h"
#include "tools/simdevice/MemoryAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

namespace fs = std::filesystem;
using simdevice::Fault;
using simdevice::IdentityPersonality;
using simdevice::Request;
using Step = IdentityPersonality::Step;
using Values = IdentityPersonality::Values;
using Lines = std::vector<std::string>;

// Which framings the simulated device reads: Attach adds the colon framing for Colon or Both and
// the angle framing for Angle or Both, while Nothing adds none, so every request goes unanswered
// and waits out its time-out.
enum class Speaks { Colon, Angle, Both, Nothing };

// Link kinds passed to the adapter's Open as devType; the time-out test shows Serial and
// UdpFromAny giving a 1000 ms transaction time-out and UdpToPeer giving 3500 ms.
constexpr std::int32_t Serial = 1, UdpToPeer = 2, UdpFromAny = 3;

// Written as Config.ini in SetUp; the InputType and OutputType sections map board names to slot
// codes, so in the board test input codes 3 and 7 name HDMI Input and SDI Input, output codes 9
// and 3 name Panel Sender and HDMI Output, and 99 names nothing.
const char* const ConfigText =
    "[Settings]\n"
    "DevType=1\n"
    "[InputType]\n"
    "None=0\n"
    "HDMI Input=3\n"
    "DVI Input=4\n"
    "SDI Input=7\n"
    "[OutputType]\n"
    "None=0\n"
    "HDMI Output=3\n"
    "Panel Sender=9\n";

// Each test gets a fresh temporary folder holding Config.ini, a virtual clock that the waits
// advance instead of real time, and the application object registered globally as CommApplication.
class DeviceVersionTest : public ::testing::Test {
protected:
    // The settings file must exist before any TDeviceVersion is built, since the board tables are
    // read when the object is created; UsbConnected starts false so CheckDevice runs the exchange
    // instead of answering ProtocolDKR at once.
    void SetUp() override {
        std::ofstream(folder / "Config.ini") << ConfigText;
        CommApplication = &app;
        app.AppDir = folder.string() + "/";
        UsbConnected = false;
    }
    // Resets run from the identification object down to the device, because the adapter and the
    // personality both hold the device by reference; clearing CommApplication and UsbConnected
    // keeps these globals from reaching the next test.
    void TearDown() override {
        version.reset();
        adapter.reset();
        personality.reset();
        device.reset();
        CommApplication = nullptr;
        UsbConnected = false;
    }

    // A device that reads the given framings, with the identity personality,
    // on a link of kind devType; then the identification object.
    void Attach(Speaks speaks, std::int32_t devType = Serial) {
        version.reset();
        adapter.reset();
        personality.reset();
        device = std::make_unique<simdevice::SimulatedDevice>();
        if (speaks == Speaks::Colon || speaks == Speaks::Both)
            device->AddFraming(std::make_unique<simdevice::ColonFraming>());
        if (speaks == Speaks::Angle || speaks == Speaks::Both)
            device->AddFraming(std::make_unique<simdevice::AngleFraming>());
        personality = std::make_unique<IdentityPersonality>(*device);
        adapter = std::make_unique<simdevice::MemoryAdapter>(*device, app, clock);
        // An ASSERT failure here returns only from Attach, leaving version reset to null for the
        // caller.
        ASSERT_TRUE(adapter->Open(devType));
        version = std::make_unique<TDeviceVersion>();
        // Records the virtual time after attaching, so ElapsedMs counts only the exchange under
        // test; a test that measures a second exchange sets startMs again itself.
        startMs = clock.NowUs() / 1000;
    }
    // Whole milliseconds of virtual time since startMs; the division by 1000 truncates the
    // microseconds.
    std::uint64_t ElapsedMs() { return clock.NowUs() / 1000 - startMs; }
    // The frames the device took, as "framing command/sub".
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const Request& r : device->Requests()) {
            char text[32];
            // Command and subcommand print as two lowercase hex digits, so command 0x6A with sub
            // 0x09 read through the angle framing gives "angle 6a/09".
            std::snprintf(text, sizeof text, "%s %02x/%02x", r.framing.c_str(), r.Command(), r.SubCommand());
            sent.emplace_back(text);
        }
        return sent;
    }

    // Declared first so the folder outlives everything else; folder binds to its path, which
    // relies on members being initialised in declaration order.
    file_test::TempDir temp;
    const fs::path& folder = temp.path();
    platform::VirtualClock clock;
    // Built from clock and declared after it, so it is destroyed before the clock it refers to.
    platform::ScopedClock scopedClock{clock};
    TCommApplication app;
    std::unique_ptr<simdevice::SimulatedDevice> device;
    std::unique_ptr<IdentityPersonality> personality;
    std::unique_ptr<simdevice::MemoryAdapter> adapter;
    std::unique_ptr<TDeviceVersion> version;
    std::uint64_t startMs = 0;
};

// Checks the model table against DeviceModels: 60 entries, 14 two-digit codes that all use the
// colon plan and 46 four-digit codes that never do; unknown codes such as 0 and 9999 look up as an
// empty name.
TEST_F(DeviceVersionTest, ModelTableHoldsSixtyModelsTwoDigitCodesForColonDevices) {
    Attach(Speaks::Nothing);
    EXPECT_EQ(version->ModelTable.Count(), 60);
    int twoDigit = 0, fourDigit = 0;
    for (const TDeviceModel& m : DeviceModels()) {
        SCOPED_TRACE(m.Code);
        EXPECT_EQ(version->LookupModel(m.Code), m.Name);
        if (m.Code >= 10 && m.Code <= 99) {
            ++twoDigit;
            EXPECT_EQ(m.Plan, TVersionPlan::PlanColon);
        } else {
            ++fourDigit;
            EXPECT_TRUE(m.Code >= 1000 && m.Code <= 9999);
            EXPECT_NE(m.Plan, TVersionPlan::PlanColon);
        }
    }
    EXPECT_EQ(twoDigit, 14);
    EXPECT_EQ(fourDigit, 46);
    EXPECT_EQ(version->LookupModel(0), "");
    EXPECT_EQ(version->LookupModel(9999), "");
    EXPECT_EQ(version->ModelTable.Keys().front(), "Item11");
}

// CheckDevice sends the angle identify (68/01) first and falls back to the colon identify; a
// device that answers neither is reported as ProtocolAngle after two time-outs, each followed by
// the drain wait.
TEST_F(DeviceVersionTest, IdentificationFindsTheProtocolAndAlwaysEndsQuiet) {
    // Each time-out is followed by the quiet wait that drains the line.
    constexpr std::uint64_t D = TCommand::DrainQuietMs;
    struct Case {
        const char* name;
        Speaks speaks;
        std::function<void(IdentityPersonality&)> arrange;
        TDeviceProtocol protocol;
        std::vector<std::string> sent;
        std::uint64_t minMs, maxMs;  // virtual time taken
    };
    // Sent lists only frames the device could read, so a colon-only device shows just the colon
    // identify even though the angle one was sent and timed out.
    const Case cases[] = {
        {"angle model", Speaks::Angle, [](auto& p) { p.SetModelCode(1201); }, ProtocolAngle, {"angle 68/01"}, 0, 50},
        // The angle identify goes unanswered on a colon device and waits out its time-out.
        {"colon model", Speaks::Colon, [](auto& p) { p.SetModelCode(21); }, ProtocolColon, {"colon 68/01"},
         1000 + D, 1100 + D},
        // 0x0B 0x00 holds a letter as an angle code (0), but is 11 as a colon code.
        {"hexadecimal letter falls through to colon", Speaks::Both, [](auto& p) { p.SetModelBytes(0x0B, 0x00); },
         ProtocolColon, {"angle 68/01", "colon 68/01"}, 0, 50},
        // 0x00 0x12 reads 12 over angle frames, which names a colon model.
        {"angle code of a colon model", Speaks::Angle, [](auto& p) { p.SetModelBytes(0x00, 0x12); }, ProtocolAngle,
         {"angle 68/01"}, 0, 50},
        {"unknown model code", Speaks::Both, [](auto& p) { p.SetModelCode(9876); }, ProtocolAngle,
         {"angle 68/01", "colon 68/01"}, 0, 50},
        {"silent device", Speaks::Nothing, [](auto&) {}, ProtocolAngle, {}, 2000 + 2 * D, 2100 + 2 * D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach(c.speaks);
        c.arrange(*personality);
        std::vector<bool> quietWhileWaiting;
        msgpump::ScopedMessagePump pump([&] { quietWhileWaiting.push_back(version->Quiet); });
        // Starting from false shows that CheckDevice itself raises Quiet rather than finding it
        // already set.
        version->Quiet = false;
        EXPECT_EQ(version->CheckDevice(), c.protocol);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_FALSE(version->Quiet);
        ASSERT_FALSE(quietWhileWaiting.empty());
        // No recorded value may be false, so every wait ran with Quiet set.
        EXPECT_EQ(std::count(quietWhileWaiting.begin(), quietWhileWaiting.end(), false), 0);
        EXPECT_GE(ElapsedMs(), c.minMs);
        EXPECT_LE(ElapsedMs(), c.maxMs);
    }
}

// With UsbConnected set, CheckDevice answers ProtocolDKR without sending a frame, spending any
// virtual time or leaving Quiet set, even though the device here would answer both framings.
TEST_F(DeviceVersionTest, UsbConnectedAnswersUsbWithoutAnyExchange) {
    Attach(Speaks::Both);
    personality->SetModelCode(1201);
    UsbConnected = true;
    EXPECT_EQ(version->CheckDevice(), ProtocolDKR);
    EXPECT_TRUE(device->Requests().empty());
    EXPECT_FALSE(version->Quiet);
    EXPECT_EQ(ElapsedMs(), 0u);
}

TEST_F(DeviceVersionTest, TransactionTimeOutFollowsTheLinkKind) {
    // Each identify of a silent device waits out one time-out; so does a
    // serial-number write; the board-code reads wait 3000 ms on any link.
    // Each time-out is followed by the quiet wait that drains the line.
    constexpr std::uint64_t D = TCommand::DrainQuietMs;
    const struct {
        std::int32_t devType;
        std::uint64_t timeout;
    } cases[] = {{Serial, 1000}, {UdpToPeer, 3500}, {UdpFromAny, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devType);
        Attach(Speaks::Nothing, c.devType);
        EXPECT_EQ(version->CheckDevice(), ProtocolAngle);
        // The time-out chosen for the link is kept in Timeout.
        EXPECT_EQ(version->Timeout, static_cast<std::int32_t>(c.timeout));
        // Two identifies each wait out one time-out plus the drain wait, so for Serial the run
        // lasts at least 2 × (1000 + D); the upper bound allows a little virtual time beyond that.
        EXPECT_GE(ElapsedMs(), 2 * (c.timeout + D));
        EXPECT_LT(ElapsedMs(), 2 * (c.timeout + D) + 60);

        // Restarts the measurement so the serial-number write is timed on its own.
        startMs = clock.NowUs() / 1000;
        // The write to a silent device fails with -1 after one time-out and drain.
        EXPECT_EQ(version->WriteSN("12", ProtocolColon), -1);
        EXPECT_GE(ElapsedMs(), c.timeout + D);
        EXPECT_LT(ElapsedMs(), c.timeout + D + 30);
    }

    // Model 2001 reads board codes; the link is UdpToPeer, so a 3500 ms time-out would show if the
    // board reads used it instead of their fixed 3000 ms.
    Attach(Speaks::Angle, UdpToPeer);
    personality->SetModelCode(2001);
    personality->SilenceBoardCodes(IdentityPersonality::InputBoards);
    personality->SilenceBoardCodes(IdentityPersonality::OutputBoards);
    version->ReadVersions(ProtocolAngle);
    // Both board reads time out; the other steps are answered at once.
    EXPECT_GE(ElapsedMs(), 6000u + 2 * D);
    EXPECT_LT(ElapsedMs(), 6100u + 2 * D);
}

// One model's version plan: the framing spoken, the model code the device reports, the four values
// the personality answers for each step, and the exact lines expected.
struct PlanCase {
    const char* name;
    Speaks speaks;
    std::int32_t code;
    std::vector<std::pair<Step, Values>> replies;
    Lines lines;
};

// Step fields in order command, subcommand, param1, address; param1 selects a slot or value and
// the address defaults to 0.
Step S(std::uint8_t command, std::uint8_t sub, std::uint8_t param1 = 0, std::uint8_t address = 0) {
    return {command, sub, param1, address};
}

// Steps with no reply set answer zeros rather than staying silent, which is why "colon without a
// top board" shows 0.0 lines; its D1 answer of 0 also leaves out the top-board lines although A0
// has a reply. Colon lines pad P1 to two characters, so 3 and 7 give "3. 7". Angle lines pad the
// minor part with zeros, so 2 and 5 give "2.05". A board byte is split by nibbles, so 0x5A gives
// "5.10".
const PlanCase PlanCases[] = {
    // Colon lines show P2 first: P2 = 1 and P1 = 5 give 1.5.
    {"colon",
     Speaks::Colon,
     11,
     {{S(0x6A, 0xAA), {0xAA, 5, 1, 0}},
      {S(0x6A, 0xBB), {0xBB, 3, 2, 0}},
      {S(0x6A, 0xCC), {0xCC, 0, 4, 0}},
      {S(0x68, 0xEE), {0xEE, 7, 3, 0}},
      {S(0x6A, 0xDD), {6, 1, 2, 3}}},
     {"Device: Quentar QS-11 Scaler", "Software version:1.5", "Core version:2.3", "Firmware  version:4.0",
      "100M  version:3. 7", "SN:6291"}},
    {"colon with both FPGAs",
     Speaks::Colon,
     21,
     {{S(0x6A, 0xAA), {0xAA, 1, 2, 0}},
      {S(0x6A, 0xBB), {0xBB, 3, 4, 0}},
      {S(0x6A, 0xCC), {0xCC, 5, 6, 0}},
      {S(0x68, 0xE1), {0xE1, 1, 2, 0}},
      {S(0x68, 0xE2), {0xE2, 3, 4, 0}},
      {S(0x68, 0xEE), {0xEE, 12, 3, 0}},
      {S(0x6A, 0xDD), {0x11, 0xAB, 0x0C, 0}}},
     {"Device: Quentar QS-21 Twin Engine", "Software version:2.1", "Core version:4.3", "Firmware  version:6.5",
      "FPGA version:2.1", "BackFPGA version:4.3", "100M  version:3.12", "SN:2BMab0c"}},
    {"colon with a top board",
     Speaks::Colon,
     22,
     {{S(0x6A, 0xAA), {0xAA, 1, 2, 0}},
      {S(0x6A, 0xBB), {0xBB, 3, 4, 0}},
      {S(0x6A, 0xCC), {0xCC, 5, 6, 0}},
      {S(0x68, 0xD1), {0xD1, 1, 0, 0}},
      {S(0x6A, 0xA0), {0xA0, 2, 1, 0}},
      {S(0x6A, 0xB0), {0xB0, 4, 3, 0}},
      {S(0x68, 0xEE), {0xEE, 5, 1, 0}},
      {S(0x6A, 0xDD), {7, 0x34, 0x12, 0}}},
     {"Device: Quentar QS-22 Stack Processor", "Software version:2.1", "Core version:4.3", "Firmware  version:6.5",
      "TopSoftWare version:1.2", "TopFPGA version:3.4", "100M  version:1. 5", "SN:74660"}},
    {"colon without a top board",
     Speaks::Colon,
     22,
     {{S(0x68, 0xD1), {0xD1, 0, 0, 0}}, {S(0x6A, 0xA0), {0xA0, 2, 1, 0}}, {S(0x6A, 0xDD), {5, 1, 1, 0}}},
     {"Device: Quentar QS-22 Stack Processor", "Software version:0.0", "Core version:0.0", "Firmware  version:0.0",
      "100M  version:0. 0", "SN:5257"}},
    // A colon code outside the table still lists the plain steps; a serial
    // of raw characters shows bytes that are not printable as escapes.
    {"colon code outside the table",
     Speaks::Colon,
     99,
     {{S(0x6A, 0xDD), {'Q', 'Z', 0x00, '7'}}},
     {"Device: ", "Software version:0.0", "Core version:0.0", "Firmware  version:0.0", "100M  version:0. 0",
      "SN:QZ\\x007"}},
    {"ExV with its board",
     Speaks::Angle,
     1101,
     {{S(0x6A, 0x07), {0x07, 2, 5, 0}},
      {S(0x6A, 0x09), {0x09, 0, 1, 3}},
      {S(0x6A, 0x0F, 0), {0x0F, 0, 2, 4}},
      {S(0x6A, 0x0F, 1), {0x0F, 0, 3, 0}},
      {S(0x6A, 0x03), {0x03, 1, 10, 0}},
      {S(0x6A, 0x11), {0x11, 0x1A, 0x2B, 0}}},
     {"Device: Quentar QA-1101 Wall Controller", "Core version:2.05", "ExVSoftWare version:1.3",
      "ExVInput1 version:2.4", "ExVInput2 version:3.0", "100M version:1.10", "SN:1A2B"}},
    {"ExV without its board",
     Speaks::Angle,
     1102,
     {{S(0x6A, 0x07), {0x07, 3, 0, 0}}, {S(0x6A, 0x0F, 0), {0x0F, 0, 2, 4}}, {S(0x6A, 0x11), {0x11, 0, 0xFF, 0}}},
     {"Device: Quentar QA-1102 Wall Controller", "Core version:3.00", "100M version:0.00", "SN:00FF"}},
    {"main card with a top board",
     Speaks::Angle,
     1201,
     {{S(0x6A, 0x01), {0x01, 3, 4, 0}},
      {S(0x6A, 0x03), {0x03, 1, 2, 0}},
      {S(0x90, 0x53), {0x53, 0x5A, 0, 0}},
      {S(0x6A, 0x11), {0x11, 0x0C, 0xD0, 0}}},
     {"Device: Quentar QA-1201 Main Card", "SoftWareVersion version:3.4", "MainCard version1.2",
      "TopSoftWare version1.2", "TopFPGA version5.10", "SN:J0CD0", "100M version:1.2"}},
    {"main card AC",
     Speaks::Angle,
     1204,
     {{S(0x6A, 0x01), {0x01, 3, 4, 0}}, {S(0x6A, 0x03), {0x03, 1, 2, 0}}, {S(0x6A, 0x11), {0x11, 1, 2, 0}}},
     {"Device: Quentar QA-1204 Main Card", "SoftWareVersion version:3.4", "MainCard version1.2", "SN:AC0102",
      "100M version:1.2"}},
    {"main card AB with a top board",
     Speaks::Angle,
     1206,
     {{S(0x90, 0x53), {0x53, 0x21, 0, 0}}, {S(0x6A, 0x11), {0x11, 0xEF, 0x01, 0}}},
     {"Device: Quentar QA-1206 Main Card", "SoftWareVersion version:0.0", "MainCard version0.0",
      "TopSoftWare version0.0", "TopFPGA version2.1", "SN:ABEF01", "100M version:0.0"}},
    // The software version of these plans is read from address 1.
    {"media box",
     Speaks::Angle,
     1301,
     {{S(0x6A, 0x01, 0, 1), {0x01, 2, 3, 0}}, {S(0x6A, 0x03), {0x03, 1, 1, 0}}, {S(0x6A, 0x11), {0x11, 0x4F, 1, 0}}},
     {"Device: Quentar QA-1301 Media Box", "SoftWare version2.3", "FPGA version:4.15", "100M version1.1",
      "SN:MB4F01"}},
    {"100M",
     Speaks::Angle,
     1401,
     {{S(0x6A, 0x03), {0x03, 2, 11, 0}}, {S(0x6A, 0x11), {0x11, 0x9A, 0xBC, 0}}},
     {"Device: Quentar QA-1401 Network Scaler", "100M version:2.11", "SN:9ABC"}},
    {"hexadecimal FPGA",
     Speaks::Angle,
     1501,
     {{S(0x6A, 0x01, 0, 1), {0x01, 4, 1, 0}},
      {S(0x90, 0x53), {0x53, 0x3C, 0, 0}},
      {S(0x6A, 0x03), {0x03, 1, 5, 0}},
      {S(0x6A, 0x11), {0x11, 0x10, 0x20, 0}}},
     {"Device: Quentar QA-1501 Signal Processor", "SoftWareVersion version:4.1", "FPGA version:030C",
      "100M version:1.05", "SN:1020"}},
    {"control module",
     Speaks::Angle,
     1601,
     {{S(0x6A, 0x01, 0, 1), {0x01, 1, 9, 0}},
      {S(0x90, 0x53), {0x53, 0x3C, 0, 0}},
      {S(0x6A, 0x03), {0x03, 2, 0, 0}},
      {S(0x6A, 0x11), {0x11, 0x00, 0x07, 0}}},
     {"Device: Quentar QA-1601 Control Module", "SoftWare version:1.9", "FPGA version:3.12", "100M version:2.0",
      "SN:CM0007"}},
    {"back processor",
     Speaks::Angle,
     1701,
     {{S(0x6A, 0xAD), {0xAD, 2, 3, 0}},
      {S(0x6A, 0xAB), {0xAB, 1, 0, 0}},
      {S(0x6A, 0x03), {0x03, 1, 7, 0}},
      {S(0x6A, 0x11), {0x11, 0xAA, 0x55, 0}}},
     {"Device: Quentar QA-1701 Back Processor", "BACK PRO version:2.3", "Core version:1.0", "100M version:1.07",
      "SN:AA55"}},
    {"main processor",
     Speaks::Angle,
     1801,
     {{S(0x6A, 0xAD), {0xAD, 4, 12, 0}}, {S(0x6A, 0xAB), {0xAB, 1, 1, 0}}, {S(0x6A, 0x11), {0x11, 1, 2, 0}}},
     {"Device: Quentar QA-1801 Main Processor", "Main version:4.12", "Core version:1.1", "100M version:0.00",
      "SN:0102"}},
    // Param1 selects the value; P2 and P3 carry it, the serial is in P1, P2.
    {"FPGA pair",
     Speaks::Angle,
     1901,
     {{S(0x68, 0x03, 3), {0x03, 9, 1, 2}},
      {S(0x68, 0x03, 5), {0x03, 9, 3, 4}},
      {S(0x68, 0x03, 1), {0x03, 9, 5, 6}},
      {S(0x68, 0x03, 0x11), {0x03, 0xAB, 0xCD, 0}}},
     {"Device: Quentar QA-1901 Dual FPGA Scaler", "FFPGA version:1.2", "BFPGA version:3.4", "100M version:5.6",
      "SN:ABCD"}},
    {"model without a plan", Speaks::Angle, 2101, {}, {"Device: Quentar QA-2101 Converter Box"}},
    {"angle code outside the table", Speaks::Angle, 9876, {}, {"Device: "}},
    // The USB-HID model's plan is read only over the USB-HID link.
    {"USB-HID model over angle frames", Speaks::Angle, 3101, {}, {"Device: Quentar QU-3101 Desktop Processor"}},
};

// Lines is seeded with "left over" to show that ReadVersions replaces the list rather than
// appending to it; the protocol follows the framing the device speaks.
TEST_F(DeviceVersionTest, VersionLinesOfEachPlan) {
    for (const PlanCase& c : PlanCases) {
        SCOPED_TRACE(c.name);
        Attach(c.speaks);
        personality->SetModelCode(c.code);
        for (const auto& [step, values] : c.replies) personality->SetVersion(step, values);
        version->Lines = {"left over"};
        version->ReadVersions(c.speaks == Speaks::Colon ? ProtocolColon : ProtocolAngle);
        EXPECT_EQ(version->Lines, c.lines);
        EXPECT_FALSE(version->Quiet);
    }
}

// upgrade-simdevice answers as a device of the line on either framing:
// versions that are not 0.0 and its serial number as text, wherever the
// window reads them; what its personalities are told still changes what it
// answers.
TEST_F(DeviceVersionTest, TheSimulatedDeviceOfTheLineTellsItsVersionsAndSerialNumberOnBothFramings) {
    // Each case runs the ready-made device of the line on one framing and expects version lines
    // that are not 0.0, then silences the step behind its 100M line to show the personality still
    // steers the answers.
    const struct {
        const char* what;
        bool angle;
        TDeviceProtocol protocol;
        Lines lines;
        Step network;  // the step of its "100M" line, silenced at the end
        std::string silenced;
    } cases[] = {
        {"colon lines", false, ProtocolColon,
         {"Device: Quentar QS-11 Scaler", "Software version:2.3", "Core version:1.8", "Firmware  version:3.1",
          "100M  version:1.12", "SN:2417"},
         S(0x68, 0xEE), "100M  version: no reply"},
        {"angle frames", true, ProtocolAngle,
         {"Device: Quentar QA-1801 Main Processor", "Main version:2.3", "Core version:1.8", "100M version:1.12",
          "SN:2417"},
         S(0x6A, 0x03), "100M version: no reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The line device is chosen with the angle flag; the fixture's own device and personality
        // are not used in this test.
        simdevice::LineDevice line(c.angle);
        // The adapter is rebuilt on the line device, which only lives for this iteration.
        adapter = std::make_unique<simdevice::MemoryAdapter>(line.Device(), app, clock);
        ASSERT_TRUE(adapter->Open(Serial));
        version = std::make_unique<TDeviceVersion>();
        // Identification finds the protocol from the device's framing, and the same protocol
        // drives the version reads.
        const TDeviceProtocol protocol = version->CheckDevice();
        EXPECT_EQ(protocol, c.protocol);
        version->ReadVersions(protocol);
        EXPECT_EQ(version->Lines, c.lines);

        // Only the silenced step changes, and its line now says " no reply" instead of a value.
        line.Identity().SilenceStep(c.network);
        version->ReadVersions(protocol);
        Lines told = c.lines;
        // Both spellings, "100M  version" on colon lines and "100M version" on angle frames, start
        // with "100M", so one predicate finds the line to replace.
        std::replace_if(told.begin(), told.end(), [](const std::string& l) { return l.starts_with("100M"); },
                        c.silenced);
        EXPECT_EQ(version->Lines, told);
        // Released here before line goes out of scope at the end of the iteration, since the
        // adapter refers to line's device.
        version.reset();
        adapter.reset();
    }
}

// Model 2001 reads each side's four slot codes and then asks every slot for its version, but lists
// only slots whose code names a board in Config.ini, numbering them from 1.
TEST_F(DeviceVersionTest, BoardPlanNamesTheFittedBoardsFromTheSettingsFile) {
    Attach(Speaks::Angle);
    personality->SetModelCode(2001);
    // Slot codes: a known board, "None" (the section's first entry), another
    // known board, a code the section does not hold.
    personality->SetBoardCodes(IdentityPersonality::InputBoards, {3, 0, 7, 99});
    // Output slots 0 and 1 hold Panel Sender (9) and HDMI Output (3); slots 2 and 3 hold None.
    personality->SetBoardCodes(IdentityPersonality::OutputBoards, {9, 3, 0, 0});
    // Param1 is the slot index: input slots 0 and 2 are fitted, so their answers appear as Input
    // Board 1 and Input Board 3.
    personality->SetVersion(S(0x6A, 0x09, 0), {0x09, 0, 1, 2});
    personality->SetVersion(S(0x6A, 0x09, 2), {0x09, 0, 3, 4});
    personality->SetVersion(S(0x6A, 0x0B, 0), {0x0B, 0, 5, 6});
    personality->SetVersion(S(0x6A, 0x0B, 1), {0x0B, 0, 7, 8});
    // Answers 2 and 5 give "SoftWare version:2.05", and 0x11 supplies the serial number.
    personality->SetVersion(S(0x6A, 0x03), {0x03, 2, 5, 0});
    personality->SetVersion(S(0x6A, 0x11), {0x11, 0x1A, 0x2B, 0});
    version->ReadVersions(ProtocolAngle);
    EXPECT_EQ(version->Lines, (Lines{"Device: Quentar QA-2001 Modular Matrix 8", "Input Board 1:",
                                     "     HDMI Input version:1.2", "Input Board 3:", "     SDI Input version:3.4",
                                     "Output Board 1:", "     Panel Sender version:5.6", "Output Board 2:",
                                     "     HDMI Output version:7.8", "SoftWare version:2.05", "SN:1A2B"}));
    // Every slot is asked, fitted or not.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"angle 68/01", "angle f1/03", "angle 6a/09", "angle 6a/09",
                                                "angle 6a/09", "angle 6a/09", "angle f1/04", "angle 6a/0b",
                                                "angle 6a/0b", "angle 6a/0b", "angle 6a/0b", "angle 6a/03",
                                                "angle 6a/11"}));
    // LinesText joins the lines with CR LF and adds none after the last line.
    EXPECT_EQ(version->LinesText(),
              "Device: Quentar QA-2001 Modular Matrix 8\r\nInput Board 1:\r\n     HDMI Input version:1.2\r\n"
              "Input Board 3:\r\n     SDI Input version:3.4\r\nOutput Board 1:\r\n     Panel Sender version:5.6\r\n"
              "Output Board 2:\r\n     HDMI Output version:7.8\r\nSoftWare version:2.05\r\nSN:1A2B");
}

// A step that times out shows " no reply" in its line, while steps merely left without a set reply
// still answer zeros.
TEST_F(DeviceVersionTest, StepsWithoutReplySaySoInsteadOfShowingZeros) {
    struct Case {
        const char* name;
        Speaks speaks;
        std::int32_t code;
        std::vector<std::pair<Step, Values>> replies;
        std::vector<Step> silent;
        std::function<void(IdentityPersonality&)> arrange;
        Lines lines;
    };
    // For 1201, silencing 6a/03 blanks both the MainCard and 100M lines, and silencing 90/53
    // blanks both top-board lines; for 1101, an unanswered board probe leaves out the board lines
    // entirely.
    const Case cases[] = {
        {"colon",
         Speaks::Colon,
         11,
         {{S(0x6A, 0xAA), {0xAA, 5, 1, 0}}, {S(0x6A, 0xCC), {0xCC, 0, 4, 0}}},
         {S(0x6A, 0xBB), S(0x68, 0xEE), S(0x6A, 0xDD)},
         [](auto&) {},
         {"Device: Quentar QS-11 Scaler", "Software version:1.5", "Core version: no reply", "Firmware  version:4.0",
          "100M  version: no reply", "SN: no reply"}},
        {"top board query unanswered",
         Speaks::Colon,
         22,
         {},
         {S(0x68, 0xD1)},
         [](auto&) {},
         {"Device: Quentar QS-22 Stack Processor", "Software version:0.0", "Core version:0.0",
          "Firmware  version:0.0", "100M  version:0. 0", "SN:\\xDD\\x00\\x00\\x00"}},
        {"angle",
         Speaks::Angle,
         1201,
         {{S(0x6A, 0x01), {0x01, 3, 4, 0}}, {S(0x6A, 0x11), {0x11, 1, 2, 0}}},
         {S(0x6A, 0x03), S(0x90, 0x53)},
         [](auto&) {},
         {"Device: Quentar QA-1201 Main Card", "SoftWareVersion version:3.4", "MainCard version: no reply",
          "TopSoftWare version: no reply", "TopFPGA version: no reply", "SN:J0102", "100M version: no reply"}},
        {"ExV board probe unanswered",
         Speaks::Angle,
         1101,
         {{S(0x6A, 0x07), {0x07, 2, 5, 0}}},
         {S(0x6A, 0x09), S(0x6A, 0x11)},
         [](auto&) {},
         {"Device: Quentar QA-1101 Wall Controller", "Core version:2.05", "100M version:0.00", "SN: no reply"}},
        {"board codes and one slot unanswered",
         Speaks::Angle,
         2001,
         {{S(0x6A, 0x03), {0x03, 2, 5, 0}}},
         {S(0x6A, 0x0B, 0)},
         [](auto& p) {
             // Silent input codes give a single "Input Board: no reply" line with no slot requests
             // listed, while output slot 0 (code 9) is fitted but its 6a/0b request stays silent.
             p.SilenceBoardCodes(IdentityPersonality::InputBoards);
             p.SetBoardCodes(IdentityPersonality::OutputBoards, {9, 0, 0, 0});
         },
         {"Device: Quentar QA-2001 Modular Matrix 8", "Input Board: no reply", "Output Board 1:",
          "     Panel Sender version: no reply", "SoftWare version:2.05", "SN:0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach(c.speaks);
        personality->SetModelCode(c.code);
        for (const auto& [step, values] : c.replies) personality->SetVersion(step, values);
        for (const Step& step : c.silent) personality->SilenceStep(step);
        c.arrange(*personality);
        version->ReadVersions(c.speaks == Speaks::Colon ? ProtocolColon : ProtocolAngle);
        EXPECT_EQ(version->Lines, c.lines);
        EXPECT_FALSE(version->Quiet);
    }
}

// If the identify yields no model code, ReadVersions clears any earlier lines, adds none, and
// still leaves Quiet cleared.
TEST_F(DeviceVersionTest, NoModelCodeGivesNoLinesAndEndsQuiet) {
    const struct {
        const char* name;
        Speaks speaks;
        TDeviceProtocol protocol;
    } cases[] = {
        {"silent colon device", Speaks::Nothing, ProtocolColon},
        {"silent angle device", Speaks::Nothing, ProtocolAngle},
        {"angle code with a letter", Speaks::Angle, ProtocolAngle},
        {"colon code 0", Speaks::Colon, ProtocolColon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attach(c.speaks);
        // Angle devices get 0x1A 0x00, whose first byte holds a letter digit and so gives no angle
        // code; colon devices get 0x00 0x00, which reads as code 0; devices speaking Nothing
        // cannot answer at all.
        personality->SetModelBytes(c.speaks == Speaks::Angle ? 0x1A : 0x00, 0x00);
        // The left-over line shows that the list is emptied even when no model is found.
        version->Lines = {"left over"};
        version->ReadVersions(c.protocol);
        EXPECT_TRUE(version->Lines.empty());
        EXPECT_FALSE(version->Quiet);
        EXPECT_EQ(version->LinesText(), "");
    }
}

// WriteSN takes up to four hex digits, pads them on the left with zeros, and sends them as Param1
// and Param2 of a single 6a/10 frame; it returns 0 if the device accepts the frame and -1 if it
// refuses, stays silent, or the text is not hex.
TEST_F(DeviceVersionTest, SerialNumberWrite) {
    struct Case {
        const char* name;
        Speaks speaks;
        std::string text;
        std::function<void(simdevice::SimulatedDevice&, IdentityPersonality&)> arrange;
        std::int32_t result;
        // Absent when the text is rejected before anything is sent.
        std::optional<std::pair<std::uint8_t, std::uint8_t>> sent;  // Param1, Param2 of the frame
        bool accepted;                                               // the device kept it
    };
    const auto none = [](auto&, auto&) {};
    // The personality answers the write but refuses the serial number, so it is not kept.
    const auto refuse = [](auto&, IdentityPersonality& p) { p.RefuseSerialNumber(true); };
    const auto silence = [](simdevice::SimulatedDevice& d, auto&) {
        // Always silences every request, so the write waits out its time-out.
        d.InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    };
    // "1" pads to "0001", giving 0x00 and 0x01; "ABCDE" is cut to "ABCD", giving 0xAB and 0xCD;
    // lower case reads as hex; the G in "12G4" falls inside the first four characters and stops
    // the write, but in "1234G" it is cut off first.
    const Case cases[] = {
        {"one digit is padded", Speaks::Colon, "1", none, 0, std::pair{0x00, 0x01}, true},
        {"five characters are cut", Speaks::Angle, "ABCDE", none, 0, std::pair{0xAB, 0xCD}, true},
        {"lower case", Speaks::Angle, "a1b2", none, 0, std::pair{0xA1, 0xB2}, true},
        {"two digits", Speaks::Colon, "12", none, 0, std::pair{0x00, 0x12}, true},
        {"empty text", Speaks::Colon, "", none, 0, std::pair{0x00, 0x00}, true},
        {"refused over colon lines", Speaks::Colon, "0102", refuse, -1, std::pair{0x01, 0x02}, false},
        {"refused over angle frames", Speaks::Angle, "0102", refuse, -1, std::pair{0x01, 0x02}, false},
        {"unanswered", Speaks::Angle, "0102", silence, -1, std::pair{0x01, 0x02}, false},
        {"not hexadecimal", Speaks::Colon, "12G4", none, -1, std::nullopt, false},
        {"not hexadecimal past the cut is dropped", Speaks::Colon, "1234G", none, 0, std::pair{0x12, 0x34}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach(c.speaks);
        c.arrange(*device, *personality);
        const TDeviceProtocol protocol = c.speaks == Speaks::Colon ? ProtocolColon : ProtocolAngle;
        EXPECT_EQ(version->WriteSN(c.text, protocol), c.result);
        EXPECT_FALSE(version->Quiet);
        // Copied, so later device activity cannot change the list being checked.
        const auto requests = device->Requests();
        if (!c.sent) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // Exactly one frame even when the write fails, so there is no retry.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Command(), 0x6A);
        EXPECT_EQ(requests[0].SubCommand(), 0x10);
        EXPECT_EQ(requests[0].Param1(), c.sent->first);
        EXPECT_EQ(requests[0].Param2(), c.sent->second);
        EXPECT_EQ(requests[0].Param3(), 0);
        using Written = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
        // The personality records only serial numbers it accepted, so refused and unanswered
        // writes leave the list empty.
        EXPECT_EQ(personality->SerialNumbers(), c.accepted ? Written{*c.sent} : Written{});
    }
}

// The board tables come from Config.ini when TDeviceVersion is constructed, in the file's order,
// with codes kept as text.
TEST_F(DeviceVersionTest, BoardTablesAreReadOnceWhenCreated) {
    Attach(Speaks::Nothing);
    EXPECT_EQ(version->InputTypes.Keys(), (std::vector<std::string>{"None", "HDMI Input", "DVI Input", "SDI Input"}));
    EXPECT_EQ(version->OutputTypes.Values(), (std::vector<std::string>{"0", "3", "9"}));
    // Rewriting the file after construction does not reach the existing object; ReadVersions still
    // sees the four original input types.
    std::ofstream(folder / "Config.ini") << "[InputType]\nOther=1\n";
    version->ReadVersions(ProtocolAngle);
    EXPECT_EQ(version->InputTypes.Count(), 4);

    // Without the file both tables stay empty.
    fs::remove(folder / "Config.ini");
    // Built after the file is removed, so it shows the empty-table case; the model table does not
    // depend on the file.
    TDeviceVersion fresh;
    EXPECT_EQ(fresh.InputTypes.Count(), 0);
    EXPECT_EQ(fresh.OutputTypes.Count(), 0);
    EXPECT_EQ(fresh.ModelTable.Count(), 60);
}

}  // namespace

// The USB-HID controller that talks to an entry of HidDeviceAssist directly,
// against the simulated device's USB-HID personality on the fake HID backend
// and the virtual clock: plain commands, blocks after a pause, data packets,
// and an entry that goes stale.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/uDKRCtrl.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tests/support/simfixtures/HidLinkFixture.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/HidPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

using simdevice::Answer;
using simdevice::Fault;
using simdevice::Request;
using uDKRCtrl::TDKRQ60;

// A command whose answer announces a data packet, and one followed by a
// block, as owner-information and logo commands are.
constexpr std::uint8_t kAnnounce = 0x6B;
// The device's handler for kBlock reads the block length from the frame's 16-bit value, and
// kAnnounce's answer to a frame announces a packet of kPacket bytes.
constexpr std::uint8_t kBlock = 0x6C;
constexpr std::size_t kPacket = 128;

// Each case runs against a TDKRQ60 whose entry 0 is selected in SetUp; tests that clear or stale
// the selection select entry 0 again before going on.
class DKRTest : public link_test::HidLinkFixture<TDKRQ60> {
protected:
    void SetUp() override {
        HidLinkFixture::SetUp();
        // Only a Frame request gets dataPacketFollows set, so the packet that follows is answered
        // with a plain Ack and no second packet is expected.
        device->SetCommand(kAnnounce, {nullptr, [](const Request& r) {
                                           Answer a = Answer::Ack(r.SubCommand());
                                           if (r.kind == Request::Kind::Frame) a.dataPacketFollows = kPacket;
                                           return a;
                                       }});
        // The first function tells the device how many data bytes follow the frame. It returns
        // Value16, which the block test builds from Param2 (low byte) and Param3 (high byte).
        device->SetCommand(kBlock, {[](const Request& r) -> std::size_t { return r.Value16(); },
                                    [](const Request& r) { return Answer::Ack(r.SubCommand()); }});
        // The first source clears the name and the second sets it, so each transaction here is
        // named "WriteLogo". This gives the "------WriteLogo" start line that
        // PlainTransactionOutcomes expects.
        ctrl.NameSources = {[](std::string& n) { n.clear(); }, [](std::string& n) { n = "WriteLogo"; }};
        ASSERT_TRUE(ctrl.SelectDevice(0));
    }

    void Restart() {
        HidLinkFixture::Restart();
        device->ResetStream();  // a data phase left open by the last case
    }
    // Counts the output reports written to the adapter's path on the fake backend, so both frame
    // and data reports are included.
    std::size_t ReportCount() const { return fake->Writes(adapter.Path()).size(); }
    // Data is cleared first, then bytes 0..n-1 get 1, 2, 3 and so on. The uint8_t values wrap to 0
    // after 255, so a 4095-byte block repeats that pattern.
    void Fill(std::size_t n) {
        ctrl.Clear();
        std::iota(ctrl.Data.begin(), ctrl.Data.begin() + static_cast<std::ptrdiff_t>(n), std::uint8_t{1});
    }
    void Plain(std::uint8_t command, std::uint8_t sub) {
        ctrl.Clear();
        ctrl.Command = command;
        ctrl.SubCommand = sub;
    }
};

TEST_F(DKRTest, SelectDeviceTakesAnEntryOfTheProgramsList) {
    EXPECT_TRUE(ctrl.Selected);
    EXPECT_EQ(ctrl.Device, HidDeviceAssist->GetDevice(0));
    // With a single device, both -1 and 1 are out of range. A failed selection also clears
    // Selected and Device, not only the return value.
    for (std::int32_t index : {-1, 1}) {
        EXPECT_FALSE(ctrl.SelectDevice(index)) << index;
        EXPECT_FALSE(ctrl.Selected);
        EXPECT_FALSE(ctrl.Device);
    }
}

TEST_F(DKRTest, PlainTransactionOutcomes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t result;
        const char* last;    // log line
        bool sent;           // the device received the frame
        std::uint64_t maxMs;  // of virtual time
    };
    // The cases run in order and depend on it: "stale entry" relies on the device that "removed
    // mid-transaction" unplugged. Restart does not plug it back.
    const Case cases[] = {
        {"answered", [] {}, 0, "------ACK", true, 20},
        // A plain command takes any complete reply, FF FF FF too.
        {"FF FF FF", [&] { device->InjectFault(Fault::Nack); }, 0, "------ACK", true, 20},
        {"silent", [&] { device->InjectFault(Fault::Silence); }, -1, ":------TIMEO", true, 2010},
        {"removed mid-transaction", [&] { adapter.LeaveAtRequest(0x68); }, -1, "------NACK", true, 20},
        // The device left: the entry is stale until selected again.
        {"stale entry", [] {}, -1, "------NACK", false, 0},
        {"nothing selected", [&] { ctrl.SelectDevice(5); }, -1, "------NACK", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restart comes before arrange, so each injected fault and each log line belongs to this
        // case alone.
        Restart();
        c.arrange();
        Plain(0x68, 0x01);
        EXPECT_EQ(ctrl.Transaction(ctrl.Timeout()), c.result);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"------WriteLogo", c.last}));
        EXPECT_EQ(!device->Requests().empty(), c.sent);
        // The silent case may take up to 2010 ms, which is the 2000 ms Timeout plus a little
        // slack. The stale and unselected cases return without waiting at all.
        EXPECT_LE(ElapsedMs(), c.maxMs);
        EXPECT_FALSE(ctrl.Busy);
    }
    // Once the device is back and selected again, the controller works.
    adapter.Plug();
    hid->Pump();
    ASSERT_TRUE(ctrl.SelectDevice(0));
    Restart();
    Plain(0x68, 0x01);
    EXPECT_EQ(ctrl.Transaction(2000), 0);
}

TEST_F(DKRTest, AnyDeviceChangeLeavesTheSelectedEntryStale) {
    // Adding an unrelated device is enough to stale the selected entry, even though the simulated
    // device never left.
    platform::HidDeviceInfo other;
    other.vendorId = 0x04B4;
    other.productId = 0x1008;
    other.outputReportLength = 65;
    fake->AddDevice(other);
    hid->Pump();
    Restart();
    Plain(0x68, 0x01);
    EXPECT_EQ(ctrl.Transaction(2000), -1);
    EXPECT_EQ(ReportCount(), 0u);
    EXPECT_EQ(ctrl.SendData(4, 2000), -1);
    // Over a stale entry, Transaction and SendData return -1, while Execute raises instead.
    EXPECT_THROW(ctrl.Execute(), std::runtime_error);
    EXPECT_EQ(states, (std::vector<std::int32_t>{1, 0}));
    ASSERT_TRUE(ctrl.SelectDevice(0));
    EXPECT_EQ(ctrl.Transaction(2000), 0);
}

TEST_F(DKRTest, ABlockIsItsFrameAPauseAndTheDataWithTheirSum) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::function<void()> arrange;
        std::int32_t result;
        const char* last;
        std::size_t reports;  // frame and data
    };
    // The data and its one-byte sum go out in 64-byte reports after the frame report. For 128
    // bytes, 129 bytes need 3 reports, so 4 in all. For 4095 bytes, 4096 bytes need 64 reports, so
    // 65 in all.
    const Case cases[] = {
        {"128 bytes", 128, [] {}, 0, "------ACK", 4},
        {"not accepted", 128, [&] { device->InjectFault(Fault::Nack); }, -1, "------NACK", 4},
        {"largest block", 4095, [] {}, 0, "------ACK", 65},
        {"too large", 4096, [] {}, -1, "------NACK", 0},
        {"negative", -1, [] {}, -1, "------NACK", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        c.arrange();
        // A negative count fills nothing instead of converting -1 to a huge size.
        Fill(static_cast<std::size_t>(std::max(c.count, 0)));
        ctrl.Command = kBlock;
        ctrl.SubCommand = 0xF4;
        // For a count of 4095, Param2 is 0xFF and Param3 is 0x0F.
        ctrl.Param2 = static_cast<std::uint8_t>(c.count & 0xFF);
        ctrl.Param3 = static_cast<std::uint8_t>((c.count >> 8) & 0xFF);
        EXPECT_EQ(ctrl.ExecuteBlock(c.count, 10000), c.result);
        EXPECT_EQ(Lines().back(), c.last);
        EXPECT_EQ(ReportCount(), c.reports);
        if (c.reports == 0) continue;
        // The controller pauses at least 300 ms of virtual time between the block's frame and its
        // data.
        EXPECT_GE(ElapsedMs(), 300u);
        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, Request::Kind::Block);
        EXPECT_EQ(requests[0].data.size(), static_cast<std::size_t>(c.count));
        EXPECT_TRUE(requests[0].dataSumCorrect);
        // The controller stores the sum in Data right after the count bytes. That byte must equal
        // the sum the device computed.
        EXPECT_EQ(ctrl.Data[static_cast<std::size_t>(c.count)], requests[0].dataSum);
    }
}

TEST_F(DKRTest, DataPacketsFollowTheCommandThatAnnouncedThem) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::function<void()> arrange;
        std::int32_t result;
        std::vector<std::string> lines;  // of the packet alone
    };
    // "too large" (4097) and "no device" (index 3 fails and clears the selection) are both refused
    // before any report is written.
    const Case cases[] = {
        {"accepted", kPacket, [] {}, 0, {"------ACK"}},
        {"not accepted", kPacket, [&] { device->InjectFault(Fault::Nack, 1, kAnnounce); }, -1, {"------NACK"}},
        {"silent", kPacket, [&] { device->InjectFault(Fault::Silence, 1, kAnnounce); }, -1, {":------TIMEO"}},
        {"too large", 4097, [] {}, -1, {}},
        {"no device", kPacket, [&] { ctrl.SelectDevice(3); }, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is renewed on every pass because the "no device" case cleared it.
        ASSERT_TRUE(ctrl.SelectDevice(0));
        Restart();
        Plain(kAnnounce, 0x01);
        ASSERT_EQ(ctrl.Execute(), 0);
        c.arrange();
        Fill(kPacket);
        // The log is cleared after the announcing command, so Lines holds only the packet's lines.
        log.clear();
        const std::size_t reportsBefore = ReportCount();
        EXPECT_EQ(ctrl.SendData(c.count, 10000), c.result);
        EXPECT_EQ(Lines(), c.lines);
        if (c.lines.empty()) {
            EXPECT_EQ(ReportCount(), reportsBefore);  // nothing sent
            continue;
        }
        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].kind, Request::Kind::Data);
        EXPECT_EQ(requests[1].data, std::vector<std::uint8_t>(ctrl.Data.begin(), ctrl.Data.begin() + kPacket));
    }

    ASSERT_TRUE(ctrl.SelectDevice(0));
    Restart();
    Plain(kAnnounce, 0x01);
    ASSERT_EQ(ctrl.Execute(), 0);
    // Here the one injected fault on kAnnounce hits the announced data packet, because the frame
    // was already answered.
    device->InjectFault(Fault::Nack, 1, kAnnounce);
    try {
        // SendDataChecked reports the same refusal that SendData returns as -1, but by raising
        // "Comm Error".
        ctrl.SendDataChecked(kPacket, 10000);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Comm Error");
    }
}

TEST_F(DKRTest, TheOperationsNameComesFromItsSources) {
    struct Case {
        const char* name;
        std::vector<std::function<void(std::string&)>> sources;
        const char* expected;
    };
    // The first source that leaves a non-empty name wins. If every source clears it, the name is
    // empty; with no sources at all, it is "undefined".
    const Case cases[] = {
        {"first source", {[](std::string& n) { n = "DoWriteUserInfo"; }, [](std::string& n) { n = "WriteLogo"; }},
         "DoWriteUserInfo"},
        {"first empty", {[](std::string& n) { n.clear(); }, [](std::string& n) { n = "WriteLogo"; }}, "WriteLogo"},
        {"all empty", {[](std::string& n) { n.clear(); }}, ""},
        {"no sources", {}, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.NameSources = c.sources;
        // The name is preset to "stale" to show that CmdName overwrites it in every case,
        // including the empty ones.
        std::string name = "stale";
        ctrl.CmdName(name);
        EXPECT_EQ(name, c.expected);
    }
    EXPECT_EQ(ctrl.Timeout(), 2000);
}

}  // namespace

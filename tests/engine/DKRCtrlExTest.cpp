// The USB-HID controller on CommApplication's link, against the simulated
// device's USB-HID personality on the fake HID backend and the virtual clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/uDKRCtrlEx.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tests/support/simfixtures/HidLinkFixture.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/HidPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

using simdevice::Fault;
using simdevice::HidPersonality;
using uDKRCtrlEx::TDKRQ60;

// Each test runs TDKRQ60 against the USB-HID personality. SetUp gives the device model code 0x12,
// 0x34, turns on detailed logging so lines carry raw frames, and connects before any test body
// runs.
class DKRExTest : public link_test::HidLinkFixture<TDKRQ60> {
protected:
    void SetUp() override {
        HidLinkFixture::SetUp();
        personality.SetModelCode(0x12, 0x34);
        CommApplication->LogDetail = true;
        ASSERT_EQ(ctrl.Connect(), 0);
    }

    // The output reports written to the device since Restart.
    std::vector<std::vector<std::uint8_t>> Reports() const { return fake->Writes(adapter.Path()); }
};

TEST_F(DKRExTest, EachFrameTakesTheNextSequenceAndTravelsInOneReport) {
    Restart();
    ctrl.Command = 0x9A;
    ctrl.SubCommand = 0x10;
    for (int i = 0; i < 7; ++i) ASSERT_EQ(ctrl.Transaction(1000), 0) << i;
    std::vector<int> sequences;
    for (const auto& r : device->Requests()) sequences.push_back(r.Sequence());
    // The sequence runs 1 to 5 and then wraps to 0, so the seventh frame carries 1 again, and so
    // does the controller afterwards.
    EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));

    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 7u);
    // Byte 0 of the 65-byte report comes before the frame. The 19 frame characters take bytes 1 to
    // 19, and every byte after them is zero.
    const std::string first(reports[0].begin() + 1, reports[0].begin() + 20);
    EXPECT_EQ(first, "<T00019a10000000ab>");
    EXPECT_EQ(reports[0].size(), 65u);
    EXPECT_TRUE(std::all_of(reports[0].begin() + 20, reports[0].end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(ctrl.Sequence, 1);
}

TEST_F(DKRExTest, PlainTransactionOutcomes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t result;
        std::vector<std::string> lines;
        std::optional<std::array<std::uint8_t, 3>> params;  // Param1..Param3 afterwards
        std::uint64_t maxMs;                                  // of virtual time
    };
    // When answered, the identify reply fills Param1 and Param2 with the model code; when refused,
    // all three become 0xFF. The silent case may run to 720 ms, the 700 ms time-out plus one 20 ms
    // pass, and its time-out line shows nothing between the colon and the dashes.
    const Case cases[] = {
        {"answered", [] {}, 0,
         {"------<T000168010000006a>------DoCheckDevice", "------<F00016801123400000000>------ACK"},
         std::array<std::uint8_t, 3>{0x12, 0x34, 0}, 20},
        {"not accepted", [&] { device->InjectFault(Fault::Nack); }, -1,
         {"------<T000168010000006a>------DoCheckDevice", "------<F00016800ffffff000000>------NACK"},
         std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}, 20},
        {"silent", [&] { device->InjectFault(Fault::Silence); }, -1,
         {"------<T000168010000006a>------DoCheckDevice", ":------TIMEO"}, std::nullopt, 720},
        {"removed mid-transaction", [&] { adapter.LeaveAtRequest(0x68); }, -1,
         {"------<T000168010000006a>------DoCheckDevice", "------NACK"}, std::nullopt, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plugs the device back and reconnects when an earlier case left it gone.
        if (!adapter.Plugged()) {
            adapter.Plug();
            hid->Pump();
            ASSERT_EQ(ctrl.Connect(), 0);
        }
        // Sequence and fields are reset so every case sends the same frame text.
        ctrl.Sequence = 0;
        ctrl.Clear();
        Restart();
        c.arrange();
        EXPECT_EQ(ctrl.DoCheckDevice(700), c.result);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(ctrl.OpId, TDKRQ60::OpCheckDevice);
        if (c.params) {
            EXPECT_EQ((std::array<std::uint8_t, 3>{ctrl.Param1, ctrl.Param2, ctrl.Param3}), *c.params);
        }
        EXPECT_LE(ElapsedMs(), c.maxMs);
        // No state entry is recorded for DoCheckDevice, unlike Execute.
        EXPECT_TRUE(states.empty());
    }
    // The controller whose device left fails its next call at once, and
    // sends nothing.
    Restart();
    EXPECT_EQ(ctrl.DoCheckDevice(700), -1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------<T000268010000006b>------DoCheckDevice", "------NACK"}));
    // The frame is still logged, yet no request reaches the device and no virtual time passes.
    EXPECT_TRUE(device->Requests().empty());
    EXPECT_EQ(ElapsedMs(), 0u);
}

TEST_F(DKRExTest, ExecuteTellsTheStateAndRaisesCommError) {
    ctrl.OpId = TDKRQ60::OpWriteCmd;
    Restart();
    // Execute under OpWriteCmd records state 1 on success. On a refusal it records 0 and raises
    // runtime_error with Comm Error.
    EXPECT_EQ(ctrl.Execute(), 0);
    EXPECT_EQ(states, (std::vector<std::int32_t>{1}));

    Restart();
    device->InjectFault(Fault::Nack);
    try {
        ctrl.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Comm Error");
    }
    EXPECT_EQ(states, (std::vector<std::int32_t>{1, 0}));
}

TEST_F(DKRExTest, TheOperationChoosesTimeOutAndName) {
    struct Case {
        std::int32_t op;
        const char* name;
        std::uint64_t timeoutMs;
    };
    // OpWriteCmd and OpWriteBlock wait 5000 ms; every other operation here, the unknown 7
    // included, waits 2000 ms. With detailed logging off, the start line carries only the
    // operation name.
    const Case cases[] = {
        {TDKRQ60::OpSetMCU, "DoSetMCU", 2000},        {TDKRQ60::OpCheckDevice, "DoCheckDevice", 2000},
        {TDKRQ60::OpWriteCmd, "DoWriteCmd", 5000},     {TDKRQ60::OpWriteUpgrade, "WriteUpgrade", 2000},
        {TDKRQ60::OpWriteBlock, "DoWriteBlock", 5000}, {7, "undefined cmd", 2000},
    };
    CommApplication->LogDetail = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.OpId = c.op;
        Restart();
        device->InjectFault(Fault::Silence);
        EXPECT_THROW(ctrl.Execute(), std::runtime_error);
        // The wait ends in the first pass past the time-out.
        EXPECT_GT(ElapsedMs(), c.timeoutMs);
        EXPECT_LE(ElapsedMs(), c.timeoutMs + 10);
        EXPECT_EQ(Lines(), (std::vector<std::string>{std::string("------") + c.name, ":------TIMEO"}));
    }
    // A plain TDKR names itself undefined and waits 1000 ms.
    uDKRCtrlEx::TDKR plain;
    std::string name;
    plain.CmdName(name);
    EXPECT_EQ(name, "undefined");
    EXPECT_EQ(plain.Timeout(), 1000);
}

TEST_F(DKRExTest, BusyRefusesASecondTransactionAndStopEndsTheWait) {
    // A click handled during the wait: refused at once, fields untouched.
    Restart();
    device->InjectFault(Fault::Silence);
    ctrl.Command = 0x68;
    ctrl.SubCommand = 0x01;
    std::vector<std::int32_t> nested;
    int passes = 0;
    // On the third pass the nested Transaction is refused with -1 because the first one is busy.
    // The Clear is ignored for the same reason, so Command stays 0x68. Stop then ends the outer
    // wait long before its 5000 ms, with NACK logged and only one request sent.
    duringWait = [&] {
        if (++passes != 3) return;
        nested.push_back(ctrl.Transaction(100));
        ctrl.Clear();
        ctrl.Stop = true;
    };
    EXPECT_EQ(ctrl.Transaction(5000), -1);
    duringWait = nullptr;
    EXPECT_EQ(nested, (std::vector<std::int32_t>{-1}));
    EXPECT_EQ(ctrl.Command, 0x68);
    EXPECT_EQ(device->Requests().size(), 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------<T000168010000006a>------undefined cmd", "------NACK"}));
    EXPECT_LT(ElapsedMs(), 50u);
    EXPECT_FALSE(ctrl.Busy);

    // A stop set before the transaction has no effect.
    Restart();
    // Transaction clears a Stop set beforehand and runs to completion.
    ctrl.Stop = true;
    EXPECT_EQ(ctrl.Transaction(1000), 0);
    EXPECT_FALSE(ctrl.Stop);
}

TEST_F(DKRExTest, TheIdentifyCommandSendsWhatTheFieldsHold) {
    Restart();
    // Byte 0 of the request carries the low byte of Address: 0x0105 sends 0x05.
    ctrl.Address = 0x0105;
    ctrl.Command = 0x9A;
    ctrl.SubCommand = 0x20;
    ctrl.Param1 = 7;
    ctrl.Param2 = 8;
    ctrl.Param3 = 9;
    ASSERT_EQ(ctrl.DoCheckDevice(700), 0);
    ASSERT_EQ(ctrl.DoCheckDevice(700), 0);
    ctrl.Clear();
    ASSERT_EQ(ctrl.DoCheckDevice(700), 0);
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The first carries the fields as set, the second what the first reply
    // left, the third zeros after Clear.
    const std::array<std::uint8_t, 4> expected[] = {{0x05, 7, 8, 9}, {0x05, 0x12, 0x34, 0}, {0, 0, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& r = requests[i];
        // Each request is 0x68/0x01 whatever Command and SubCommand held; only the parameters
        // follow the fields.
        EXPECT_EQ(r.Command(), 0x68);
        EXPECT_EQ(r.SubCommand(), 0x01);
        EXPECT_EQ((std::array<std::uint8_t, 4>{r.bytes[0], r.Param1(), r.Param2(), r.Param3()}), expected[i]);
    }
}

TEST_F(DKRExTest, BlocksFollowTheirFrameAndCanBeRefused) {
    uDKRCtrlEx::TDKR::TBlockBuffer block{};
    // The 1024 data bytes count 0 to 255 four times, and byte 1024 holds their DataSum. The
    // wrong-sum case adds one to that byte.
    std::iota(block.begin(), block.begin() + 1024, std::uint8_t{0});
    block[1024] = DataSum(std::span<const std::uint8_t>(block.data(), 1024));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool wrongSum;
        std::int32_t result;
        const char* status;
    };
    const Case cases[] = {
        {"accepted", [] {}, false, 0, "ACK"},
        {"not accepted", [&] { device->InjectFault(Fault::Nack); }, false, -1, "NACK"},
        {"wrong sum", [] {}, true, -1, "NACK"},
    };
    ctrl.OpId = TDKRQ60::OpWriteBlock;
    CommApplication->LogDetail = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        c.arrange();
        auto sent = block;
        if (c.wrongSum) ++sent[1024];
        ctrl.Clear();
        ctrl.Command = 0x9A;
        ctrl.SubCommand = 0xA3;
        ctrl.Param1 = 0x02;
        ctrl.Param2 = 0x05;
        ctrl.Param3 = 0x01;
        EXPECT_EQ(ctrl.ExecuteBlock(sent, 100000), c.result);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"------DoWriteBlock", std::string("------") + c.status}));
        // One report for the frame, 17 for the 1025 bytes.
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 18u);
        // Sixteen reports of 64 bytes carry the first 1024 bytes, so the 1025th, the sum, travels
        // alone at index 1 of the last report.
        EXPECT_EQ(reports[17][1], sent[1024]);
        EXPECT_TRUE(std::all_of(reports[17].begin() + 2, reports[17].end(), [](std::uint8_t b) { return b == 0; }));
    }
    const auto blocks = personality.Blocks();
    ASSERT_EQ(blocks.size(), 1u);  // only the accepted one is kept
    EXPECT_EQ(blocks[0].subCommand, 0xA3);
    // Param1 2 becomes deviceId, and Param3 with Param2 make the index: 0x01 and 0x05 give 0x0105.
    EXPECT_EQ(blocks[0].deviceId, 2);
    EXPECT_EQ(blocks[0].index, 0x0105);
    EXPECT_TRUE(std::equal(blocks[0].data.begin(), blocks[0].data.end(), block.begin()));
}

TEST_F(DKRExTest, ConnectClosesTheOldLinkAndOpensTheDevice) {
    std::vector<std::string> trace;
    events->OnOpen = [&](TObject*) { trace.push_back("open"); };
    events->OnClose = [&](TObject*) { trace.push_back("close"); };
    // Connect closes the current link before opening the device. With the device unplugged it
    // still closes, then returns -1 and leaves the link shut.
    EXPECT_EQ(ctrl.Connect(), 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"close", "open"}));
    EXPECT_TRUE(CommApplication->IsOpen());

    adapter.Unplug();
    hid->Pump();
    trace.clear();
    EXPECT_EQ(ctrl.Connect(), -1);
    EXPECT_EQ(trace, (std::vector<std::string>{"close"}));
    EXPECT_FALSE(CommApplication->IsOpen());
}

TEST_F(DKRExTest, TheTimeOutLineShowsWhatArrived) {
    Restart();
    device->InjectFault(Fault::Silence);
    duringWait = [&] {
        if (!device->Requests().empty()) {
            // A single '<' arrives once the request is out, and the time-out line shows it between
            // the colon and the dashes.
            fake->InjectInput(adapter.Path(), 0, std::vector<std::uint8_t>{'<'});
            duringWait = nullptr;
        }
    };
    EXPECT_EQ(ctrl.Transaction(100), -1);
    EXPECT_EQ(Lines().back(), ":<------TIMEO");
}

TEST_F(DKRExTest, SwitchToBootLeavesTheBusAndTheDeviceComesBack) {
    // The device leaves the bus on a boot switch and returns after 3000 ms of virtual time.
    personality.SetBootReturn(3000);
    std::vector<bool> reconnected;
    events->OnUpdate = [&](TObject* sender) {
        // Each update from HidDeviceAssist tries Connect. The first, as the device leaves, fails;
        // the second, once it is back, succeeds.
        if (sender == HidDeviceAssist) reconnected.push_back(ctrl.Connect() == 0);
    };
    Restart();
    ctrl.OpId = TDKRQ60::OpSetMCU;
    ctrl.Clear();
    ctrl.Command = 0x9A;
    ctrl.SubCommand = 0x20;
    ctrl.Param1 = 254;
    EXPECT_EQ(ctrl.Execute(), 0);
    EXPECT_EQ(personality.BootSwitches(), (std::vector<std::uint8_t>{254}));
    // At most 400 delays of 20 ms, 8000 ms of virtual time, are allowed for both updates.
    for (int i = 0; i < 400 && reconnected.size() < 2; ++i) CommApplication->Delay(20);
    EXPECT_EQ(reconnected, (std::vector<bool>{false, true}));
    EXPECT_GE(ElapsedMs(), 3000u);
    // The controller works again over the new connection.
    EXPECT_EQ(ctrl.DoCheckDevice(700), 0);
}

}  // namespace

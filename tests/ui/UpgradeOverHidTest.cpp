// The USB-HID upgrade loop against the simulated device's USB-HID side on
// the fake HID backend and the virtual clock: the blocks and their sums, the
// resend and the restart of a part, the switch to boot and the wait for the
// device, Stop, and a device that leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine/uDeviceVersion.h"
#include "engine/uUpgradeFile.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tests/support/simfixtures/HidLinkFixture.h"
#include "tests/support/packfiles/PackedFiles.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/HidPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "ui/UpgradeOverHid.h"

namespace {

using simdevice::Fault;
using simdevice::HidPersonality;
using pack_test::PartSource;
using Bytes = std::vector<std::uint8_t>;

// This is the command byte of every upgrade request. Faults are armed on it, and requests are
// checked against it.
constexpr std::uint8_t Upgrade = 0x9A;

// The fixture runs one TUpgradeOverHid against the rig's simulated HID device. The view callbacks
// record statuses, progress pairs and panel changes. onProgress and onDevicePanel let a test act
// in the middle of a run.
class UpgradeOverHidTest : public link_test::HidLinkRig {
public:
    void SetUp() override {
        // Cleared first so that the assertion below shows the initial device change set it.
        UsbConnected = false;
        OpenLink();
        // The tab's reaction to a device change.
        events->OnUpdate = [](TObject* sender) {
            if (sender == HidDeviceAssist) UsbDeviceChanged();
        };
        // Reports the device already on the bus, which goes through the OnUpdate handler above
        // into UsbDeviceChanged.
        HidDeviceAssist->RaiseInitialChange();
        ASSERT_TRUE(UsbConnected);
    }
    void TearDown() override {
        HidLinkRig::TearDown();
        // Reset after the rig's teardown, so the next test starts with no USB device.
        UsbConnected = false;
    }
    void Logged(TObject* sender, const std::string& line) override {
        // Only lines logged by the loop itself, as the tab, are kept. The rig's own lines are
        // ignored.
        if (sender == &tab) tabLines.push_back(line);
    }

    std::int32_t Run(const std::string& file) {
        // The start is taken on the rig's virtual clock, in milliseconds.
        startMs = clock.NowUs() / 1000;
        const std::int32_t result = loop.Run(file);
        // Every run, whether it passes or fails, must leave the loop idle and DKRQ60 null.
        EXPECT_FALSE(loop.Busy());
        EXPECT_EQ(DKRQ60, nullptr);
        return result;
    }

    // The blocks the device took, as (sub-command, device id, index).
    std::vector<std::tuple<int, int, int>> BlockKeys() const {
        std::vector<std::tuple<int, int, int>> keys;
        // Blocks come in the order the device took them, and resends and restarted parts appear
        // again.
        for (const auto& b : personality.Blocks()) keys.emplace_back(b.subCommand, b.deviceId, b.index);
        return keys;
    }
    // Part `number` of `file`, header and body, zero-filled to whole blocks.
    static Bytes PaddedPart(const std::string& file, int number) {
        TUpgradeFile packed;
        // The file is loaded with the loop's own block size, so the padding matches what was sent.
        EXPECT_EQ(packed.LoadFromFile(file, TUpgradeOverHid::BlockSize), 0);
        // Parts are numbered from 1, so part `number` is element number - 1.
        const auto size = packed.Parts[static_cast<std::size_t>(number - 1)].Size;
        // The size is rounded up to whole blocks. For example, 2049 bytes with 1024-byte blocks
        // gives 3 blocks, 3072 bytes, and zeros after byte 2049.
        Bytes bytes(static_cast<std::size_t>(TUpgradeFile::BlockCount(size, TUpgradeOverHid::BlockSize)) *
                    TUpgradeOverHid::BlockSize);
        EXPECT_EQ(packed.ReadPart(number, 0, bytes.data(), size), size);
        return bytes;
    }

    std::vector<std::string> tabLines;  // the lines the loop logged itself

    // What the tab would show.
    std::vector<std::string> statuses;
    // Each pair is (single-part percent, total percent), in the order the view got them.
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> panels;  // "device shown", "retry hidden", ...
    std::function<void(int single, int total)> onProgress;
    std::function<void(bool shown)> onDevicePanel;

    TObject tab;
    // The view's four callbacks are, in order: status text, progress, device panel and retry
    // panel.
    TUpgradeOverHid loop{&tab, TUpgradeOverHidView{
                                   [this](const std::string& text) { statuses.push_back(text); },
                                   [this](int single, int total) {
                                       progress.emplace_back(single, total);
                                       // The hook is copied before the call, so a hook may replace
                                       // onProgress while it runs.
                                       if (auto f = onProgress) f(single, total);
                                   },
                                   [this](bool shown) {
                                       panels.push_back(shown ? "device shown" : "device hidden");
                                       if (auto f = onDevicePanel) f(shown);
                                   },
                                   [this](bool shown) { panels.push_back(shown ? "retry shown" : "retry hidden"); },
                               }};
    file_test::TempDir folder;
};

TEST_F(UpgradeOverHidTest, EveryPartGoesInWholeBlocksWithTheirSums) {
    // 2048 bytes in all (header included): two full blocks; 2049: a third
    // block with one data byte. Two MCU parts count 1 and 2.
    const std::string file = pack_test::MakePackedFile(folder, {{0, 3, 1920, 2.5}, {1, 7, 1921, 1.0}, {0, 9, 100, 4.2}});
    EXPECT_EQ(Run(file), 0);

    using Key = std::tuple<int, int, int>;
    EXPECT_EQ(BlockKeys(),
              (std::vector<Key>{{0xA0, 3, 0}, {0xA0, 3, 1}, {0xA2, 7, 0}, {0xA2, 7, 1}, {0xA2, 7, 2}, {0xA0, 9, 0}}));
    EXPECT_EQ(personality.Image(0xA0, 3), PaddedPart(file, 1));
    EXPECT_EQ(personality.Image(0xA2, 7), PaddedPart(file, 2));
    EXPECT_EQ(personality.Image(0xA0, 9), PaddedPart(file, 3));

    // The third block of the FPGA part: one data byte, zeros, and a sum
    // equal to that byte; every block is 1024 bytes and its sum.
    const auto requests = device->Requests();
    std::vector<simdevice::Request> blocks;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(blocks),
                 [](const auto& r) { return r.kind == simdevice::Request::Kind::Block; });
    // The count is 2 + 3 + 1 = 6.
    ASSERT_EQ(blocks.size(), 6u);
    for (const auto& b : blocks) {
        EXPECT_EQ(b.data.size(), 1024u);
        EXPECT_TRUE(b.SumsCorrect());
        EXPECT_EQ(b.Command(), Upgrade);
    }
    // Indexes 0 and 1 are the MCU part, and 2 to 4 the FPGA part, so index 4 is its third block.
    // Byte 2048 of the padded part is that block's first byte.
    const Bytes& last = blocks[4].data;
    EXPECT_EQ(last[0], PaddedPart(file, 2)[2048]);
    EXPECT_TRUE(std::all_of(last.begin() + 1, last.end(), [](std::uint8_t x) { return x == 0; }));
    // A sum over one byte and 1023 zeros equals that byte.
    EXPECT_EQ(blocks[4].dataSum, last[0]);

    // There is one status per part, in file order. The progress pairs checked next are truncated:
    // FPGA block 2 of 3 gives single 66 and total (100 + 66) / 3 = 55.
    EXPECT_EQ(statuses, (std::vector<std::string>{"MCU:1 Version:2.5 Upgrading.......",
                                                  "FPGA:1 Version:1.0 Upgrading.......",
                                                  "MCU:2 Version:4.2 Upgrading......."}));
    // Whole parts of the percentages: 2 blocks, then 3, then 1 of 3 parts.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{
                            {50, 16}, {100, 33}, {33, 44}, {66, 55}, {100, 66}, {100, 100}}));
    // No panel, no logged line and no boot switch are expected, since no part is for device 254.
    EXPECT_TRUE(panels.empty());
    EXPECT_TRUE(tabLines.empty());
    EXPECT_TRUE(personality.BootSwitches().empty());
}

TEST_F(UpgradeOverHidTest, ABlockThatFailsTwiceFailsItsPartAndEndsTheRun) {
    struct Case {
        const char* name;
        Fault fault;
        int failures;          // consecutive failures from the second part's first block
        int result;
        std::vector<std::tuple<int, int, int>> blocks;
        std::vector<std::string> panels;
        std::vector<std::string> lines;
    };
    using Key = std::tuple<int, int, int>;
    const Case cases[] = {
        {"not accepted twice", Fault::Nack, 2, -1, {{0xA0, 1, 0}}, {"retry shown", "retry hidden"}, {"Fail File 2"}},
        {"refused twice", Fault::Refuse, 2, -1, {{0xA0, 1, 0}}, {"retry shown", "retry hidden"}, {"Fail File 2"}},
        {"silent, then answered", Fault::Silence, 1, 0,
         {{0xA0, 1, 0}, {0xA3, 2, 0}, {0xA3, 2, 1}, {0xA3, 2, 2}, {0xA4, 3, 0}},
         {"retry shown", "retry hidden"}, {}},
    };
    // The personality and the device persist across cases. Each case counts from `before` and
    // clears its own requests, lists and faults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_test::TempDir own;
        const std::string file =
            pack_test::MakePackedFile(own, {{0, 1, 500}, {2, 2, 2500}, {3, 3, 10}});
        device->ClearRequests();
        statuses.clear();
        panels.clear();
        tabLines.clear();
        const std::size_t before = personality.Blocks().size();
        // The loop is rebuilt below without progress and device-panel callbacks, so the fixture's
        // onProgress would never be reached.
        onProgress = nullptr;
        // Armed as the second part begins.
        loop = TUpgradeOverHid{&tab, TUpgradeOverHidView{
                                         [&](const std::string& text) {
                                             if (text.starts_with("Video:")) {
                                                 // The "Video:" status is shown only as part 2
                                                 // starts, so the injected failures begin at its
                                                 // first block.
                                                 device->InjectFault(c.fault, c.failures, Upgrade);
                                             }
                                         },
                                         nullptr, nullptr,
                                         [&](bool shown) { panels.push_back(shown ? "retry shown" : "retry hidden"); }}};
        EXPECT_EQ(Run(file), c.result);
        const auto all = BlockKeys();
        // Only the blocks taken in this case are compared. After two failures the run ends having
        // taken part 1's single block.
        EXPECT_EQ(std::vector<Key>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.blocks);
        EXPECT_EQ(panels, c.panels);
        EXPECT_EQ(tabLines, c.lines);
        // Cleared so that an injection this case did not use up cannot reach the next one.
        device->ClearFaults();
    }
}

TEST_F(UpgradeOverHidTest, TheLastBlockFailingTwiceRestartsThePartOnce) {
    // Three blocks; the last one fails twice after the second block went in.
    const std::string file = pack_test::MakePackedFile(folder, {{1, 4, 2500}, {2, 5, 10}});
    struct Case {
        const char* name;
        int rounds;  // rounds whose last block fails twice
        int result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {{"once", 1, 0, {}}, {"again after the restart", 2, -1, {"Fail File 1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rounds = 0;
        progress.clear();
        tabLines.clear();
        const std::size_t before = personality.Blocks().size();
        // Single reaches 66 once block 2 of 3 is in. Each such time, up to c.rounds times, the
        // next two upgrade requests get Nack, so the third block fails twice.
        onProgress = [&](int single, int) {
            if (single == 66 && rounds++ < c.rounds) device->InjectFault(Fault::Nack, 2, Upgrade);
        };
        EXPECT_EQ(Run(file), c.result);
        std::vector<int> indexes;
        const auto blocks = personality.Blocks();
        // Only blocks the device accepted are listed. Refused sends of the third block do not
        // appear.
        for (std::size_t i = before; i < blocks.size(); ++i) indexes.push_back(blocks[i].index);
        if (c.result == 0) {
            EXPECT_EQ(indexes, (std::vector<int>{0, 1, 0, 1, 2, 0}));
            // The bars go back to the part's start, then on.
            EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{
                                    {33, 16}, {66, 33}, {0, 0}, {33, 16}, {66, 33}, {100, 50}, {100, 100}}));
        } else {
            EXPECT_EQ(indexes, (std::vector<int>{0, 1, 0, 1}));
        }
        EXPECT_EQ(tabLines, c.lines);
        device->ClearFaults();
    }
}

TEST_F(UpgradeOverHidTest, APartForTheBootDeviceSwitchesFirstAndWaitsForTheDevice) {
    const std::string file = pack_test::MakePackedFile(folder, {{0, 254, 1000}, {1, 1, 10}});
    struct Case {
        const char* name;
        std::optional<std::uint64_t> backAfterMs;  // none: the operator plugs it in
        int result;
        std::vector<std::string> panels;
        std::uint64_t minMs, maxMs;
    };
    const Case cases[] = {
        {"back within the wait", 1000, 0, {}, 1000, 1200},
        {"back only after a power cycle", std::nullopt, 0, {"device shown", "device hidden"}, 15000 + 500, 18000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous case may leave the device unplugged. It is plugged back and pumped so that
        // UsbDeviceChanged sees it before the run.
        if (!adapter.Plugged()) adapter.Plug();
        hid->Pump();
        ASSERT_TRUE(UsbDeviceChanged());
        // This sets how long the device takes to come back after the switch to boot. std::nullopt
        // means it waits for the Plug in duringWait.
        personality.SetBootReturn(c.backAfterMs);
        panels.clear();
        const std::size_t before = personality.Blocks().size();
        int passes = 0;
        // The operator power-cycles the device a while after the panel shows.
        duringWait = [&] {
            // The device is plugged back on the 50th wait pass after the device panel was shown.
            if (!panels.empty() && panels.back() == "device shown" && ++passes == 50) adapter.Plug();
        };
        EXPECT_EQ(Run(file), c.result);
        duringWait = nullptr;
        EXPECT_EQ(panels, c.panels);
        EXPECT_EQ(personality.BootSwitches().back(), 254);
        // Part 1 is 1128 bytes, which is two blocks, and part 2 is one.
        EXPECT_EQ(personality.Blocks().size() - before, 3u);
        EXPECT_GE(ElapsedMs(), c.minMs);
        EXPECT_LE(ElapsedMs(), c.maxMs);
        EXPECT_TRUE(tabLines.empty());
    }
    // The switch and the blocks for device 254 in that order.
    const auto requests = device->Requests();
    // This finds the first upgrade request with sub-command 0x20 in the requests of both cases. It
    // must name device 254 in Param1.
    const auto boot = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.Command() == Upgrade && r.SubCommand() == 0x20; });
    ASSERT_NE(boot, requests.end());
    EXPECT_EQ(boot->Param1(), 254);
}

TEST_F(UpgradeOverHidTest, ARunThatCannotGoOnEndsIdleWithItsFailureLine) {
    struct Case {
        const char* name;
        std::vector<PartSource> parts;
        std::function<void(UpgradeOverHidTest&)> arrange;
        std::vector<std::string> lines;
        std::size_t blocks;  // blocks the device took
        std::uint64_t maxMs;
    };
    const Case cases[] = {
        {"the switch to boot is refused", {{0, 254, 10}},
         [](UpgradeOverHidTest& t) { t.device->InjectFault(Fault::Nack, 1, Upgrade); }, {"Fail File 1"}, 0, 100},
        {"stop while the panel asks for a power cycle", {{0, 254, 10}},
         [](UpgradeOverHidTest& t) {
             t.personality.SetBootReturn(std::nullopt);
             t.onDevicePanel = [&t](bool shown) {
                 if (shown) t.loop.RequestStop();
             };
         },
         {"Fail File 1"}, 0, 17000},
        {"stop after the first block", {{1, 1, 10}, {2, 2, 3000}},
         [](UpgradeOverHidTest& t) {
             t.onProgress = [&t](int single, int) {
                 if (single == 25) t.loop.RequestStop();
             };
         },
         {"Fail File 2"}, 2, 100},
        {"the device leaves in the middle of a part", {{1, 1, 3000}},
         [](UpgradeOverHidTest& t) {
             t.onProgress = [&t](int single, int) {
                 // The adapter leaves at the next upgrade request, part 1's second block, and
                 // still takes that block.
                 if (single == 25) t.adapter.LeaveAtRequest(Upgrade);
             };
         },
         {"Fail File 1"}, 2, 100},  // it took the block it left at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_test::TempDir own;
        const std::string file = pack_test::MakePackedFile(own, c.parts);
        if (!adapter.Plugged()) adapter.Plug();
        hid->Pump();
        ASSERT_TRUE(UsbDeviceChanged());
        // Restored because the second case sets no return, which would hold later cases in the
        // wait.
        personality.SetBootReturn(HidPersonality::DefaultBootReturnMs);
        onProgress = nullptr;
        onDevicePanel = nullptr;
        tabLines.clear();
        const std::size_t before = personality.Blocks().size();
        // The case's own hooks are installed last, after every hook was cleared.
        c.arrange(*this);
        EXPECT_EQ(Run(file), -1);
        EXPECT_EQ(tabLines, c.lines);
        EXPECT_EQ(personality.Blocks().size() - before, c.blocks);
        EXPECT_LE(ElapsedMs(), c.maxMs);
        // Whatever the panels did, the device panel must not stay shown after the run.
        EXPECT_EQ(panels.empty() || panels.back() != "device shown", true);
        device->ClearFaults();
    }
}

TEST_F(UpgradeOverHidTest, StopDuringABlockWaitSendsTheBlockOnceMoreThenEnds) {
    const std::string file = pack_test::MakePackedFile(folder, {{1, 1, 3000}});
    // The first upgrade request, block 0, goes unanswered. The Stop comes on the 100th wait pass,
    // while the loop waits for a reply.
    device->InjectFault(Fault::Silence, 1, Upgrade);
    int passes = 0;
    duringWait = [&] {
        if (++passes == 100) loop.RequestStop();
    };
    EXPECT_EQ(Run(file), -1);
    // The first block went unanswered, its resend was taken, and nothing
    // followed it.
    EXPECT_EQ(personality.Blocks().size(), 1u);
    EXPECT_EQ(tabLines, (std::vector<std::string>{"Fail File 1"}));
    EXPECT_TRUE(loop.StopRequested());
    EXPECT_LT(ElapsedMs(), 5000u);
}

TEST_F(UpgradeOverHidTest, ABrokenOrMissingFileSendsNothing) {
    const std::string good = pack_test::MakePackedFile(folder, {{1, 1, 3000}});
    Bytes bytes = file_test::ReadFile(good);
    // One copy is cut 10 bytes short, and another has the byte at offset 200 inverted.
    Bytes truncated(bytes.begin(), bytes.end() - 10);
    Bytes wrongSum = bytes;
    wrongSum[200] ^= 0xFF;
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"missing", (folder / "none.bin").string()},
        {"truncated", folder.Write("truncated.bin", truncated)},
        {"wrong check sum", folder.Write("wrongsum.bin", wrongSum)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabLines.clear();
        fake->ClearWrites();
        EXPECT_EQ(Run(c.file), -1);
        ASSERT_EQ(tabLines.size(), 1u);
        EXPECT_FALSE(tabLines[0].empty());
        // Nothing may reach the HID device path: the file is rejected before any write.
        EXPECT_TRUE(fake->Writes(adapter.Path()).empty());
        EXPECT_TRUE(statuses.empty());
    }
}

TEST_F(UpgradeOverHidTest, ASecondRunWhileOneRunsReturnsAtOnce) {
    const std::string file = pack_test::MakePackedFile(folder, {{1, 1, 3000}});
    std::vector<std::int32_t> inner;
    // Each progress call tries a nested Run. It must see the loop busy and return -1 without
    // disturbing the outer run.
    onProgress = [&](int, int) {
        EXPECT_TRUE(loop.Busy());
        inner.push_back(loop.Run(file));
    };
    EXPECT_EQ(Run(file), 0);
    // A 3128-byte part is four blocks, so there are four progress calls and four refusals.
    EXPECT_EQ(inner, (std::vector<std::int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(personality.Blocks().size(), 4u);
}

TEST_F(UpgradeOverHidTest, APartOfAnUnknownKindIsSkippedButCounted) {
    const std::string packed = pack_test::MakePackedFile(folder, {{1, 1, 10}, {2, 2, 10}});
    Bytes bytes = file_test::ReadFile(packed);
    // The second part's kind id no longer names a kind; its body and sum
    // stay as they were.
    bytes[138 + PartHeader::kKindIdOffset] ^= 0x5A;
    const std::string file = folder.Write("unknown.bin", bytes);
    EXPECT_EQ(Run(file), 0);
    EXPECT_EQ(BlockKeys(), (std::vector<std::tuple<int, int, int>>{{0xA2, 1, 0}}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"FPGA:1 Version:1.0 Upgrading......."}));
    // Only the known part reports progress: its one block gives single 100 and total 100 / 2 = 50.
    // The skipped part adds no pair.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{100, 50}}));
    // The operator sees that the part was not written.
    ASSERT_EQ(tabLines.size(), 1u);
    EXPECT_TRUE(tabLines[0].starts_with("Part 2: kind id ")) << tabLines[0];
    EXPECT_TRUE(tabLines[0].ends_with(" is not a known kind; the part is not written")) << tabLines[0];
}

}  // namespace

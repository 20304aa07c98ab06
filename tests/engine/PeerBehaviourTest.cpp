// The upgrade flows against peers that misbehave, in memory on the virtual
// clock: a Status other than the acknowledge, a reply that comes after its
// time-out, a reply sent twice. The flow succeeds only when the device took
// every block of every part, and otherwise the log says which request failed
// and why.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tests/engine/TempFiles.h"
#include "tests/ui/PackedFiles.h"
#include "tools/simdevice/MemoryAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

using simdevice::Fault;
using simdevice::SimulatedDevice;
using simdevice::UpgradePersonality;

constexpr std::int32_t FPGA = 1, Video = 2;
constexpr std::uint8_t FpgaBlock = 0xA2;
// 16 blocks of 1024 bytes, header included.
constexpr std::size_t FpgaBody = 16 * 1024 - 128;

// How the peer misbehaves, told to a fresh device before the run.
using Setup = std::function<void(SimulatedDevice&, UpgradePersonality&)>;

struct PeerCase {
    const char* name;
    bool colonOnly;  // angle replies carry no Status
    std::vector<ui_test::PartSource> parts;
    Setup setup;
    std::int32_t result;
    std::size_t imagesWhole;            // parts the device holds whole
    std::vector<std::string> flowLines;  // the flow's own lines
    // Transaction lines (time stamps cut off) that must be there, each as
    // often as it is listed.
    std::vector<std::string> lines;
};

// The late reply comes 333 ms after the block's 70 s time-out: off the 10 ms
// beat of the waits, so it arrives alone, in the middle of another wait.
constexpr std::uint64_t LateDelayMs = TDeviceUpdate::InnerBlockTimeout + 333;

const PeerCase Cases[] = {
    {"Status 0x07 on one block",
     true,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice&, UpgradePersonality& p) { p.InjectFault(Fault::OtherStatus, FpgaBlock, 3); },
     0,
     1,
     {},
     {"------NACK------Status 0x07"}},
    {"Status 0x07 on every block",
     true,
     {{FPGA, 1, FpgaBody}, {Video, 1, 100}},
     [](SimulatedDevice&, UpgradePersonality& p) {
         p.InjectFault(Fault::OtherStatus, FpgaBlock, std::nullopt, SimulatedDevice::Always);
     },
     -1,
     1,
     {"Fail File 1"},
     {"------NACK------Status 0x07", "------NACK------Status 0x07", "------NACK------Status 0x07"}},
    {"Status 0x07 on every request",
     true,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice& d, UpgradePersonality&) { d.InjectFault(Fault::OtherStatus, SimulatedDevice::Always); },
     -1,
     0,
     {},
     {"------NACK------Status 0x07", "------NACK------Status 0x07", "------NACK------Status 0x07"}},
    {"a reply after its time-out",
     false,
     {{FPGA, 1, FpgaBody}, {Video, 1, 100}},
     [](SimulatedDevice& d, UpgradePersonality& p) {
         d.SetReplyLatency(50);
         d.SetLateDelay(LateDelayMs);
         p.InjectFault(Fault::Late, FpgaBlock, 3);
     },
     0,
     2,
     {},
     {":------TIMEO"}},
    {"a reply after its time-out, then the last block refused",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice& d, UpgradePersonality& p) {
         d.SetReplyLatency(50);
         d.SetLateDelay(LateDelayMs);
         p.InjectFault(Fault::Late, FpgaBlock, 3);
         p.InjectFault(Fault::Nack, FpgaBlock, 15, 3);
     },
     -1,
     0,
     {"Fail File 1"},
     {":------TIMEO", "------NACK", "------NACK", "------NACK"}},
    {"every reply sent twice",
     false,
     {{FPGA, 1, FpgaBody}, {Video, 1, 100}},
     [](SimulatedDevice& d, UpgradePersonality&) { d.InjectFault(Fault::Duplicate, SimulatedDevice::Always); },
     0,
     2,
     {},
     {}},
};

std::size_t Occurrences(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class PeerBehaviourTest : public ::testing::TestWithParam<bool> {
protected:
    bool Angle() const { return GetParam(); }
};

TEST_P(PeerBehaviourTest, OnlyEveryBlockAcknowledgedIsSuccess) {
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3})");
    for (const PeerCase& c : Cases) {
        if (c.colonOnly && Angle()) continue;
        SCOPED_TRACE(c.name);
        platform::VirtualClock clock;
        platform::ScopedClock scopedClock{clock};
        TCommApplication app;
        CommApplication = &app;
        std::unique_ptr<SimulatedDevice> device = Angle() ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
        UpgradePersonality personality(*device);
        simdevice::MemoryAdapter adapter(*device, app, clock);
        ASSERT_TRUE(adapter.Open());
        std::vector<std::string> lines;      // transaction lines, time stamps cut off
        std::vector<std::string> flowLines;  // the flow's own
        TCommApplicationEvents events(&app);
        events.OnLog = [&](TObject*, const std::string& line) {
            if (std::regex_search(line, stamp)) {
                lines.push_back(line.substr(23));
            } else {
                flowLines.push_back(line);
            }
        };
        file_test::TempDir folder;
        const std::string file = ui_test::MakePackedFile(folder, c.parts);
        c.setup(*device, personality);

        TDeviceUpdate update;
        EXPECT_EQ(Angle() ? update.UpgradeAngle(file) : update.UpgradeColon(file), c.result);

        const auto images = personality.Images();
        const auto whole = static_cast<std::size_t>(std::count_if(
            images.begin(), images.end(), [](const auto& i) { return i.complete && i.checkSumCorrect; }));
        EXPECT_EQ(whole, c.imagesWhole);
        EXPECT_TRUE(personality.Complaints().empty()) << personality.Complaints().front();
        EXPECT_EQ(flowLines, c.flowLines);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(Occurrences(lines, line), Occurrences(c.lines, line)) << line;
        }
        adapter.Close();
        CommApplication = nullptr;
    }
}

TEST_P(PeerBehaviourTest, ALateReplyIsDroppedBeforeTheRetry) {
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    TCommApplication app;
    CommApplication = &app;
    std::unique_ptr<SimulatedDevice> device = Angle() ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
    UpgradePersonality personality(*device);
    simdevice::MemoryAdapter adapter(*device, app, clock);
    ASSERT_TRUE(adapter.Open());
    std::vector<std::string> lines;
    TCommApplicationEvents events(&app);
    events.OnLog = [&](TObject*, const std::string& line) { lines.push_back(line.substr(23)); };
    device->SetLateDelay(TDeviceUpdate::InnerBlockTimeout + 333);
    personality.InjectFault(Fault::Late, FpgaBlock, 3);
    file_test::TempDir folder;
    const std::string file = ui_test::MakePackedFile(folder, {{FPGA, 1, FpgaBody}});

    TDeviceUpdate update;
    EXPECT_EQ(Angle() ? update.UpgradeAngle(file) : update.UpgradeColon(file), 0);
    // The time-out, the dropped reply, then the retry of the same block and
    // its own answer.
    const auto timeout = std::find(lines.begin(), lines.end(), ":------TIMEO");
    ASSERT_NE(timeout, lines.end());
    ASSERT_GE(lines.end() - timeout, 4);
    const std::string replyBytes = Angle() ? "23" : "17";
    EXPECT_EQ(timeout[1], "------Dropped " + replyBytes + " bytes that came after the time-out");
    EXPECT_EQ(timeout[2], "------WriteBlock");
    EXPECT_EQ(timeout[3], "------ACK");
    adapter.Close();
    CommApplication = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Protocols, PeerBehaviourTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Angle" : "Colon"; });

}  // namespace

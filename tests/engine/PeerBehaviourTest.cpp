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
#include "tests/support/packfiles/PackedFiles.h"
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
    std::vector<pack_test::PartSource> parts;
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

// A fresh simulated device on the in-memory link with the virtual clock,
// and the log split into the transaction lines (time stamps cut off) and the
// flow's own lines.
struct PeerRig {
    explicit PeerRig(bool angle)
        : device(angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice()),
          personality(*device),
          adapter(*device, app, clock),
          events(&app) {
        CommApplication = &app;
        events.OnLog = [this](TObject*, const std::string& line) {
            static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3})");
            if (std::regex_search(line, stamp)) {
                lines.push_back(line.substr(23));
            } else {
                flowLines.push_back(line);
            }
        };
    }
    ~PeerRig() {
        adapter.Close();
        CommApplication = nullptr;
    }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    TCommApplication app;
    std::unique_ptr<SimulatedDevice> device;
    UpgradePersonality personality;
    simdevice::MemoryAdapter adapter;
    TCommApplicationEvents events;
    std::vector<std::string> lines;
    std::vector<std::string> flowLines;
};

class PeerBehaviourTest : public ::testing::TestWithParam<bool> {
protected:
    bool Angle() const { return GetParam(); }

    std::int32_t Upgrade(const std::string& file) {
        TDeviceUpdate update;
        return Angle() ? update.UpgradeAngle(file) : update.UpgradeColon(file);
    }
};

TEST_P(PeerBehaviourTest, OnlyEveryBlockAcknowledgedIsSuccess) {
    for (const PeerCase& c : Cases) {
        if (c.colonOnly && Angle()) continue;
        SCOPED_TRACE(c.name);
        PeerRig rig(Angle());
        ASSERT_TRUE(rig.adapter.Open());
        file_test::TempDir folder;
        const std::string file = pack_test::MakePackedFile(folder, c.parts);
        c.setup(*rig.device, rig.personality);

        EXPECT_EQ(Upgrade(file), c.result);

        const auto images = rig.personality.Images();
        const auto whole = static_cast<std::size_t>(std::count_if(
            images.begin(), images.end(), [](const auto& i) { return i.complete && i.checkSumCorrect; }));
        EXPECT_EQ(whole, c.imagesWhole);
        EXPECT_TRUE(rig.personality.Complaints().empty()) << rig.personality.Complaints().front();
        EXPECT_EQ(rig.flowLines, c.flowLines);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(Occurrences(rig.lines, line), Occurrences(c.lines, line)) << line;
        }
    }
}

TEST_P(PeerBehaviourTest, ALateReplyIsDroppedBeforeTheRetry) {
    PeerRig rig(Angle());
    ASSERT_TRUE(rig.adapter.Open());
    rig.device->SetLateDelay(LateDelayMs);
    rig.personality.InjectFault(Fault::Late, FpgaBlock, 3);
    file_test::TempDir folder;
    const std::string file = pack_test::MakePackedFile(folder, {{FPGA, 1, FpgaBody}});

    EXPECT_EQ(Upgrade(file), 0);
    // The time-out, the dropped reply, then the retry of the same block and
    // its own answer.
    const std::vector<std::string>& lines = rig.lines;
    const auto timeout = std::find(lines.begin(), lines.end(), ":------TIMEO");
    ASSERT_NE(timeout, lines.end());
    ASSERT_GE(lines.end() - timeout, 4);
    const std::string replyBytes = Angle() ? "23" : "17";
    EXPECT_EQ(timeout[1], "------Dropped " + replyBytes + " bytes that came after the time-out");
    EXPECT_EQ(timeout[2], "------WriteBlock");
    EXPECT_EQ(timeout[3], "------ACK");
}

INSTANTIATE_TEST_SUITE_P(Protocols, PeerBehaviourTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Angle" : "Colon"; });

}  // namespace

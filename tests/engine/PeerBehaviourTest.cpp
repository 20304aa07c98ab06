// The upgrade flows against peers that misbehave, in memory on the virtual
// clock and over UDP and a pseudo-terminal: a Status other than the
// acknowledge, a reply that comes after its time-out, a reply sent twice, a
// stray reply, and those followed by a lost block. Over angle frames the flow
// succeeds only when the device took every block of every part; over colon
// frames, whose replies name no request, every case in which the host sees
// the replies out of step fails the part. The log says which request failed
// and why. Over angle frames the cases run also against a device that
// leaves reply byte 2 at a value of its own and ends each reply with CR LF,
// as the framing allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tests/engine/TempFiles.h"
#include "tests/support/simfixtures/RealAdapter.h"
#include "tests/support/packfiles/PackedFiles.h"
#include "tools/simdevice/MemoryAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

using simdevice::AngleAnswerStyle;
using simdevice::Fault;
using simdevice::SimulatedDevice;
using simdevice::UpgradePersonality;

constexpr std::int32_t FPGA = 1, Video = 2;
constexpr std::uint8_t FpgaBlock = 0xA2;
// 16 blocks of 1024 bytes, header included.
constexpr std::size_t FpgaBody = 16 * 1024 - 128;

// How the peer misbehaves, told to a fresh device before the run.
using Setup = std::function<void(SimulatedDevice&, UpgradePersonality&)>;

struct Outcome {
    std::int32_t result;
    std::size_t imagesWhole;             // parts the device holds whole
    std::vector<std::string> flowLines;  // the flow's own lines
};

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
    // Where the angle flow ends otherwise: its replies name their request.
    std::optional<Outcome> angle = std::nullopt;
};

const std::string OutOfStep1 = "Part 1: the replies were out of step; the part is not confirmed";
const std::string OutOfStep2 = "Part 2: the replies were out of step; the part is not confirmed";
constexpr std::uint16_t LastFpgaBlock = 15;
// A second copy of an answer 20 ms after the first: with answers 50 ms after
// their request it comes while the host waits for the next block's answer.
constexpr std::uint64_t CopyDelayMs = 20;
// A reply 75 s late: after its 70 s time-out, the drain, the retry and the
// rest of the part, while the host waits 100 s for the last block's answer.
constexpr std::uint64_t VeryLateDelayMs = 75000;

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
    // The copy right behind each answer shows that the replies are out of
    // step: the device holds both parts, but neither is confirmed.
    {"every reply sent twice",
     false,
     {{FPGA, 1, FpgaBody}, {Video, 1, 100}},
     [](SimulatedDevice& d, UpgradePersonality&) { d.InjectFault(Fault::Duplicate, SimulatedDevice::Always); },
     -1,
     2,
     {OutOfStep1, OutOfStep2, "Fail File 1", "Fail File 2"},
     {}},
    // Over colon frames the copy is taken for the next block's answer, and
    // every answer after it for the block after; the last block's own answer
    // then comes during the quiet wait at the part's end.
    {"a reply sent twice in the middle of a part",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice& d, UpgradePersonality& p) {
         d.SetReplyLatency(50);
         d.SetLateDelay(CopyDelayMs);
         p.InjectFault(Fault::DuplicateLater, FpgaBlock, 7);
     },
     -1,
     1,
     {OutOfStep1, "Fail File 1"},
     {}},
    // The limit of colon frames: a copy that stands in for exactly the one
    // request that was lost looks like its answer, and nothing comes after
    // it. The device lacks the last block; angle frames tell.
    {"a reply sent twice, then the last block lost",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice& d, UpgradePersonality& p) {
         d.SetReplyLatency(50);
         d.SetLateDelay(CopyDelayMs);
         p.InjectFault(Fault::DuplicateLater, FpgaBlock, LastFpgaBlock - 1);
         p.InjectFault(Fault::Silence, FpgaBlock, LastFpgaBlock, SimulatedDevice::Always);
     },
     0,
     0,
     {},
     {},
     Outcome{-1, 0, {"Fail File 1"}}},
    // The same limit for a reply later than its time-out and the drain.
    {"a reply 75 s late, then the last block lost",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice& d, UpgradePersonality& p) {
         d.SetReplyLatency(50);
         d.SetLateDelay(VeryLateDelayMs);
         p.InjectFault(Fault::Late, FpgaBlock, 3);
         p.InjectFault(Fault::Silence, FpgaBlock, LastFpgaBlock, SimulatedDevice::Always);
     },
     0,
     0,
     {},
     {},
     Outcome{-1, 0, {"Fail File 1"}}},
    // A copy of the boot probe's answer right behind it is dropped before
    // any part begins, and stands in for nothing: each part's evidence counts
    // from its own first request.
    {"the boot probe answered twice",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice&, UpgradePersonality& p) { p.InjectFault(Fault::Duplicate, UpgradePersonality::GetBoot); },
     0,
     1,
     {},
     {}},
    // A stray "<F...>" reply never acknowledges a block the device did not
    // take; colon frames do not read it as a reply at all.
    {"a stray reply in place of the last block's answers",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice&, UpgradePersonality& p) {
         p.InjectFault(Fault::Noise, FpgaBlock, LastFpgaBlock, SimulatedDevice::Always);
     },
     -1,
     0,
     {"Fail File 1"},
     {":------TIMEO", ":------TIMEO", ":------TIMEO"}},
    // Once, then taken: the device holds the part, but the stray reply
    // leaves it unconfirmed over angle frames.
    {"a stray reply in place of one answer",
     false,
     {{FPGA, 1, FpgaBody}},
     [](SimulatedDevice&, UpgradePersonality& p) { p.InjectFault(Fault::Noise, FpgaBlock, 5); },
     0,
     1,
     {},
     {":------TIMEO"},
     Outcome{-1, 1, {OutOfStep1, "Fail File 1"}}},
};

std::size_t Occurrences(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Which device answers: colon lines, or angle frames answered in a style.
struct Peer {
    const char* name;
    bool angle;
    AngleAnswerStyle style;
};

const Peer Peers[] = {
    {"Colon", false, {}},
    {"Angle", true, {}},
    {"AngleByte2OtherCrLf",
     true,
     {AngleAnswerStyle::Byte2::Other, AngleAnswerStyle::DataPacketEcho::AnnouncingFrame, "\r\n"}},
};

void PrintTo(const Peer& peer, std::ostream* os) { *os << peer.name; }

// A fresh simulated device on the in-memory link with the virtual clock,
// and the log split into the transaction lines (time stamps cut off) and the
// flow's own lines.
struct PeerRig {
    explicit PeerRig(const Peer& peer)
        : device(peer.angle ? simdevice::MakeAngleDevice(peer.style) : simdevice::MakeColonDevice()),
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

class PeerBehaviourTest : public ::testing::TestWithParam<Peer> {
protected:
    bool Angle() const { return GetParam().angle; }

    std::int32_t Upgrade(const std::string& file) {
        TDeviceUpdate update;
        return Angle() ? update.UpgradeAngle(file) : update.UpgradeColon(file);
    }
};

TEST_P(PeerBehaviourTest, OnlyEveryBlockAcknowledgedIsSuccess) {
    for (const PeerCase& c : Cases) {
        if (c.colonOnly && Angle()) continue;
        SCOPED_TRACE(c.name);
        PeerRig rig(GetParam());
        ASSERT_TRUE(rig.adapter.Open());
        file_test::TempDir folder;
        const std::string file = pack_test::MakePackedFile(folder, c.parts);
        c.setup(*rig.device, rig.personality);

        const Outcome expected =
            Angle() && c.angle ? *c.angle : Outcome{c.result, c.imagesWhole, c.flowLines};
        EXPECT_EQ(Upgrade(file), expected.result);

        EXPECT_EQ(rig.personality.WholeImages(), expected.imagesWhole);
        EXPECT_TRUE(rig.personality.Complaints().empty()) << rig.personality.Complaints().front();
        EXPECT_EQ(rig.flowLines, expected.flowLines);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(Occurrences(rig.lines, line), Occurrences(c.lines, line)) << line;
        }
    }
}

TEST_P(PeerBehaviourTest, ALateReplyIsDroppedBeforeTheRetry) {
    PeerRig rig(GetParam());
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
    const std::size_t replyBytes = Angle() ? 23 + GetParam().style.lineEnd.size() : 17;
    EXPECT_EQ(timeout[1], "------Dropped " + std::to_string(replyBytes) + " bytes that came after the time-out");
    EXPECT_EQ(timeout[2], "------WriteBlock");
    EXPECT_EQ(timeout[3], "------ACK");
}

INSTANTIATE_TEST_SUITE_P(Protocols, PeerBehaviourTest, ::testing::ValuesIn(Peers),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases that need no time-out, through the real link object and its
// worker threads to the device on a pseudo-terminal or UDP loopback, on real
// time: the copies come in whatever split and order the link gives them.
class PeerBehaviourLinkTest : public ::testing::TestWithParam<std::tuple<Peer, bool>> {
protected:
    const Peer& ThePeer() const { return std::get<0>(GetParam()); }
    bool Angle() const { return ThePeer().angle; }
    bool Serial() const { return std::get<1>(GetParam()); }
};

TEST_P(PeerBehaviourLinkTest, RepliesOutOfStepLeaveThePartUnconfirmed) {
    const struct {
        const char* name;
        ::Setup setup;
    } cases[] = {
        {"every reply sent twice",
         [](SimulatedDevice& d, UpgradePersonality&) { d.InjectFault(Fault::Duplicate, SimulatedDevice::Always); }},
        // These adapters send what is due when the next request comes: the
        // copy goes out right before the next block's own answer.
        {"a reply sent twice in the middle of a part",
         [](SimulatedDevice& d, UpgradePersonality& p) {
             d.SetLateDelay(CopyDelayMs);
             p.InjectFault(Fault::DuplicateLater, FpgaBlock, 7);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = Angle() ? simdevice::MakeAngleDevice(ThePeer().style) : simdevice::MakeColonDevice();
        UpgradePersonality personality(*device);
        c.setup(*device, personality);
        link_test::RealAdapter adapter;
        ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, Serial()));
        TCommApplication app;
        CommApplication = &app;
        std::vector<std::string> flowLines;
        TCommApplicationEvents events(&app);
        events.OnLog = [&](TObject*, const std::string& line) {
            static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3})");
            if (!std::regex_search(line, stamp)) flowLines.push_back(line);
        };
        ASSERT_TRUE(app.Open(adapter.Settings())) << app.LastError();
        file_test::TempDir folder;
        const std::string file = pack_test::MakePackedFile(folder, {{FPGA, 1, FpgaBody}});

        TDeviceUpdate update;
        EXPECT_EQ(Angle() ? update.UpgradeAngle(file) : update.UpgradeColon(file), -1);
        app.Close();
        CommApplication = nullptr;

        EXPECT_EQ(personality.WholeImages(), 1u);
        EXPECT_TRUE(personality.Complaints().empty()) << personality.Complaints().front();
        EXPECT_EQ(flowLines, (std::vector<std::string>{OutOfStep1, "Fail File 1"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PeerBehaviourLinkTest,
                         ::testing::Combine(::testing::ValuesIn(Peers), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Serial" : "Udp");
                         });

}  // namespace

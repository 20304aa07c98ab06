// The upgrade flows over colon and angle frames against the simulated
// device's upgrade personality, in memory on the virtual clock; the part
// files of a packed file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/uComm.h"
#include "engine/uDeviceUpdate.h"
#include "engine/uFileTransform.h"
#include "engine/uUpgradeFile.h"
#include "formats/PartHeader.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tests/engine/TempFiles.h"
#include "tests/engine/TestNames.h"
#include "tests/support/disk/FileSizeLimit.h"
#include "tools/simdevice/MemoryAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

namespace fs = std::filesystem;
using simdevice::Fault;
using simdevice::Request;
using simdevice::UpgradePersonality;
using test_names::Describe;
using Bytes = std::vector<std::uint8_t>;

constexpr int MCU = 0, FPGA = 1, Video = 2, Font = 3, OSD = 5, EDID = 6;
constexpr int UnknownKind = -1;
// What the flows log for a part of UnknownKind numbered `part`.
std::string UnknownKindLine(int part) {
    return "Part " + std::to_string(part) +
           ": kind id 01020304000000000000000000000000 is not a known kind; the part is not written";
}
// What a wait that timed out adds while it drains the line.
constexpr std::uint64_t DrainMs = TCommand::DrainQuietMs;

// One part of a packed file made by hand, so that broken ones can be made
// too: kind (UnknownKind: an id outside the table), device id, version and a
// body of `size` bytes that differ from part to part.
struct PartSpec {
    int kind;
    std::uint8_t deviceId;
    std::uint8_t major;
    std::uint8_t minor;
    std::size_t size;
};

Bytes MakePart(const PartSpec& p) {
    PartHeader h;
    h.KindId = p.kind == UnknownKind ? TKindId{1, 2, 3, 4} : PartKindIds[static_cast<std::size_t>(p.kind)];
    h.DeviceId = p.deviceId;
    h.VersionMajor = p.major;
    h.VersionMinor = p.minor;
    h.FileSize = static_cast<std::uint32_t>(p.size);
    Bytes body(p.size);
    for (std::size_t i = 0; i < p.size; ++i) body[i] = static_cast<std::uint8_t>(i * 31 + p.deviceId * 7 + p.kind + i / 251);
    h.CheckSum = AddToPartCheckSum(0, body.data(), body.size());
    const PartHeaderBytes header = SerialisePartHeader(h);
    Bytes part(header.begin(), header.end());
    part.insert(part.end(), body.begin(), body.end());
    return part;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Bytes> MakeParts(const std::vector<PartSpec>& specs) {
    std::vector<Bytes> parts;
    for (const PartSpec& s : specs) parts.push_back(MakePart(s));
    return parts;
}

struct LogEntry {
    std::string text;          // without the time stamp when it has one
    bool stamped = false;      // a transaction's line
    std::uint64_t atMs = 0;    // virtual time when written
};

class UpgradeFlowTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        CommApplication = &app;
        events.OnLog = [this](TObject* sender, const std::string& line) {
            static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3})");
            EXPECT_EQ(sender, &update);
            const bool stamped = std::regex_search(line, stamp);
            log.push_back({stamped ? line.substr(23) : line, stamped, clock.NowUs() / 1000});
        };
        events.OnUpdate = [this](TObject* sender) {
            EXPECT_EQ(sender, &update);
            ++updates;
            if (update.OpId == TDeviceUpdate::OpWriteBlock) {
                blockUpdates.push_back({update.PartIndex, update.BlockNo, update.BlockCount});
            }
        };
        update.OnProgressText = [this](const std::string& text) { progress.push_back(text); };
        ASSERT_TRUE(adapter.Open());
    }
    void TearDown() override { CommApplication = nullptr; }

    bool Angle() const { return GetParam(); }
    std::int32_t Run(const std::string& file) {
        startMs = clock.NowUs() / 1000;
        return Angle() ? update.UpgradeAngle(file) : update.UpgradeColon(file);
    }
    std::uint64_t ElapsedMs() { return clock.NowUs() / 1000 - startMs; }
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const Request& r : device->Requests()) sent.push_back(Describe(r));
        return sent;
    }
    // The lines the flow writes itself (no time stamp).
    std::vector<std::string> FlowLines() const {
        std::vector<std::string> lines;
        for (const LogEntry& e : log) {
            if (!e.stamped) lines.push_back(e.text);
        }
        return lines;
    }
    // Virtual times at which the start lines of the named operation were
    // written.
    std::vector<std::uint64_t> StartTimes(const std::string& name) const {
        std::vector<std::uint64_t> times;
        for (const LogEntry& e : log) {
            if (e.stamped && e.text == "------" + name) times.push_back(e.atMs);
        }
        return times;
    }
    std::string WriteFile(const std::vector<Bytes>& parts) { return folder.Write("upgrade.bin", Join(parts)); }
    // Every part of a known kind arrived whole and unchanged, in order.
    void ExpectImages(const std::vector<Bytes>& parts, const std::vector<std::size_t>& written) {
        const auto images = personality.Images();
        ASSERT_EQ(images.size(), written.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(i));
            EXPECT_TRUE(images[i].complete);
            EXPECT_TRUE(images[i].checkSumCorrect);
            EXPECT_TRUE(images[i].bytes == parts[written[i]]);
        }
    }

    struct BlockUpdate {
        std::int32_t partIndex, blockNo, blockCount;
        bool operator==(const BlockUpdate&) const = default;
    };

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    TCommApplication app;
    std::unique_ptr<simdevice::SimulatedDevice> device =
        GetParam() ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
    UpgradePersonality personality{*device};
    simdevice::MemoryAdapter adapter{*device, app, clock};
    TCommApplicationEvents events{&app};
    TDeviceUpdate update;
    file_test::TempDir folder;
    std::vector<LogEntry> log;
    std::vector<std::string> progress;
    std::vector<BlockUpdate> blockUpdates;
    int updates = 0;
    std::uint64_t startMs = 0;
};

TEST_P(UpgradeFlowTest, WritesEveryKnownPart) {
    const auto parts = MakeParts({{MCU, 3, 1, 2, 1000},
                                  {UnknownKind, 9, 0, 0, 50},
                                  {FPGA, 1, 2, 0, 5000},
                                  {FPGA, 2, 2, 1, 0},
                                  {EDID, 0, 1, 0, 300}});
    EXPECT_EQ(Run(WriteFile(parts)), 0);

    ExpectImages(parts, {0, 2, 3, 4});
    EXPECT_TRUE(personality.Complaints().empty());
    EXPECT_EQ(personality.McuSwitches(), (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "10/00",                                                     // boot probe
                          "a1/03", "20/03", "a0/03#0", "a0/03#1",                      // MCU: 1128 bytes
                          "a3/01", "a2/01#0", "a2/01#1", "a2/01#2", "a2/01#3", "a2/01#4", "a2/01#5",
                          "a3/02", "a2/02#0",                                          // a bare header
                          "ad/00", "ac/00#0"}));
    EXPECT_EQ(progress, (std::vector<std::string>{"MCU:1 Version:1.2 Upgrading.......",
                                                  "FPGA:1 Version:2.0 Upgrading.......",
                                                  "FPGA:2 Version:2.1 Upgrading.......",
                                                  "Edid:1 Version:1.0 Upgrading......."}));
    // The part that was not written is named.
    EXPECT_EQ(FlowLines(), (std::vector<std::string>{UnknownKindLine(2)}));
    // The MCU switch is followed by a second's pause before the first block.
    const auto switches = StartTimes("SetMcu");
    const auto blocks = StartTimes("WriteBlock");
    ASSERT_EQ(switches.size(), 1u);
    ASSERT_FALSE(blocks.empty());
    EXPECT_GE(blocks.front() - switches.front(), 1000u);
    EXPECT_LT(blocks.front() - switches.front(), 1100u);

    // One event before the boot probe, one per block written, one per known part.
    EXPECT_EQ(updates, 1 + 10 + 4);
    EXPECT_EQ(blockUpdates.front(), (BlockUpdate{0, 1, 2}));
    EXPECT_EQ(blockUpdates[2], (BlockUpdate{0, 2, 2}));  // the part's own event
    EXPECT_EQ(blockUpdates[3], (BlockUpdate{2, 1, 6}));
    EXPECT_EQ(blockUpdates.back(), (BlockUpdate{4, 1, 1}));
    EXPECT_EQ(update.PartCount, 5);
    EXPECT_EQ(update.Parts[0].Size, 1128);
    EXPECT_EQ(update.Parts[2].DeviceId, 1);
    EXPECT_EQ(update.Parts[3].VersionMinor, 1);
}

TEST_P(UpgradeFlowTest, BlockSizeCodes) {
    // 40128 bytes: at 128-byte blocks the block numbers pass 255.
    const auto parts = MakeParts({{FPGA, 1, 1, 0, 40000}});
    const std::string file = WriteFile(parts);
    const struct {
        std::uint8_t code;
        std::size_t blockSize;
    } cases[] = {{1, 128}, {2, 256}, {3, 512}, {4, 1024}, {5, 2048}, {6, 4096}, {9, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        device->ClearRequests();
        personality.SetBlockSizeCode(c.code);
        EXPECT_EQ(Run(file), 0);
        const auto requests = device->Requests();
        const std::size_t blocks = (40128 + c.blockSize - 1) / c.blockSize;
        ASSERT_EQ(requests.size(), 2 + blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            const Request& r = requests[2 + b];
            EXPECT_EQ(r.data.size(), c.blockSize);
            EXPECT_EQ(r.Param2(), b % 256);
            EXPECT_EQ(r.Param3(), b / 256);
        }
        EXPECT_TRUE(personality.Images().back().bytes == parts[0]);
        EXPECT_EQ(personality.Images().back().blockSize, c.blockSize);
    }
    EXPECT_TRUE(personality.Complaints().empty());
}

TEST_P(UpgradeFlowTest, RefusedBlockSizeEndsTheFlow) {
    // The first part fails, the second is refused: the flow ends there and
    // still reports the first.
    const auto parts = MakeParts({{Video, 1, 1, 0, 3000}, {FPGA, 1, 1, 0, 100}, {Video, 2, 1, 0, 100}});
    personality.InjectFault(Fault::Nack, 0xA4, 1, 3);
    personality.SetBlockSizeCode(0, FPGA);
    EXPECT_EQ(Run(WriteFile(parts)), -1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/00", "a5/01", "a4/01#0", "a4/01#1", "a4/01#1", "a4/01#1",
                                                "a3/01"}));
    EXPECT_EQ(FlowLines(), (std::vector<std::string>{"Fail File 1"}));
}

TEST_P(UpgradeFlowTest, BlocksAreRetried) {
    // Refused once, answer lost once, dropped once: each block is sent again
    // with the same data and the part arrives whole.
    const auto parts = MakeParts({{Font, 4, 1, 0, 4000}});  // 5 blocks
    personality.InjectFault(Fault::Nack, 0xA6, 1);
    personality.InjectFault(Fault::DropReply, 0xA6, 2);
    personality.InjectFault(Fault::Silence, 0xA6, 4);
    EXPECT_EQ(Run(WriteFile(parts)), 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/00", "a7/04", "a6/04#0", "a6/04#1", "a6/04#1", "a6/04#2",
                                                "a6/04#2", "a6/04#3", "a6/04#4", "a6/04#4"}));
    ExpectImages(parts, {0});
    EXPECT_TRUE(personality.Complaints().empty());
    const auto requests = device->Requests();
    for (std::size_t i : {3u, 5u, 8u}) {
        EXPECT_EQ(requests[i].data, requests[i + 1].data);
        EXPECT_EQ(requests[i].text == requests[i + 1].text, !Angle());  // angle: a new sequence number
    }
    EXPECT_TRUE(FlowLines().empty());
    // Two blocks waited out their time, a middle one 70 s and the last 100 s,
    // and the line was drained after each.
    EXPECT_GT(ElapsedMs(), 170000u + 2 * DrainMs);
    EXPECT_LT(ElapsedMs(), 171000u + 2 * DrainMs);
}

TEST_P(UpgradeFlowTest, BlockTimeOuts) {
    // Three blocks, each silent once: first and last wait 100 s, the middle
    // 70 s; then the line is drained before the retry.
    const auto parts = MakeParts({{Video, 5, 1, 0, 2000}});
    for (std::uint16_t b : {0, 1, 2}) personality.InjectFault(Fault::Silence, 0xA4, b);
    EXPECT_EQ(Run(WriteFile(parts)), 0);
    const auto starts = StartTimes("WriteBlock");
    ASSERT_EQ(starts.size(), 6u);
    const std::uint64_t waits[] = {100000, 70000, 100000};
    for (std::size_t b = 0; b < 3; ++b) {
        const std::uint64_t gap = starts[2 * b + 1] - starts[2 * b];
        EXPECT_GT(gap, waits[b] + DrainMs) << b;
        EXPECT_LE(gap, waits[b] + DrainMs + 20) << b;
    }
}

TEST_P(UpgradeFlowTest, FailedPartsDoNotStopTheFlow) {
    const auto parts = MakeParts({{FPGA, 1, 1, 0, 3000},
                                  {UnknownKind, 0, 0, 0, 10},
                                  {Video, 1, 1, 0, 1000},
                                  {FPGA, 2, 1, 0, 2000}});
    personality.InjectFault(Fault::Nack, 0xA2, 2, 3);  // part 1, a middle block
    personality.InjectFault(Fault::Silence, 0xA2, 2, 3);  // part 4, its last block
    EXPECT_EQ(Run(WriteFile(parts)), -1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/00", "a3/01", "a2/01#0", "a2/01#1", "a2/01#2", "a2/01#2",
                                                "a2/01#2", "a5/01", "a4/01#0", "a4/01#1", "a3/02", "a2/02#0",
                                                "a2/02#1", "a2/02#2", "a2/02#2", "a2/02#2"}));
    // Part numbers count the unknown part, which is named when it is met;
    // the failure lines come after all parts.
    EXPECT_EQ(FlowLines(), (std::vector<std::string>{UnknownKindLine(2), "Fail File 1", "Fail File 4"}));
    EXPECT_EQ(log[log.size() - 3].text, ":------TIMEO");
    const auto images = personality.Images();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_FALSE(images[0].complete);
    EXPECT_TRUE(images[1].bytes == parts[2]);
    EXPECT_FALSE(images[2].complete);
    EXPECT_GT(ElapsedMs(), 300000u);  // the last block waited 3 x 100 s
}

TEST_P(UpgradeFlowTest, DeviceGoesSilentMidPart) {
    const auto parts = MakeParts({{OSD, 1, 1, 0, 6000}, {EDID, 1, 1, 0, 100}});
    personality.GoSilentAt(0xAA, 3);
    EXPECT_EQ(Run(WriteFile(parts)), -1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/00", "ab/01", "aa/01#0", "aa/01#1", "aa/01#2", "aa/01#3",
                                                "aa/01#3", "aa/01#3", "ad/01", "ad/01", "ad/01"}));
    EXPECT_EQ(FlowLines(), (std::vector<std::string>{"Fail File 1"}));
    EXPECT_GT(ElapsedMs(), 3 * 70000u + 3 * 700u + 6 * DrainMs);
    EXPECT_LT(ElapsedMs(), 3 * 70000u + 3 * 700u + 6 * DrainMs + 200u);
}

TEST_P(UpgradeFlowTest, McuSwitch) {
    const auto parts = MakeParts({{MCU, 254, 1, 0, 100}, {FPGA, 1, 1, 0, 100}});
    const std::string file = WriteFile(parts);
    const struct {
        int failures;
        std::int32_t result;
        std::vector<std::string> sent;
    } cases[] = {
        {2, 0, {"10/00", "a1/fe", "20/fe", "20/fe", "20/fe", "a0/fe#0", "a3/01", "a2/01#0"}},
        {3, -1, {"10/00", "a1/fe", "20/fe", "20/fe", "20/fe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        device->ClearRequests();
        personality.InjectFault(Fault::Silence, 0x20, {}, c.failures);
        EXPECT_EQ(Run(file), c.result);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_TRUE(FlowLines().empty());
    }
}

TEST_P(UpgradeFlowTest, BootProbe) {
    const auto parts = MakeParts({{FPGA, 1, 1, 0, 100}});
    const std::string file = WriteFile(parts);
    const struct {
        int failures;
        std::int32_t result;
        std::size_t requests;
    } cases[] = {{2, 0, 5}, {3, -1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        device->ClearRequests();
        personality.InjectFault(Fault::Silence, 0x10, {}, c.failures);
        EXPECT_EQ(Run(file), c.result);
        EXPECT_EQ(device->Requests().size(), c.requests);
        // A part written is followed by its quiet wait.
        const std::uint64_t quiet = c.result == 0 ? TDeviceUpdate::QuietAfterPartMs : 0;
        EXPECT_GE(ElapsedMs(), c.failures * (700u + DrainMs) + quiet);
        EXPECT_LT(ElapsedMs(), c.failures * (700u + DrainMs) + quiet + 100u);
    }
    EXPECT_TRUE(FlowLines().empty());
}

TEST_P(UpgradeFlowTest, EmptyFileOnlyProbes) {
    EXPECT_EQ(Run(folder.Write("empty.bin", {})), 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/00"}));
    EXPECT_EQ(update.PartCount, 0);
    EXPECT_EQ(updates, 1);
}

TEST_P(UpgradeFlowTest, ClosedLinkSendsNothing) {
    adapter.Close();
    app.LogDetail = true;
    EXPECT_EQ(Run(WriteFile(MakeParts({{FPGA, 1, 1, 0, 100}}))), -1);
    // Each try of the boot probe is refused at once.
    EXPECT_EQ(FlowLines().size(), 0u);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_TRUE(log[0].text.ends_with("------GetBoot"));
    EXPECT_EQ(log[5].text, "------NACK");
    EXPECT_EQ(ElapsedMs(), 0u);
}

TEST_P(UpgradeFlowTest, StopEndsTheFlow) {
    // The first part fails (3 x NACK on its block 1); the MCU part follows.
    const auto parts = MakeParts({{FPGA, 1, 1, 0, 3000}, {MCU, 1, 1, 0, 3000}, {Video, 1, 1, 0, 3000}});
    const std::string file = WriteFile(parts);
    struct Case {
        const char* name;
        std::uint8_t silentSub;  // 0: none
        std::optional<std::uint16_t> silentBlock;
        std::size_t afterRequests;  // stop once the device has seen this many requests
        std::size_t passes;         // ... and this many pump passes more went by
        std::vector<std::string> lines;
        std::string lastTransactionLine;
    };
    const Case cases[] = {
        {"in the boot probe", 0x10, {}, 1, 3, {}, "------NACK"},
        {"in the pause after the MCU switch", 0, {}, 8, 5, {"Fail File 1"}, "------ACK"},
        {"in a block wait", 0xA0, 0, 9, 10, {"Fail File 1"}, "------NACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->ClearRequests();
        personality.ClearFaults();
        log.clear();
        personality.InjectFault(Fault::Nack, 0xA2, 1, 3);
        if (c.silentSub != 0) personality.InjectFault(Fault::Silence, c.silentSub, c.silentBlock);
        std::size_t passes = 0;
        msgpump::ScopedMessagePump pump([&] {
            if (device->Requests().size() >= c.afterRequests && ++passes == c.passes) update.Cancel();
        });
        EXPECT_EQ(Run(file), -1);
        EXPECT_TRUE(update.Stopped);
        EXPECT_EQ(device->Requests().size(), c.afterRequests);
        EXPECT_EQ(FlowLines(), c.lines);
        ASSERT_GE(log.size(), 1u + c.lines.size());
        EXPECT_EQ(log[log.size() - 1 - c.lines.size()].text, c.lastTransactionLine);
        EXPECT_LT(ElapsedMs(), 5000u);
    }
}

// The UDP link's peer port, closed and opened again as a device program that
// restarts its service does, the device keeping its state; watched on every
// pump pass of the waits.
class ClosingPort {
public:
    ClosingPort(simdevice::MemoryAdapter& adapter, platform::VirtualClock& clock,
                const simdevice::SimulatedDevice& device)
        : adapter_(adapter), clock_(clock), device_(device) {}

    // Closes the port once the device has taken AfterRequests requests and
    // opens it again ForMs later (never for 0), as Watch finds; the link
    // reports what it sends meanwhile as not delivered, for the reason Why.
    void Close(std::size_t AfterRequests, std::uint64_t ForMs, int Why = ECONNREFUSED) {
        afterRequests_ = AfterRequests;
        forMs_ = ForMs;
        why_ = Why;
        closedAtMs_.reset();
        openedAtMs_.reset();
        reachedAtMs_.reset();
    }
    // Run on every pump pass.
    void Watch() {
        const std::uint64_t now = clock_.NowUs() / 1000;
        const std::size_t taken = device_.Requests().size();
        if (!closedAtMs_ && taken >= afterRequests_) {
            closedAtMs_ = now;
            takenWhenClosed_ = taken;
            adapter_.SetPortClosed(true, why_);
        } else if (closedAtMs_ && !openedAtMs_ && forMs_ != 0 && now >= *closedAtMs_ + forMs_) {
            openedAtMs_ = now;
            adapter_.SetPortClosed(false);
        } else if (openedAtMs_ && !reachedAtMs_ && taken > takenWhenClosed_) {
            reachedAtMs_ = now;
        }
    }
    std::uint64_t ClosedAtMs() const { return closedAtMs_.value_or(0); }
    // When the port opened again, and when the device next took a request.
    std::optional<std::uint64_t> OpenedAtMs() const { return openedAtMs_; }
    std::optional<std::uint64_t> ReachedAtMs() const { return reachedAtMs_; }

private:
    simdevice::MemoryAdapter& adapter_;
    platform::VirtualClock& clock_;
    const simdevice::SimulatedDevice& device_;
    std::size_t afterRequests_ = SIZE_MAX;  // not armed
    std::uint64_t forMs_ = 0;
    int why_ = ECONNREFUSED;
    std::optional<std::uint64_t> closedAtMs_, openedAtMs_, reachedAtMs_;
    std::size_t takenWhenClosed_ = 0;
};

std::string UndeliveredLine(int why = ECONNREFUSED) {
    return "------" + simdevice::MemoryAdapter::UndeliveredReason(why);
}

// The stamped lines of the log, from the first one that is Line's start on.
std::vector<std::string> StampedFrom(const std::vector<LogEntry>& log, const std::string& line) {
    std::vector<std::string> lines;
    for (const LogEntry& e : log) {
        if (e.stamped && (!lines.empty() || e.text == line)) lines.push_back(e.text);
    }
    return lines;
}

TEST_P(UpgradeFlowTest, APeerOutOfReachForAWhileDuringABlockIsReachedWithinTheBlocksTry) {
    ASSERT_TRUE(adapter.Open(static_cast<std::int32_t>(TDevType::UDP)));
    struct Case {
        const char* name;
        std::uint64_t closedMs;
        int why;
    };
    // Blocks 0 and 1 of the first part go through first: block 2 meets the
    // closed port. Its try waits 70 s for the answer.
    const Case cases[] = {
        {"port closed for 1.5 s", 1500, ECONNREFUSED},
        {"port closed for 6 s", 6000, ECONNREFUSED},
        {"host unreachable for 3 s", 3000, EHOSTUNREACH},
        // Not a peer out of reach, yet not delivered all the same.
        {"datagrams too long for 3 s", 3000, EMSGSIZE},
    };
    ClosingPort port(adapter, clock, *device);
    msgpump::ScopedMessagePump pump([&] { port.Watch(); });
    std::uint8_t deviceId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parts the device has not had yet, so that each shows as new.
        ++deviceId;
        const auto parts = MakeParts({{FPGA, deviceId, 1, 0, 5000}, {Video, deviceId, 1, 0, 300}});
        const std::string file = WriteFile(parts);
        device->ClearRequests();
        log.clear();
        port.Close(4, c.closedMs, c.why);
        EXPECT_EQ(Run(file), 0);

        // Every part arrived whole, each block acknowledged, the replies in
        // step.
        const auto images = personality.Images();
        ASSERT_GE(images.size(), parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& image = images[images.size() - parts.size() + i];
            EXPECT_TRUE(image.complete && image.checkSumCorrect && image.bytes == parts[i]) << "part " << i + 1;
        }
        EXPECT_TRUE(personality.Complaints().empty());
        EXPECT_TRUE(FlowLines().empty());
        // The block's one try told why once and was answered; the device
        // had each request once.
        const auto lines = StampedFrom(log, UndeliveredLine(c.why));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], "------ACK");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), UndeliveredLine(c.why)), 1);
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const LogEntry& e) { return e.text == ":------TIMEO"; }),
                  0);
        const auto sent = Sent();
        EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size())
            << ::testing::PrintToString(sent);
        // The device was reached about 2 s after its port opened at most.
        ASSERT_TRUE(port.OpenedAtMs() && port.ReachedAtMs());
        EXPECT_GE(*port.ReachedAtMs(), *port.OpenedAtMs());
        EXPECT_LE(*port.ReachedAtMs() - *port.OpenedAtMs(), static_cast<std::uint64_t>(TCommand::ResendAfterMs) + 20);
    }
}

TEST_P(UpgradeFlowTest, APeerOutOfReachForGoodEndsTheRunAfterTheTriesTimeOuts) {
    ASSERT_TRUE(adapter.Open(static_cast<std::int32_t>(TDevType::UDP)));
    const std::string file = WriteFile(MakeParts({{FPGA, 1, 1, 0, 5000}, {Video, 2, 1, 0, 300}}));
    ClosingPort port(adapter, clock, *device);
    port.Close(4, 0);
    msgpump::ScopedMessagePump pump([&] { port.Watch(); });
    EXPECT_EQ(Run(file), -1);

    // Each of block 2's three tries tells why once and ends at its time-out,
    // as a silent try does; then the second part's block-size read, whose
    // failure ends the flow.
    std::vector<std::string> expected;
    for (const char* op : {"WriteBlock", "WriteBlock", "WriteBlock", "ReadBlockCount", "ReadBlockCount",
                           "ReadBlockCount"}) {
        expected.insert(expected.end(), {"------" + std::string(op), UndeliveredLine(), ":------TIMEO"});
    }
    expected.erase(expected.begin());  // from the first try's reason on
    EXPECT_EQ(StampedFrom(log, UndeliveredLine()), expected);
    EXPECT_EQ(StartTimes("WriteBlock").size(), 2u + 3u);
    EXPECT_EQ(FlowLines(), (std::vector<std::string>{"Fail File 1"}));
    EXPECT_EQ(device->Requests().size(), 4u);
    // Each try waited its own time-out, then the line was drained; a block's
    // try sent its request every 2 s meanwhile, a block-size read's once.
    const auto blocks = StartTimes("WriteBlock");
    for (std::size_t i = blocks.size() - 2; i < blocks.size(); ++i) {
        const std::uint64_t gap = blocks[i] - blocks[i - 1];
        EXPECT_GT(gap, TDeviceUpdate::InnerBlockTimeout + DrainMs) << i;
        EXPECT_LE(gap, TDeviceUpdate::InnerBlockTimeout + DrainMs + 20) << i;
    }
    const std::uint64_t waited = 3 * (TDeviceUpdate::InnerBlockTimeout + TDeviceUpdate::ProbeTimeout + 2 * DrainMs);
    EXPECT_GT(clock.NowUs() / 1000 - port.ClosedAtMs(), waited);
    EXPECT_LT(clock.NowUs() / 1000 - port.ClosedAtMs(), waited + 200);
    EXPECT_EQ(adapter.UndeliveredTransfers(), 3u * (TDeviceUpdate::InnerBlockTimeout / TCommand::ResendAfterMs) + 3u);
}

TEST_P(UpgradeFlowTest, AShortTryToAClosedPortIsNotSentAgainWithinIt) {
    ASSERT_TRUE(adapter.Open(static_cast<std::int32_t>(TDevType::UDP)));
    // The boot probe waits 0.7 s: its first try meets the closed port and
    // ends at its time-out; the second is answered.
    ClosingPort port(adapter, clock, *device);
    port.Close(0, 1000);
    port.Watch();
    msgpump::ScopedMessagePump pump([&] { port.Watch(); });
    EXPECT_EQ(Run(WriteFile(MakeParts({{FPGA, 1, 1, 0, 100}}))), 0);
    const auto lines = StampedFrom(log, "------GetBoot");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"------GetBoot", UndeliveredLine(), ":------TIMEO", "------GetBoot",
                                        "------ACK"}));
    EXPECT_EQ(adapter.UndeliveredTransfers(), 1u);
}

TEST_P(UpgradeFlowTest, AStopWhileAPeerIsOutOfReachEndsTheFlowAtOnce) {
    ASSERT_TRUE(adapter.Open(static_cast<std::int32_t>(TDevType::UDP)));
    ClosingPort port(adapter, clock, *device);
    port.Close(4, 0);
    // Stop once the block's request went out again at least once.
    std::optional<std::uint64_t> stoppedAtMs;
    msgpump::ScopedMessagePump pump([&] {
        port.Watch();
        const std::uint64_t now = clock.NowUs() / 1000;
        if (!stoppedAtMs && !log.empty() && log.back().text == UndeliveredLine() &&
            now >= log.back().atMs + TCommand::ResendAfterMs + 1000) {
            stoppedAtMs = now;
            update.Cancel();
        }
    });
    EXPECT_EQ(Run(WriteFile(MakeParts({{FPGA, 1, 1, 0, 5000}}))), -1);
    EXPECT_TRUE(update.Stopped);
    ASSERT_TRUE(stoppedAtMs);
    EXPECT_EQ(adapter.UndeliveredTransfers(), 2u);
    EXPECT_EQ(StampedFrom(log, UndeliveredLine()), (std::vector<std::string>{UndeliveredLine(), "------NACK"}));
    EXPECT_TRUE(FlowLines().empty());
    EXPECT_LE(clock.NowUs() / 1000 - *stoppedAtMs, 20u);
}

TEST_P(UpgradeFlowTest, BrokenFilesAreRefusedBeforeAnyByte) {
    const Bytes good = MakePart({FPGA, 1, 1, 0, 1000});
    Bytes wrongSum = MakePart({Video, 2, 1, 0, 500});
    wrongSum[PartHeader::kCheckSumOffset + 1] ^= 1;
    Bytes tooMany;
    for (int i = 0; i < 256; ++i) {
        const Bytes p = MakePart({FPGA, static_cast<std::uint8_t>(i), 1, 0, 0});
        tooMany.insert(tooMany.end(), p.begin(), p.end());
    }
    const struct {
        const char* name;
        Bytes bytes;
        const char* line;  // begins the log line
    } cases[] = {
        {"header cut short", Join({good, Bytes(good.begin(), good.begin() + 60)}), "Part 2: header cut short"},
        {"body cut short", Join({good, Bytes(good.begin(), good.end() - 1)}), "Part 2: body of 1000 bytes runs"},
        {"wrong sum", Join({good, wrongSum}), "Part 2: body sums to"},
        {"too many parts", tooMany, "Part 256: a packed file holds at most 255 parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        updates = 0;
        EXPECT_EQ(Run(folder.Write("broken.bin", c.bytes)), -1);
        ASSERT_EQ(FlowLines().size(), 1u);
        EXPECT_TRUE(FlowLines()[0].starts_with(c.line)) << FlowLines()[0];
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(updates, 0);
    }

    // A part so large that even the largest blocks would need more than
    // 65536 block numbers (a sparse file: its bytes are never read).
    {
        log.clear();
        PartHeader h;
        h.KindId = PartKindIds[FPGA];
        h.FileSize = 65536u * 4096u;
        const PartHeaderBytes header = SerialisePartHeader(h);
        const std::string name = folder.Write("huge.bin", Bytes(header.begin(), header.end()));
        fs::resize_file(name, 128 + std::uintmax_t{h.FileSize});
        EXPECT_EQ(Run(name), -1);
        ASSERT_EQ(FlowLines().size(), 1u);
        EXPECT_TRUE(FlowLines()[0].starts_with("Part 1: needs 65537 blocks of 4096 bytes")) << FlowLines()[0];
    }
    // Unreadable: a folder in place of the file.
    {
        log.clear();
        fs::create_directory(folder.path() / "folder.bin");
        EXPECT_EQ(Run((folder.path() / "folder.bin").string()), -1);
        EXPECT_EQ(FlowLines().size(), 1u);
    }
    // Missing: -1 with no line of the flow.
    {
        log.clear();
        EXPECT_EQ(Run((folder.path() / "missing.bin").string()), -1);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_TRUE(device->Requests().empty());
    EXPECT_EQ(device->NoiseBytes(), 0u);
    EXPECT_EQ(ElapsedMs(), 0u);
}

TEST_P(UpgradeFlowTest, PartNeedingTooManyBlocksOfTheAskedSize) {
    // 65536 blocks of 128 bytes hold 8 MiB: one byte more cannot be numbered.
    const Bytes big = MakePart({FPGA, 1, 1, 0, 65536u * 128u - 128u + 1u});
    const Bytes small = MakePart({Video, 1, 1, 0, 100});
    personality.SetBlockSizeCode(1);
    EXPECT_EQ(Run(WriteFile({big, small})), -1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"10/00", "a3/01", "a5/01", "a4/01#0", "a4/01#1"}));
    EXPECT_EQ(FlowLines(), (std::vector<std::string>{"Part 1: needs 65537 blocks of 128 bytes, more than 65536",
                                                     "Fail File 1"}));
}

INSTANTIATE_TEST_SUITE_P(Protocols, UpgradeFlowTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Angle" : "Colon"; });

// The link object a split logs through, and the lines it logged.
struct SplitLog {
    SplitLog() {
        CommApplication = &app;
        events.OnLog = [this](TObject*, const std::string& line) { lines.push_back(line); };
    }
    ~SplitLog() { CommApplication = nullptr; }
    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> lines;
};

TEST(UpgradeSplitTest, PartFilesMatchTheParts) {
    CommApplication = nullptr;
    file_test::TempDir folder;
    // A packed file from the pack writer.
    TFileTransform pack;
    const std::vector<std::size_t> sizes = {5000, 0, 9000};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Bytes body(sizes[i]);
        for (std::size_t j = 0; j < body.size(); ++j) body[j] = static_cast<std::uint8_t>(j * (i + 3));
        PackEntry entry;
        entry.Path.Set(folder.Write("source" + std::to_string(i) + ".dat", body));
        entry.Kind = static_cast<std::int32_t>(i);
        entry.DeviceId = static_cast<std::int32_t>(i + 1);
        entry.Version = 1.5;
        pack.Add(entry);
    }
    const std::string packed = (folder.path() / "packed.bin").string();
    ASSERT_EQ(pack.Pack(packed), 0) << pack.ErrorText();
    const Bytes all = file_test::ReadFile(packed);
    // A stale part file is replaced.
    folder.Write("2dat.bin", Bytes(50000, 0xAA));

    TDeviceUpdate update;
    ASSERT_EQ(update.SplitFile(packed), 0);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Bytes part = file_test::ReadFile(folder.path() / (std::to_string(i + 1) + "dat.bin"));
        ASSERT_EQ(part.size(), 128 + sizes[i]);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + static_cast<std::ptrdiff_t>(offset)));
        offset += part.size();
    }
    EXPECT_EQ(offset, all.size());
    EXPECT_FALSE(fs::exists(folder.path() / "4dat.bin"));

    // The index of the same file, as the flows and the logo writer see it.
    ASSERT_EQ(update.LoadFromFile(packed), 0);
    EXPECT_EQ(update.PartCount, 3);
    EXPECT_EQ(update.Parts[2].Size, 128 + 9000);
    EXPECT_EQ(update.Parts[2].VersionMajor, 1);
    EXPECT_EQ(update.Parts[2].VersionMinor, 5);
    EXPECT_EQ(TDeviceUpdate::KindOf(update.Parts[1].KindId), 1);
    uComm::TLogoUpdateBase logos;
    ASSERT_EQ(logos.LoadFromFile(packed), 0);
    EXPECT_EQ(logos.PartCount, 3);
    EXPECT_EQ(logos.Parts[0].Size, 128 + 5000);
    EXPECT_EQ(logos.Parts[2].DeviceId, 3);

    folder.Write("0dat.bin", Bytes(3));
    update.DeleteSplitFiles(packed);
    for (int n = 0; n <= 3; ++n) EXPECT_FALSE(fs::exists(folder.path() / (std::to_string(n) + "dat.bin"))) << n;
    EXPECT_TRUE(fs::exists(packed));
}

TEST(UpgradeSplitTest, BrokenFileWritesNoPartFile) {
    SplitLog log;
    file_test::TempDir folder;
    Bytes bytes = MakePart({FPGA, 1, 1, 0, 300});
    const Bytes second = MakePart({FPGA, 2, 1, 0, 300});
    bytes.insert(bytes.end(), second.begin(), second.end() - 10);
    const std::string packed = folder.Write("cut.bin", bytes);
    TDeviceUpdate update;
    EXPECT_EQ(update.SplitFile(packed), -1);
    EXPECT_FALSE(fs::exists(folder.path() / "1dat.bin"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].starts_with("Part 2: body of 300 bytes runs")) << log.lines[0];
    uComm::TLogoUpdateBase logos;
    EXPECT_EQ(logos.LoadFromFile(packed), -1);
    EXPECT_EQ(logos.PartCount, 0);
    EXPECT_EQ(log.lines.size(), 2u);
}

// A part file that cannot be written is refused with the system's reason, and
// what stood under its name before is left as it was.
TEST(UpgradeSplitTest, PartFileThatCannotBeWrittenIsRefusedWithTheReason) {
    SplitLog log;
    file_test::TempDir folder;
    const std::string packed = folder.Write("packed.bin", MakePart({FPGA, 1, 1, 0, 20000}));
    const Bytes stale(300, 0xAA);
    folder.Write("1dat.bin", stale);
    TDeviceUpdate update;

    {
        // The disk fills after 4 KiB of the part.
        disk_test::TFileSizeLimit full(4096);
        EXPECT_EQ(update.SplitFile(packed), -1);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].starts_with("Cannot write the part file: ")) << log.lines[0];
    EXPECT_TRUE(log.lines[0].ends_with(std::string(": ") + std::strerror(EFBIG))) << log.lines[0];
    EXPECT_EQ(file_test::ReadFile(folder / "1dat.bin"), stale);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"1dat.bin", "packed.bin"}));

    // The packed file reached through a descriptor: its name's folder is one
    // where no file can be made.
    log.lines.clear();
    const int fd = ::open(packed.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string throughDescriptor = "/proc/self/fd/" + std::to_string(fd);
    EXPECT_EQ(update.SplitFile(throughDescriptor), -1);
    ::close(fd);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].starts_with("Cannot write the part file: ")) << log.lines[0];
    EXPECT_NE(log.lines[0].find("/proc/self/fd/1dat.bin"), std::string::npos) << log.lines[0];
}

}  // namespace

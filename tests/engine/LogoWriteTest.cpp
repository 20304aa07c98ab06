// Logo writes over colon lines, angle frames and the USB-HID device, against
// the simulated device's owner-information personality on the virtual clock:
// whole parts with their headers, block sizes, time-outs, failing steps, stop
// and broken logo files.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/uComm.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "tests/engine/TempFiles.h"
#include "tests/engine/TestNames.h"
#include "tests/support/simfixtures/LogoFile.h"
#include "tests/support/simfixtures/OwnerInfoRig.h"

namespace {

namespace fs = std::filesystem;
using simdevice::Fault;
using simdevice::OwnerInfoLink;
using simdevice::OwnerInfoPersonality;
using simdevice::Request;
using test_names::Describe;
using test_names::LinkName;
using uComm::TDeviceUpdateLogo;
using Bytes = std::vector<std::uint8_t>;

// Concatenates the parts in order to build a logo file holding several parts back to back; for
// example, a 3128-byte part and a 728-byte part join into a 3856-byte file.
Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The part as the device should hold it: zero-padded to whole blocks.
Bytes Padded(Bytes part, std::size_t blockSize) {
    // Rounds the size up to a whole number of blocks and fills the rest with zeros: 3128 bytes at
    // 1024 gives (3128 + 1023) / 1024 = 4 blocks, so 4096 bytes with 968 zeros. A size that is
    // already whole stays as it is.
    part.resize((part.size() + blockSize - 1) / blockSize * blockSize, 0);
    return part;
}

// Each test runs once per link kind. gtest builds a fresh fixture for every test, so each test
// gets a new rig made from GetParam(), a new writer and an empty temporary folder.
class LogoWriteTest : public ::testing::TestWithParam<OwnerInfoLink> {
protected:
    void SetUp() override {
        // Over USB-HID a device must be selected before any write, and a failed selection ends the
        // test here.
        if (GetParam() == OwnerInfoLink::Usb) {
            ASSERT_TRUE(logo->UsbCommand.SelectDevice(0));
        }
    }

    // Every value other than Colon and Angle takes the USB-HID writer.
    std::int32_t Write(const std::string& file) {
        switch (GetParam()) {
        case OwnerInfoLink::Colon: return logo->WriteLogoColon(file);
        case OwnerInfoLink::Angle: return logo->WriteLogoAngle(file);
        default: return logo->WriteLogoDKR(file);
        }
    }
    // Returns the device's recorded requests in the order they were sent, each rendered by
    // Describe so a whole run can be compared with one list of strings.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const Request& r : rig.Device().Requests()) sent.push_back(Describe(r));
        return sent;
    }
    // Virtual times of the start lines of an operation.
    std::vector<std::uint64_t> StartTimes(const std::string& name) const {
        // Only stamped lines whose text is exactly "------" plus the name count, so other lines
        // that merely contain the name are skipped. The result holds virtual-clock times in
        // milliseconds.
        std::vector<std::uint64_t> times;
        for (const auto& line : rig.Log()) {
            if (line.stamped && line.text == "------" + name) times.push_back(line.atMs);
        }
        return times;
    }
    OwnerInfoPersonality& Device() { return rig.Personality(); }

    simdevice::OwnerInfoRig rig{GetParam()};
    std::unique_ptr<TDeviceUpdateLogo> logo = std::make_unique<TDeviceUpdateLogo>();
    file_test::TempDir folder;
};

TEST_P(LogoWriteTest, WritesEachPartWholeWithItsOwnLogoNumber) {
    const Bytes first = simdevice::MakeLogoPart(1, 3000);  // 3128 bytes
    const Bytes second = simdevice::MakeLogoPart(2, 600);  // 728 bytes
    // Logo 2 gets code 2, which is 256-byte blocks, while logo 1 keeps 1024-byte blocks.
    Device().SetLogoCode(2, 2);                             // 256-byte blocks for logo 2
    int updates = 0;
    TCommApplicationEvents events(CommApplication);
    events.OnUpdate = [&](TObject* sender) {
        EXPECT_EQ(sender, logo.get());
        ++updates;
    };

    EXPECT_EQ(Write(folder.Write("logo.bin", Join({first, second}))), 0);

    // Part 1 at 3128 bytes makes 4 blocks of 1024 (#0 to #3). Part 2 at 728 bytes makes 3 blocks
    // of 256 (#0 to #2). Each part's blocks are numbered from 0 after the part's own f5 request.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"f5/01", "f4/01#0", "f4/01#1", "f4/01#2", "f4/01#3", "f5/02",
                                                "f4/02#0", "f4/02#1", "f4/02#2"}));
    const auto logos = Device().Logos();
    ASSERT_EQ(logos.size(), 2u);
    EXPECT_EQ(logos[0].blockSize, 1024u);
    EXPECT_EQ(logos[0].Bytes(), Padded(first, 1024));  // the last block: 56 bytes and 968 zeros
    EXPECT_EQ(logos[1].blockSize, 256u);
    EXPECT_EQ(logos[1].Bytes(), Padded(second, 256));
    EXPECT_TRUE(Device().Complaints().empty());
    for (const Request& r : rig.Device().Requests()) EXPECT_TRUE(r.SumsCorrect()) << Describe(r);

    // One event at the start, one per block, one per part.
    EXPECT_EQ(updates, 1 + 7 + 2);
    EXPECT_EQ(logo->PartCount, 2);
    // Over colon lines the part index moves after each part, otherwise before.
    EXPECT_EQ(logo->PartIndex, GetParam() == OwnerInfoLink::Colon ? 2 : 1);
    // 728 / 256 = 2 whole blocks, with a remainder of 216 bytes.
    EXPECT_EQ(logo->BlockCount, 2);  // full blocks of the last part
    EXPECT_EQ(logo->BlockNo, 2);
    EXPECT_EQ(StartTimes("ReadBlockCount").size(), 2u);
    EXPECT_EQ(StartTimes("WriteBlock").size(), 7u);
}

TEST_P(LogoWriteTest, FirstAndLastBlockOfAPartWaitLonger) {
    struct Case {
        std::size_t body;
        std::vector<std::int32_t> timeouts;
    };
    // 3000 + 128 = 3128 bytes makes 4 blocks at 1024, the last holding 56 bytes. 3968 + 128 = 4096
    // bytes makes exactly 4 blocks. 600 + 128 = 728 bytes makes a single block, which is both
    // first and last and so waits 100000.
    const Case cases[] = {
        {3000, {100000, 70000, 70000, 100000}},  // a remainder block last
        {3968, {100000, 70000, 70000, 100000}},  // 4096 bytes: no remainder block
        {600, {100000}},                         // shorter than one block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The rig and the writer live on across cases, so requests and log are cleared before each
        // case.
        rig.Device().ClearRequests();
        rig.ClearLog();
        // Every block's first try goes unanswered, so each start line is
        // followed by the block's whole wait.
        for (std::uint16_t b = 0; b < c.timeouts.size(); ++b) {
            Device().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, b);
        }
        ASSERT_EQ(Write(folder.Write("logo.bin", simdevice::MakeLogoPart(7, c.body))), 0);
        const auto starts = StartTimes("WriteBlock");
        // Each block is tried twice, the silent first try and the answered retry, so there are two
        // start lines per block.
        ASSERT_EQ(starts.size(), 2 * c.timeouts.size());
        // Over the serial or UDP link the line is drained after a time-out.
        const std::uint64_t drain = GetParam() == simdevice::OwnerInfoLink::Usb ? 0 : TCommand::DrainQuietMs;
        for (std::size_t b = 0; b < c.timeouts.size(); ++b) {
            const std::uint64_t waited = starts[2 * b + 1] - starts[2 * b];
            // The USB-HID block pauses 300 ms between its frame and its data.
            EXPECT_GT(waited, static_cast<std::uint64_t>(c.timeouts[b]) + drain) << b;
            EXPECT_LT(waited, static_cast<std::uint64_t>(c.timeouts[b]) + drain + 400) << b;
        }
    }
}

TEST_P(LogoWriteTest, BlockIndexAbove255GoesInParam3) {
    Device().SetLogoCode(1);                          // 128-byte blocks
    // 33000 + 128 = 33128 bytes at 128 per block is 258.8, so 259 blocks numbered 0 to 258.
    const Bytes part = simdevice::MakeLogoPart(3, 33000);  // 259 blocks
    ASSERT_EQ(Write(folder.Write("logo.bin", part)), 0);
    const auto requests = rig.Device().Requests();
    ASSERT_EQ(requests.size(), 1u + 259u);
    // Request 0 is the block-count ask, so block k is request k + 1. Block 256 = 1 × 256 + 0 puts
    // 0 in Param2 and 1 in Param3.
    EXPECT_EQ(requests[257].Param2(), 0);  // block 256
    EXPECT_EQ(requests[257].Param3(), 1);
    EXPECT_EQ(requests.back().Value16(), 258);
    ASSERT_EQ(Device().Logos().size(), 1u);
    EXPECT_EQ(Device().Logos()[0].Bytes(), Padded(part, 128));
}

TEST_P(LogoWriteTest, FailuresEndTheWrite) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t result;
        std::vector<std::string> sent;
    };
    // Without faults the file below is sent as f5/01, f4/01#0, f4/01#1, f5/02, f4/02#0. Three
    // failures of one step end the write with -1. Fewer failures are retried and the write goes
    // on, which is why the counts of two and one still return 0.
    const Case cases[] = {
        {"block size 0 refused", [&] { Device().SetLogoCode(0); }, -1, {"f5/01"}},
        // 2048 bytes is an upgrade block size, not a logo one.
        {"block size 5 refused", [&] { Device().SetLogoCode(5); }, -1, {"f5/01"}},
        {"ask unanswered three times",
         [&] { Device().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoAsk, Request::Kind::Frame, {}, 3); },
         -1,
         {"f5/01", "f5/01", "f5/01"}},
        {"ask unanswered twice",
         [&] { Device().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoAsk, Request::Kind::Frame, {}, 2); },
         0,
         {"f5/01", "f5/01", "f5/01", "f4/01#0", "f4/01#1", "f5/02", "f4/02#0"}},
        // FF FF FF: the block was not accepted.
        {"block not accepted three times",
         [&] { Device().InjectFault(Fault::Nack, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, 1, 3); },
         -1,
         {"f5/01", "f4/01#0", "f4/01#1", "f4/01#1", "f4/01#1"}},
        {"block not accepted once",
         [&] { Device().InjectFault(Fault::Nack, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, 1); },
         0,
         {"f5/01", "f4/01#0", "f4/01#1", "f4/01#1", "f5/02", "f4/02#0"}},
        {"block with a wrong sum",
         [&] { Device().InjectFault(Fault::WrongSum, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, 0, 3); },
         -1,
         {"f5/01", "f4/01#0", "f4/01#0", "f4/01#0"}},
        {"block unanswered three times",
         [&] { Device().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, 0, 3); },
         -1,
         {"f5/01", "f4/01#0", "f4/01#0", "f4/01#0"}},
    };
    // Part 1 (1628 bytes) makes two 1024-byte blocks, and part 2 (228 bytes) makes one. The file
    // is written once and shared by every case.
    const std::string file =
        folder.Write("logo.bin", Join({simdevice::MakeLogoPart(1, 1500), simdevice::MakeLogoPart(2, 100)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.Device().ClearRequests();
        Device().ClearFaults();
        // Code 4 (1024-byte blocks) is set again before each case, because some cases change the
        // code and the device outlives the case.
        Device().SetLogoCode(4);
        c.arrange();
        EXPECT_EQ(Write(file), c.result);
        EXPECT_EQ(Sent(), c.sent);
    }
}

TEST_P(LogoWriteTest, BrokenOrMissingFileSendsNothing) {
    // Two 628-byte parts; removing 10 bytes leaves the second part's body short.
    Bytes cut = Join({simdevice::MakeLogoPart(1, 500), simdevice::MakeLogoPart(2, 500)});
    cut.resize(cut.size() - 10);
    Bytes wrongSum = simdevice::MakeLogoPart(1, 500);
    // XOR with 0x55 changes the last byte, so the stored check sum no longer matches.
    wrongSum.back() ^= 0x55;
    struct Case {
        const char* name;
        std::string file;
        const char* logged;  // start of the log line, none for a missing file
    };
    const Case cases[] = {
        {"body cut short", folder.Write("cut.bin", cut), "Part 2: body of 500 bytes runs"},
        {"wrong check sum", folder.Write("sum.bin", wrongSum), "Part 1: "},
        {"trailing bytes", folder.Write("tail.bin", Join({simdevice::MakeLogoPart(1, 500), Bytes(40, 0xAB)})),
         "Part 2: "},
        {"missing", (folder.path() / "none.bin").string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.ClearLog();
        // The file is checked before anything goes out, so a broken file sends no request and
        // takes no report. It leaves one log line from the writer, or no line at all when the file
        // is missing.
        EXPECT_EQ(Write(c.file), -1);
        EXPECT_TRUE(rig.Device().Requests().empty());
        EXPECT_EQ(rig.ReportsTaken(), 0u);
        if (c.logged == nullptr) {
            EXPECT_TRUE(rig.Log().empty());
        } else {
            ASSERT_EQ(rig.Log().size(), 1u);
            EXPECT_EQ(rig.Log()[0].sender, logo.get());
            EXPECT_TRUE(rig.Log()[0].text.starts_with(c.logged)) << rig.Log()[0].text;
        }
    }
}

TEST_P(LogoWriteTest, StopEndsTheWriteWithFailure) {
    // Part 1 makes 4 blocks of 1024. Both cases stop once block 1 has been sent, so the sent list
    // ends there with no retry and no second part.
    const std::string file =
        folder.Write("logo.bin", Join({simdevice::MakeLogoPart(1, 3000), simdevice::MakeLogoPart(2, 100)}));
    struct Case {
        const char* name;
        bool duringWait;  // else between two blocks
    };
    for (const Case c : {Case{"while a block waits", true}, Case{"between two blocks", false}}) {
        SCOPED_TRACE(c.name);
        rig.Device().ClearRequests();
        Device().ClearFaults();
        // Held in an optional so the update handler exists only in the between-blocks case and is
        // removed at the end of that iteration.
        std::optional<TCommApplicationEvents> events;
        int updates = 0;
        if (c.duringWait) {
            // Block 1 goes unanswered; Stop is pressed 5 s into its wait.
            Device().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, 1);
            // The deadline is captured by value, and the hook checks the virtual time on each pump
            // pass during the wait.
            const std::uint64_t at = rig.NowMs() + 5000;
            rig.SetPumpHook([&, at] {
                if (rig.NowMs() >= at) logo->Cancel();
            });
        } else {
            // Stop pressed while the event after block 1 is handled (the
            // events: the start, block 0, block 1).
            events.emplace(CommApplication);
            events->OnUpdate = [&](TObject*) {
                if (++updates == 3) logo->Cancel();
            };
        }
        const std::uint64_t start = rig.NowMs();
        EXPECT_EQ(Write(file), -1);
        // The hook refers to this iteration's locals, so it is cleared before they go out of
        // scope.
        rig.SetPumpHook(nullptr);
        EXPECT_TRUE(logo->Stopped);
        // Less than 6 s shows the wait was cut short near the 5 s press rather than running out
        // its 70 s time-out.
        EXPECT_LT(rig.NowMs() - start, 6000u);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"f5/01", "f4/01#0", "f4/01#1"}));
    }
}

// Runs each parameterised test over colon lines, angle frames and USB-HID, with test names from
// LinkName.
INSTANTIATE_TEST_SUITE_P(Links, LogoWriteTest,
                         ::testing::Values(OwnerInfoLink::Colon, OwnerInfoLink::Angle, OwnerInfoLink::Usb),
                         LinkName);

TEST(LogoWrite, BlockSizeCodes) {
    // Codes 1 to 4 give 128, 256, 512 and 1024 bytes. Code 0 and codes 5 and above give 0, the
    // size that FailuresEndTheWrite shows is refused with -1 before any block goes out.
    const std::pair<std::uint8_t, std::int32_t> cases[] = {{0, 0}, {1, 128}, {2, 256}, {3, 512},
                                                           {4, 1024}, {5, 0}, {6, 0}, {255, 0}};
    for (const auto& [code, size] : cases) EXPECT_EQ(TDeviceUpdateLogo::BlockSizeOfCode(code), size) << int{code};
}

}  // namespace

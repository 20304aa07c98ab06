// The link over UDP to one peer when the peer goes away or the operator
// stops in the middle of a block, against the simulated device on the
// loopback address through the real link object and its worker threads.
// - A peer whose port is closed is reported by the system; the transaction
//   under way ends at once with the reason, as on a serial line that is gone,
//   instead of waiting out its time-out.
// - A block goes out as two datagrams; a stop and the close after it must
//   not cut it between them, or the device takes the next frames as the rest
//   of the block.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ColonFrame.h"
#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "tests/engine/LinkFixture.h"
#include "tests/engine/TempFiles.h"
#include "tests/support/packfiles/PackedFiles.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

using simdevice::Request;

TCommSettings UdpTo(std::uint16_t port) {
    TCommSettings s;
    s.DevType = static_cast<std::int32_t>(TDevType::UDP);
    s.RemoteHost = "127.0.0.1";
    s.RemotePort = port;
    return s;
}

class UdpPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommApplication = &app;
        events.OnLog = [this](TObject*, const std::string& line) { log.push_back(line); };
    }
    void TearDown() override {
        app.Close();
        CommApplication = nullptr;
    }
    // The lines with a time stamp, without it.
    std::vector<std::string> Stamped() const {
        std::vector<std::string> lines;
        for (const std::string& l : log) {
            if (l.size() > 23 && l[4] == '-' && l[10] == ' ') lines.push_back(l.substr(23));
        }
        return lines;
    }
    std::string LostLine(std::uint16_t port) const {
        return "------Line lost: UDP peer 127.0.0.1:" + std::to_string(port) + " is unreachable: Connection refused";
    }

    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;
};

TEST_F(UdpPeerTest, ATransactionToAPeerThatIsGoneEndsAtOnceWithTheReason) {
    auto device = simdevice::MakeColonDevice();
    simdevice::UdpAdapter peer(*device);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    const std::uint16_t port = peer.Port();
    ASSERT_TRUE(app.Open(UdpTo(port)));
    link_test::TestCard card;
    card.OpId = 1;
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0x10;
    ASSERT_EQ(cmd.Execute(10000), 0);

    peer.Stop();
    log.clear();
    // Long enough that a wait running it out would show.
    EXPECT_EQ(cmd.Execute(10000), -1);
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"------GetBoot", LostLine(port)}));
    EXPECT_TRUE(app.LineLost());

    // A new open clears the loss; silence from a peer that is there (or
    // unknown) stays a time-out.
    app.Close();
    ASSERT_TRUE(app.Open(UdpTo(port)));
    EXPECT_FALSE(app.LineLost());
}

TEST_F(UdpPeerTest, AnUpgradeWhosePeerIsKilledEndsWithoutWaitingOutItsTimeOuts) {
    for (const bool angle : {false, true}) {
        SCOPED_TRACE(angle ? "angle" : "colon");
        log.clear();
        auto device = angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
        simdevice::UpgradePersonality personality(*device);
        auto peer = std::make_unique<simdevice::UdpAdapter>(*device);
        ASSERT_TRUE(peer->Start()) << peer->Error();
        const std::uint16_t port = peer->Port();
        ASSERT_TRUE(app.Open(UdpTo(port)));
        file_test::TempDir folder;
        const std::string file = pack_test::MakePackedFile(folder, {{1, 1, 20000}, {2, 1, 100}});
        TDeviceUpdate update;
        // The device program ends once three blocks were answered, while no
        // request waits for its answer.
        events.OnUpdate = [&](TObject*) {
            if (peer && update.OpId == TDeviceUpdate::OpWriteBlock && update.BlockNo == 3) peer.reset();
        };
        EXPECT_EQ(angle ? update.UpgradeAngle(file) : update.UpgradeColon(file), -1);
        events.OnUpdate = nullptr;
        app.Close();

        // The block under way fails three times at once, the next part's
        // block-size read as well; nothing waits out a time-out.
        const auto lines = Stamped();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), LostLine(port)), 6) << ::testing::PrintToString(lines);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), ":------TIMEO"), 0);
        EXPECT_EQ(log.back(), "Fail File 1");
    }
}

// A UDP transport that, for the block numbered Block, holds its write thread
// after the block's first datagram until the test has pressed Stop, and a
// little longer: long enough for the flow to end and the link to close
// meanwhile.
class HoldingUdpDevice final : public TUDPDevice {
public:
    static constexpr std::uint16_t Block = 2;

    struct Shared {
        std::atomic<bool> halfSent{false};
        std::atomic<bool> stopped{false};
    };

    explicit HoldingUdpDevice(Shared& shared) : shared_(shared) {}

    std::int32_t Write(const void* Buffer, std::int32_t Count) override {
        const std::int32_t sent = TUDPDevice::Write(Buffer, Count);
        const std::string_view text(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
        const auto frame = ReadColonFrame(text.substr(0, ColonFrame::Length));
        if (!shared_.halfSent && Count == TCommConnection::ChunkSize && frame &&
            frame->Frame.Command == TDeviceUpdate::UpgradeCommand && frame->Frame.Param2 == Block) {
            shared_.halfSent = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!shared_.stopped && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return sent;
    }

private:
    Shared& shared_;
};

TEST_F(UdpPeerTest, AStopBetweenTheTwoDatagramsOfABlockLeavesTheDeviceInStep) {
    auto device = simdevice::MakeColonDevice();
    simdevice::UpgradePersonality personality(*device);
    simdevice::IdentityPersonality identity(*device);
    identity.SetModelCode(21);
    simdevice::UdpAdapter peer(*device);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    HoldingUdpDevice::Shared shared;
    app.Connection().SetDeviceFactory([&](std::int32_t) { return std::make_unique<HoldingUdpDevice>(shared); });
    ASSERT_TRUE(app.Open(UdpTo(peer.Port())));
    app.Connection().SetDeviceFactory(nullptr);

    file_test::TempDir folder;
    const std::string file = pack_test::MakePackedFile(folder, {{1, 1, 8000}});
    TDeviceUpdate update;
    {
        msgpump::ScopedMessagePump pump([&] {
            if (shared.halfSent && !shared.stopped) {
                update.Cancel();
                shared.stopped = true;
            }
        });
        EXPECT_EQ(update.UpgradeColon(file), -1);
    }
    // As the Upgrade tab does after a run.
    app.Close();
    ASSERT_TRUE(shared.stopped);

    // The device took the block whole, and the next Check Version finds it.
    const auto requests = device->Requests();
    ASSERT_FALSE(requests.empty());
    const Request& last = requests.back();
    EXPECT_EQ(last.kind, Request::Kind::Block);
    EXPECT_EQ(last.Value16(), HoldingUdpDevice::Block);
    EXPECT_TRUE(last.SumsCorrect());
    ASSERT_TRUE(app.Open(UdpTo(peer.Port())));
    TDeviceVersion version;
    EXPECT_EQ(version.CheckDevice(), ProtocolColon);
}

}  // namespace

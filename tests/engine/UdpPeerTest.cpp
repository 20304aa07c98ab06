// The link over UDP to one peer when the peer's port closes or the operator
// stops in the middle of a block, against the simulated device on the
// loopback address through the real link object and its worker threads.
// - A peer whose port is closed is reported by the system: the try under way
//   logs the reason and sends its request again every 2 s until it is
//   answered or its time-out ends it, as silence would. The refusal is about
//   that try only: once the peer listens again on the same port, it is
//   answered on the same link. (A peer gone for good runs out every try's
//   time-out, minutes for a block: the virtual clock's flow tests show it.)
// - A block goes out as two datagrams; a stop and the close after it must
//   not cut it between them, or the device takes the next frames as the rest
//   of the block.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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
    std::string RefusedLine(std::uint16_t port) const {
        return "------UDP peer 127.0.0.1:" + std::to_string(port) + " is unreachable: Connection refused";
    }

    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;
};

// The simulated device's colon service on a loopback port, and the link
// object's UDP link to it with a boot probe ready.
class ProbedPeer {
public:
    explicit ProbedPeer(TCommApplication& app) : peer_(*device_) {
        card_.OpId = 1;
        cmd_.Command = TDeviceUpdate::UpgradeCommand;
        cmd_.SubCommand = TDeviceUpdate::SubGetBoot;
        started_ = peer_.Start() && app.Open(UdpTo(peer_.Port()));
        port_ = peer_.Port();
    }
    bool Started() const { return started_; }
    simdevice::UdpAdapter& Peer() { return peer_; }
    std::uint16_t Port() const { return port_; }
    std::int32_t Probe(std::int32_t timeout) { return cmd_.Execute(timeout); }
    std::size_t Requests() const { return device_->Requests().size(); }

private:
    std::unique_ptr<simdevice::SimulatedDevice> device_ = simdevice::MakeColonDevice();
    simdevice::UdpAdapter peer_;
    link_test::TestCard card_;
    TCommandQ40Ex cmd_{&card_};
    bool started_ = false;
    std::uint16_t port_ = 0;
};

TEST_F(UdpPeerTest, AShortTryToAClosedPortEndsAtItsTimeOutWithTheReasonAndTheNextIsAnswered) {
    ProbedPeer peer(app);
    ASSERT_TRUE(peer.Started()) << peer.Peer().Error();
    ASSERT_EQ(peer.Probe(10000), 0);

    peer.Peer().Stop();
    log.clear();
    EXPECT_EQ(peer.Probe(700), -1);
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"------GetBoot", RefusedLine(peer.Port()), ":------TIMEO"}));
    EXPECT_FALSE(app.LineLost());

    // The device program is back on its port: the same link reaches it,
    // every time.
    ASSERT_TRUE(peer.Peer().Start(peer.Port())) << peer.Peer().Error();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        log.clear();
        EXPECT_EQ(peer.Probe(10000), 0);
        EXPECT_EQ(Stamped(), (std::vector<std::string>{"------GetBoot", "------ACK"}));
    }
    EXPECT_EQ(peer.Requests(), 4u);
}

TEST_F(UdpPeerTest, ARefusedRequestIsSentAgainWithinItsTryAndAnsweredOnceThePeerListens) {
    ProbedPeer peer(app);
    ASSERT_TRUE(peer.Started()) << peer.Peer().Error();
    ASSERT_EQ(peer.Probe(10000), 0);

    // The device program restarts its service: its port is closed for about
    // a second, then open again, while one try waits.
    peer.Peer().Stop();
    log.clear();
    std::atomic<bool> reopened{false};
    std::thread reopen([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        reopened = peer.Peer().Start(peer.Port());
    });
    const std::int32_t result = peer.Probe(5000);
    reopen.join();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"------GetBoot", RefusedLine(peer.Port()), "------ACK"}));
    // Only the sending after the port opened reached the device.
    EXPECT_EQ(peer.Requests(), 2u);
}

// An upgrade in the given framing through the real link to the simulated
// device's upgrade personality on a loopback UDP port; after the block
// numbered CloseAfterBlock of the first part was answered, Close runs.
class UdpUpgradeRun {
public:
    static constexpr std::int32_t CloseAfterBlock = 3;

    UdpUpgradeRun(TCommApplication& app, TCommApplicationEvents& events, bool angle)
        : device_(angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice()),
          personality_(*device_),
          peer_(std::make_unique<simdevice::UdpAdapter>(*device_)),
          app_(app),
          events_(events),
          angle_(angle) {}
    ~UdpUpgradeRun() { events_.OnUpdate = nullptr; }

    bool Start() { return peer_->Start() && app_.Open(UdpTo(peer_->Port())); }
    simdevice::UdpAdapter& Peer() { return *peer_; }
    std::uint16_t Port() const { return port_; }
    const simdevice::UpgradePersonality& Personality() const { return personality_; }

    // Two parts, the first of 20 blocks; Close runs once, between blocks.
    std::int32_t Run(const std::function<void(std::unique_ptr<simdevice::UdpAdapter>&)>& Close) {
        port_ = peer_->Port();
        const std::string file = pack_test::MakePackedFile(folder_, {{1, 1, 20000}, {2, 1, 100}});
        TDeviceUpdate update;
        bool closed = false;
        events_.OnUpdate = [&](TObject*) {
            if (!closed && update.OpId == TDeviceUpdate::OpWriteBlock && update.BlockNo == CloseAfterBlock) {
                closed = true;
                Close(peer_);
            }
        };
        const std::int32_t result = angle_ ? update.UpgradeAngle(file) : update.UpgradeColon(file);
        events_.OnUpdate = nullptr;
        return result;
    }

private:
    std::unique_ptr<simdevice::SimulatedDevice> device_;
    simdevice::UpgradePersonality personality_;
    std::unique_ptr<simdevice::UdpAdapter> peer_;
    TCommApplication& app_;
    TCommApplicationEvents& events_;
    const bool angle_;
    std::uint16_t port_ = 0;
    file_test::TempDir folder_;
};

TEST_F(UdpPeerTest, AnUpgradeWhosePeersPortClosesForAMomentSucceedsWithEveryPartAcknowledged) {
    for (const bool angle : {false, true}) {
        SCOPED_TRACE(angle ? "angle" : "colon");
        log.clear();
        UdpUpgradeRun run(app, events, angle);
        ASSERT_TRUE(run.Start()) << run.Peer().Error();
        // The device program restarts its UDP service: its port is closed
        // for about 1.5 s while the next block goes out, then open again on
        // the same port, the device's state kept. The block's try sends it
        // again 2 s after the refused sending, and that is answered.
        std::thread reopen;
        std::atomic<bool> reopened{false};
        const std::int32_t result = run.Run([&](std::unique_ptr<simdevice::UdpAdapter>& peer) {
            const std::uint16_t port = peer->Port();
            peer->Stop();
            reopen = std::thread([&peer, &reopened, port] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                reopened = peer->Start(port);
            });
        });
        reopen.join();
        app.Close();
        ASSERT_TRUE(reopened);

        EXPECT_EQ(result, 0);
        const auto lines = Stamped();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), RefusedLine(run.Port())), 1)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), ":------TIMEO"), 0);
        // Both parts arrived whole, every block acknowledged.
        EXPECT_EQ(run.Personality().WholeImages(), 2u);
        EXPECT_TRUE(run.Personality().Complaints().empty()) << ::testing::PrintToString(run.Personality().Complaints());
        EXPECT_EQ(std::count(log.begin(), log.end(), "Fail File 1"), 0);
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

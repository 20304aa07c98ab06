// UDP transports on the loopback interface; the test's sockets play the peer
// and a stranger.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/uCommApplication.h"
#include "platform/udp/UdpSocket.h"

using platform::udp::Endpoint;
using platform::udp::UdpSocket;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// Builds the device info for a UDP transport; the local port defaults to 0.
uCommDevice::TDeviceInfo PeerInfo(std::int32_t devType, std::int32_t remotePort,
                                  const std::string& host = "127.0.0.1", std::int32_t localPort = 0) {
    uCommDevice::TDeviceInfo info;
    info.DevType = devType;
    info.RemoteHost = host;
    info.RemotePort = remotePort;
    info.LocalPort = localPort;
    return info;
}

// Reads from the transport until a datagram arrives or a few reads passed.
std::string ReadOne(TBaseDevice& device, std::int32_t count = 1024) {
    std::vector<char> buf(static_cast<std::size_t>(count));
    // Gives up after 50 reads and returns an empty string, so a missing datagram shows as a
    // mismatch rather than a hang.
    for (int i = 0; i < 50; ++i) {
        const std::int32_t n = device.Read(buf.data(), count);
        if (n > 0) return std::string(buf.data(), static_cast<std::size_t>(n));
    }
    return {};
}

// Same bounded retry as ReadOne, but on a test socket.
std::string ReceiveOne(UdpSocket& socket) {
    char buf[2048];
    Endpoint from;
    for (int i = 0; i < 50; ++i) {
        const std::int32_t n = socket.ReceiveFrom(buf, sizeof buf, from);
        if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    }
    return {};
}

class UdpLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both sockets open on port 0; the ports they get are read back later with LocalPort.
        ASSERT_TRUE(peer.Open(0, 10));
        ASSERT_TRUE(stranger.Open(0, 10));
    }
    // Sends to the port the transport is bound to on loopback. An ASSERT inside a void helper ends
    // only the helper, not the test.
    void SendTo(UdpSocket& from, const TUDPDevice& device, const std::string& text) {
        const Endpoint to{kLoopback, static_cast<std::uint16_t>(device.BoundPort())};
        ASSERT_EQ(from.SendTo(text.data(), static_cast<std::int32_t>(text.size()), to),
                  static_cast<std::int32_t>(text.size()));
    }
    UdpSocket peer, stranger;
};

}  // namespace

TEST_F(UdpLinkTest, ToOnePeerTakesOnlyThePeersDatagramsAndAnswersIt) {
    TUDPDevice device;
    device.Open(PeerInfo(2, peer.LocalPort()));
    ASSERT_TRUE(device.Active());

    // The stranger shares the peer's address but not its port, yet its datagram is dropped, so
    // both address and port are matched.
    SendTo(stranger, device, "forged");
    SendTo(peer, device, "reply");
    EXPECT_EQ(ReadOne(device), "reply");  // the stranger's datagram was dropped

    // One longer than the read buffer is lost whole, not delivered in part.
    SendTo(peer, device, std::string(1025, 'L'));
    // The 1025-byte datagram exceeds ReadOne's 1024-byte buffer, so the next read yields only
    // "next".
    SendTo(peer, device, "next");
    EXPECT_EQ(ReadOne(device), "next");

    EXPECT_EQ(device.Write("cmd", 3), 3);
    EXPECT_EQ(ReceiveOne(peer), "cmd");
}

TEST_F(UdpLinkTest, FromAnySenderTakesEveryDatagramRecordsSendersOnceAndAnswersThePeer) {
    TUDPDeviceEx device;
    // DevType 3 takes datagrams from any sender but still addresses its writes to the configured
    // peer.
    device.Open(PeerInfo(3, peer.LocalPort()));
    ASSERT_TRUE(device.Active());
    EXPECT_EQ(device.DevInfo().DevType, 3);

    SendTo(stranger, device, "one");
    EXPECT_EQ(ReadOne(device), "one");
    SendTo(stranger, device, "two");
    EXPECT_EQ(ReadOne(device), "two");
    SendTo(peer, device, "three");
    EXPECT_EQ(ReadOne(device), "three");
    // Two sockets sent from one address on different ports, and the address is recorded only once.
    EXPECT_EQ(device.Senders(), std::vector<std::string>{"127.0.0.1"});

    EXPECT_EQ(device.Write("cmd", 3), 3);  // to the configured peer, not the last sender
    EXPECT_EQ(ReceiveOne(peer), "cmd");
    char buf[8];
    Endpoint from;
    // ReceiveFrom returning 0 shows that nothing reached the stranger.
    EXPECT_EQ(stranger.ReceiveFrom(buf, sizeof buf, from), 0);
}

TEST_F(UdpLinkTest, OpenFailsForBadAddressesPortsAndATakenLocalPort) {
    const std::int32_t p = peer.LocalPort();
    struct Case {
        const char* what;
        uCommDevice::TDeviceInfo info;
    };
    // Only dotted four-part numeric hosts with parts up to 255, and ports from 0 to 65535, are
    // accepted. The last case asks for the peer socket's own port, which is already bound.
    const Case cases[] = {
        {"host name", PeerInfo(2, p, "localhost")},
        {"short address form", PeerInfo(2, p, "127.1")},
        {"empty host", PeerInfo(2, p, "")},
        {"part above 255", PeerInfo(2, p, "10.0.0.256")},
        {"remote port below 0", PeerInfo(2, -1)},
        {"remote port above 65535", PeerInfo(2, 65536)},
        {"local port below 0", PeerInfo(2, p, "127.0.0.1", -1)},
        {"local port above 65535", PeerInfo(2, p, "127.0.0.1", 70000)},
        {"local port taken", PeerInfo(2, p, "127.0.0.1", p)},
    };
    for (const Case& c : cases) {
        // Each case is tried with both transport classes, and an inactive transport writes
        // nothing.
        for (int ex = 0; ex < 2; ++ex) {
            std::unique_ptr<TUDPDevice> device =
                ex ? std::make_unique<TUDPDeviceEx>() : std::make_unique<TUDPDevice>();
            device->Open(c.info);
            EXPECT_FALSE(device->Active()) << c.what << (ex ? " (any sender)" : "");
            EXPECT_EQ(device->Write("x", 1), 0) << c.what;
        }
    }
}

TEST_F(UdpLinkTest, ApplicationLinkOpensFromSettingsAndMovesQueryBytes) {
    TCommApplication app;
    TCommSettings settings;
    settings.DevType = 2;
    settings.SetRemoteHost("127.0.0.1");
    settings.RemotePort = peer.LocalPort();
    settings.LocalPort = 0;
    // DevType 2 builds the UDP transport from the settings; Write then returns the 9 bytes
    // accepted.
    ASSERT_TRUE(app.Open(settings));

    EXPECT_EQ(app.Write(":TOVC0200", 9), 9);
    EXPECT_EQ(ReceiveOne(peer), ":TOVC0200");

    // The cast reaches BoundPort, so the peer can answer the port the link chose.
    const auto& device = static_cast<TUDPDevice&>(app.Connection().Device());
    SendTo(peer, device, ":FRVC06");
    std::string got;
    // The reply comes through the link's threads, so reads are gathered for up to 500 tries of 5
    // ms until all seven bytes are in.
    for (int i = 0; i < 500 && got.size() < 7; ++i) {
        char buf[64];
        got.append(buf, static_cast<std::size_t>(app.Read(buf, sizeof buf)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got, ":FRVC06");
    app.Close();
}

TEST(CommSettings, RemoteHostKeepsTheFirst20Characters) {
    TCommSettings s;
    // Of the 25 characters, the first 20 are kept.
    s.SetRemoteHost("1234567890123456789012345");
    EXPECT_EQ(s.RemoteHost, "12345678901234567890");
    // The three-byte sequence counts as one character, so the result is those three bytes plus 19
    // 'A's, 22 bytes in all.
    s.SetRemoteHost(std::string(25, '\x41').replace(0, 3, "\xE4\xB8\xAD"));  // counts characters
    EXPECT_EQ(s.RemoteHost, "\xE4\xB8\xAD" + std::string(19, 'A'));
    // Assigning the field directly skips the cut, but ToDeviceInfo still keeps only 20 characters.
    s.RemoteHost = std::string(25, 'h');
    EXPECT_EQ(uCommDevice::ToDeviceInfo(s).RemoteHost, std::string(20, 'h'));
}

#include "platform/udp/UdpSocket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using platform::udp::Endpoint;
using platform::udp::ParseIPv4;
using platform::udp::UdpSocket;

TEST(UdpSocket, ParseIPv4TakesOnlyDottedDecimal) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"192.168.1.254", true, 0xC0A801FE},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"", false, 0},
        {"localhost", false, 0},
        {"127.1", false, 0},          // short forms are not dotted IPv4
        {"0x7f.0.0.1", false, 0},
        {"256.0.0.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},
        {"-1.2.3.4", false, 0},
        {"192.168.001.1", false, 0},  // leading zeros would read as octal elsewhere
    };
    for (const Case& c : cases) {
        std::uint32_t address = 0;
        EXPECT_EQ(ParseIPv4(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
}

TEST(UdpSocket, DeliversADatagramAndItsSenderAndDropsOneTooLong) {
    UdpSocket receiver, sender;
    ASSERT_TRUE(receiver.Open(0, 10));
    ASSERT_TRUE(sender.Open(0, 10));
    const Endpoint to{0x7F000001, receiver.LocalPort()};

    std::vector<std::uint8_t> buf(16);
    Endpoint from;
    EXPECT_EQ(receiver.ReceiveFrom(buf.data(), 16, from), 0);  // time-out

    const std::uint8_t tooLong[17] = {1};
    ASSERT_EQ(sender.SendTo(tooLong, 17, to), 17);
    const std::uint8_t fits[16] = {9, 8, 7};
    ASSERT_EQ(sender.SendTo(fits, 16, to), 16);

    EXPECT_EQ(receiver.ReceiveFrom(buf.data(), 16, from), 0);  // the long one, dropped whole
    EXPECT_EQ(receiver.ReceiveFrom(buf.data(), 16, from), 16);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(from.address, 0x7F000001u);
    EXPECT_EQ(from.port, sender.LocalPort());
    EXPECT_EQ(from.AddressText(), "127.0.0.1");
}

TEST(UdpSocket, PortHeldByAnotherSocketCannotBeBound) {
    UdpSocket first, second;
    ASSERT_TRUE(first.Open(0, 10));
    EXPECT_FALSE(second.Open(first.LocalPort(), 10));
    EXPECT_FALSE(second.IsOpen());
}

// A datagram the system reports as not delivered is counted once, with the
// system's reason, and the socket goes on: the peer is reached as soon as it
// can be. Only loopback addresses are used.
TEST(UdpSocket, ADatagramNotDeliveredIsCountedWithItsReasonAndTheSocketGoesOn) {
    struct Case {
        const char* name;
        bool peerListens;        // the peer's port is held while the datagram goes
        std::size_t size;        // of the datagram that is not delivered
        const char* reason;      // follows "UDP ...127.0.0.1:<port>"
    };
    // An IPv4 datagram carries at most 65507 bytes of UDP data.
    const Case cases[] = {
        {"the peer's port is closed", false, 1, " is unreachable: Connection refused"},
        {"the datagram is too long", true, 65508, ": Message too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A port that nobody holds any more.
        std::uint16_t port = 0;
        {
            UdpSocket gone;
            ASSERT_TRUE(gone.Open(0, 10));
            port = gone.LocalPort();
        }
        UdpSocket listener;
        if (c.peerListens) {
            ASSERT_TRUE(listener.Open(port, 1000));
        }
        UdpSocket socket;
        ASSERT_TRUE(socket.Open(0, 10));
        const Endpoint peer{0x7F000001, port};
        ASSERT_TRUE(socket.Connect(peer));
        const std::vector<std::uint8_t> lost(c.size, 7);
        const std::int32_t sent = socket.SendTo(lost.data(), static_cast<std::int32_t>(lost.size()), peer);
        std::vector<std::uint8_t> buf(16);
        Endpoint from;
        // A refusal comes to a receive once; after it, silence.
        for (int n = 0; n < 100 && socket.DeliveryFailures() == 0; ++n) {
            EXPECT_EQ(socket.ReceiveFrom(buf.data(), 16, from), 0);
        }
        EXPECT_EQ(sent, c.peerListens ? -1 : 1);
        EXPECT_EQ(socket.DeliveryFailures(), 1u);
        const std::string what = c.peerListens ? "UDP send to 127.0.0.1:" : "UDP peer 127.0.0.1:";
        EXPECT_EQ(socket.LastError(), what + std::to_string(port) + c.reason);
        EXPECT_EQ(socket.ReceiveFrom(buf.data(), 16, from), 0);
        EXPECT_EQ(socket.DeliveryFailures(), 1u);

        // The same socket reaches the peer listening on its port and takes
        // its answer.
        if (!c.peerListens) {
            ASSERT_TRUE(listener.Open(port, 1000));
        }
        const std::uint8_t request[1] = {7};
        ASSERT_EQ(socket.SendTo(request, 1, peer), 1);
        ASSERT_EQ(listener.ReceiveFrom(buf.data(), 16, from), 1);
        const std::uint8_t answer[2] = {8, 9};
        ASSERT_EQ(listener.SendTo(answer, 2, from), 2);
        std::int32_t n = 0;
        for (int tries = 0; tries < 100 && n == 0; ++tries) n = socket.ReceiveFrom(buf.data(), 16, from);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(buf[1], 9);
        EXPECT_EQ(socket.DeliveryFailures(), 1u);
    }
}

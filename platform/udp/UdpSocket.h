#pragma once
// IPv4 datagram socket bound on all local interfaces, with a receive
// time-out. Callers need no OS header.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/SystemError.h"

namespace platform::udp {

// An IPv4 address and port, both in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // Dotted decimal text of the address ("127.0.0.1").
    std::string AddressText() const;
    // "<address>:<port>" ("127.0.0.1:5000").
    std::string Text() const;
    bool operator==(const Endpoint&) const = default;
};

// Reads dotted decimal IPv4 text ("a.b.c.d", each part 0..255). No name
// resolution and no other numeric forms. False when the text is not one.
bool ParseIPv4(const std::string& text, std::uint32_t& address);

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds 0.0.0.0:localPort (0 picks a free port) and sets the receive
    // time-out. False when the socket cannot be made or the port is taken;
    // LastError() then says why.
    bool Open(std::uint16_t localPort, int receiveTimeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The port actually bound; 0 when not open.
    std::uint16_t LocalPort() const;

    // Takes datagrams only from `peer` from now on, and lets the system
    // report that the peer's port or host is unreachable (an ICMP answer to
    // a send), which DeliveryFailures() counts. False when the system
    // refuses; LastError() then says why.
    bool Connect(const Endpoint& peer);
    // How many times since the open a send or receive failed: the connected
    // peer's port or host was reported unreachable, or the system refused a
    // datagram for another reason. Each failure is about a datagram that
    // did not arrive, not about the socket: it stays usable, and once the
    // peer can be reached again its datagrams come through. The reason is in
    // LastError() before the count moves.
    std::uint64_t DeliveryFailures() const { return failures_.load(); }

    // One datagram of at most `count` bytes, waiting at most the receive
    // time-out. Returns its length and the sender. Returns 0 on time-out or
    // error, and for a datagram longer than `count`, which is dropped whole.
    std::int32_t ReceiveFrom(void* buffer, std::int32_t count, Endpoint& from);
    // Sends `count` bytes as one datagram; the bytes sent, or -1 on error.
    std::int32_t SendTo(const void* buffer, std::int32_t count, const Endpoint& to);

    // Why the last open, receive or send failed ("bind UDP port 5000:
    // Address already in use"); empty when none has since the last open.
    std::string LastError() const { return error_.Get(); }

private:
    // Keeps the error of a failed call and counts it.
    void Fail(const std::string& what, int err);

    int fd_ = -1;
    bool connected_ = false;
    Endpoint peer_;
    platform::LastError error_;
    std::atomic<std::uint64_t> failures_{0};
};

}  // namespace platform::udp

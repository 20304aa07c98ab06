/*
 * Wraps an IPv4 datagram socket whose endpoints are kept in host byte order and converted at each
 * system call. Open binds all interfaces, sets the receive time-out and resets the error text and
 * failure count; Connect may then fix a single peer. ReceiveFrom and SendTo retry calls
 * interrupted by signals and pass other failures to Fail, which stores the reason in error_ before
 * it increments failures_, phrasing it as an unreachable peer when the socket is connected.
 */
#include "platform/udp/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::udp {

std::string Endpoint::AddressText() const {
    in_addr a{};
    // in_addr holds the address in network order, so the host-order value is converted before
    // inet_ntop.
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string Endpoint::Text() const { return AddressText() + ":" + std::to_string(port); }

bool ParseIPv4(const std::string& text, std::uint32_t& address) {
    // inet_pton takes exactly four dotted decimal parts, unlike inet_aton,
    // which also reads "1", "0x7f.1" and octal parts.
    in_addr a{};
    // inet_pton returns 1 only for a valid address; `address` is untouched otherwise.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open(std::uint16_t localPort, int receiveTimeoutMs) {
    Close();
    error_.Clear();
    // Failure count and connected state start over with each open.
    failures_ = 0;
    connected_ = false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_.Set(ErrnoText("UDP socket", errno));
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    timeval tv{};
    // Example: 1500 ms becomes 1 s and 500000 µs; 0 sets a zero SO_RCVTIMEO, under which a receive
    // never times out.
    tv.tv_sec = receiveTimeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>((receiveTimeoutMs % 1000) * 1000);
    // `step` names the call that failed; errno is read inside the Set call, before close can
    // change it.
    const char* step = nullptr;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        step = "bind UDP port ";
    } else if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        step = "receive time-out of UDP port ";
    }
    if (step != nullptr) {
        error_.Set(ErrnoText(step + std::to_string(localPort), errno));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool UdpSocket::Connect(const Endpoint& peer) {
    if (fd_ < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(peer.address);
    to.sin_port = htons(peer.port);
    // Connecting a UDP socket sends nothing; it only fixes the default peer and filters incoming
    // datagrams.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error_.Set(ErrnoText("UDP peer " + peer.Text(), errno));
        return false;
    }
    connected_ = true;
    peer_ = peer;
    return true;
}

void UdpSocket::Fail(const std::string& what, int err) {
    // On a connected socket the system hands its answer to an earlier
    // datagram (nobody listened on the peer's port, no route to its host) to
    // the next receive or send. The reason is kept before the count moves,
    // so that a reader who sees the count finds it.
    const bool unreachable = connected_ && (err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH ||
                                            err == EHOSTDOWN || err == ENETDOWN);
    // For a connected socket's reachability errors the peer's address replaces the caller's
    // description of the call.
    error_.Set(ErrnoText(unreachable ? "UDP peer " + peer_.Text() + " is unreachable" : what, err));
    ++failures_;
}

void UdpSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::uint16_t UdpSocket::LocalPort() const {
    if (fd_ < 0) return 0;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // Reports the port the system chose when Open was given 0.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}

std::int32_t UdpSocket::ReceiveFrom(void* buffer, std::int32_t count, Endpoint& from) {
    if (fd_ < 0 || buffer == nullptr || count < 0) return 0;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    ssize_t n;
    do {
        // MSG_TRUNC reports the datagram's real length, so a cut datagram is
        // recognised and dropped instead of delivered in part.
        n = ::recvfrom(fd_, buffer, static_cast<std::size_t>(count), MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&peer), &len);
    } while (n < 0 && errno == EINTR);
    // A receive time-out shows as EAGAIN or EWOULDBLOCK and is neither recorded nor counted.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        Fail(connected_ ? "UDP receive from " + peer_.Text() : std::string("UDP receive"), errno);
    }
    // With MSG_TRUNC, n larger than count means the datagram was cut, so it is dropped; an empty
    // datagram also returns 0.
    if (n <= 0 || n > count) return 0;
    from.address = ntohl(peer.sin_addr.s_addr);
    from.port = ntohs(peer.sin_port);
    return static_cast<std::int32_t>(n);
}

std::int32_t UdpSocket::SendTo(const void* buffer, std::int32_t count, const Endpoint& to) {
    // A null buffer is allowed only for a zero-length datagram.
    if (fd_ < 0 || count < 0 || (buffer == nullptr && count > 0)) return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(to.address);
    peer.sin_port = htons(to.port);
    ssize_t n;
    do {
        // MSG_NOSIGNAL keeps a send from raising SIGPIPE.
        n = ::sendto(fd_, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Fail("UDP send to " + to.Text(), errno);
        return -1;
    }
    // Returns the byte count the system accepted for the datagram.
    return static_cast<std::int32_t>(n);
}

}  // namespace platform::udp

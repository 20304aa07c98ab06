/*
 * Runs a loopback UDP server in front of a SimulatedDevice. Start checks the address, binds a
 * datagram socket and launches Serve on the serving thread. Serve waits on the socket and on the
 * thread's wake descriptor, and gives each datagram from a 127.x sender to the device. It then
 * sends the device's output back to that sender in pieces of at most MaxDatagram bytes. Stop stops
 * the serving thread first and only then closes the socket and clears the port.
 */
#include "tools/simdevice/UdpAdapter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace simdevice {

UdpAdapter::UdpAdapter(SimulatedDevice& device) : device_(device) {}

UdpAdapter::~UdpAdapter() { Stop(); }

bool UdpAdapter::Start(std::uint16_t port, const std::string& address) {
    // A second Start while serving returns true and keeps the existing socket and port.
    if (socket_ >= 0) return true;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || ntohl(parsed.s_addr) != INADDR_LOOPBACK) {
        error_ = "refused address " + address + ": the simulated device only listens on 127.0.0.1";
        return false;
    }
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        error_ = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    // getsockname reads back the port the kernel chose, so Start(0) still leaves a real, nonzero
    // Port().
    socklen_t length = sizeof local;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error_ = "cannot bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        // Stop closes the half-made socket and resets the port, while error_ keeps the reason for
        // Error().
        Stop();
        return false;
    }
    port_ = ntohs(local.sin_port);
    if (!serving_.Start([this] { Serve(); }, error_)) {
        Stop();
        return false;
    }
    return true;
}

void UdpAdapter::Stop() {
    serving_.Stop();
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    port_ = 0;
}

void UdpAdapter::Serve() {
    // 65536 bytes holds any UDP payload, so a request is never cut short by the buffer.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {serving_.WakeFd(), POLLIN, 0}};
        // The 100 ms timeout only bounds each wait. The loop ends when poll fails with anything
        // but EINTR, or when the wake descriptor reports any event.
        if (::poll(fds, 2, 100) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const ssize_t n = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&peer), &length);
        if (n <= 0 || peer.sin_family != AF_INET) continue;
        // Bound to the loopback address, only this machine can reach us;
        // answer nobody else all the same.
        if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) continue;
        device_.Receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        const std::vector<std::uint8_t> reply = device_.TakeOutput();
        // A 2500-byte reply goes out as 1024, 1024 and 452 bytes. A failed send drops the rest of
        // that reply, and the next request is served as usual.
        for (std::size_t done = 0; done < reply.size();) {
            const std::size_t chunk = std::min(MaxDatagram, reply.size() - done);
            if (::sendto(socket_, reply.data() + done, chunk, 0, reinterpret_cast<sockaddr*>(&peer),
                         sizeof peer) < 0) {
                break;
            }
            done += chunk;
        }
    }
}

}  // namespace simdevice

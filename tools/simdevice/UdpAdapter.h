#pragma once
// Serves a simulated device on a UDP port of the loopback address. Replies go
// to the sender of the last request, in datagrams of at most 1024 bytes (what
// the program's read thread takes in one read).

#include <cstdint>
#include <string>

#include "tools/simdevice/ServingThread.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

class UdpAdapter {
public:
    static constexpr std::size_t MaxDatagram = 1024;

    explicit UdpAdapter(SimulatedDevice& device);
    ~UdpAdapter();
    UdpAdapter(const UdpAdapter&) = delete;
    UdpAdapter& operator=(const UdpAdapter&) = delete;

    // Binds `address`:`port` (port 0: any free one) and starts serving. Only
    // the loopback address 127.0.0.1 is accepted; anything else fails, with
    // Error() telling why.
    bool Start(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    void Stop();

    // The port bound; 0 before Start.
    std::uint16_t Port() const { return port_; }
    const std::string& Error() const { return error_; }

private:
    void Serve();

    SimulatedDevice& device_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
    // Last, so that the thread ends before the rest goes.
    ServingThread serving_;
};

}  // namespace simdevice

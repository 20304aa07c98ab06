#pragma once
// Puts a simulated device behind the program's own link object, in memory and
// on the virtual clock, without threads: the link is opened with a transport
// of this adapter, its worker threads are stopped at once, and every advance
// of the virtual clock (each sleep of a transaction's wait) carries what the
// program wrote to the device and what the device answered back into the
// link's receive pipe. A test then runs exactly the same on every machine.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

class MemoryAdapter {
public:
    MemoryAdapter(SimulatedDevice& device, TCommApplication& app, platform::VirtualClock& clock);
    // Closes the link and lets go of the clock.
    ~MemoryAdapter();
    MemoryAdapter(const MemoryAdapter&) = delete;
    MemoryAdapter& operator=(const MemoryAdapter&) = delete;

    // Opens the link object's link as kind `devType` (1 serial, 2 UDP to one
    // peer, 3 UDP from any sender) on the simulated device.
    bool Open(std::int32_t devType = static_cast<std::int32_t>(TDevType::Serial));
    void Close();
    // Carries pending bytes both ways now (the clock does it on every advance).
    void Transfer();
    // While closed, what the program sends meets a closed UDP port: the
    // device gets none of it, and each transfer of it is refused, which the
    // link's transport reports with ClosedPortReason(). The device keeps its
    // state.
    void SetPortClosed(bool closed);
    static std::string ClosedPortReason();

private:
    SimulatedDevice& device_;
    TCommApplication& app_;
    platform::VirtualClock& clock_;
    bool portClosed_ = false;
    // Shared with the transport, which may go with a close.
    std::shared_ptr<std::atomic<std::uint64_t>> refusals_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace simdevice

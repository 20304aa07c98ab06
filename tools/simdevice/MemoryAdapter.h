#pragma once
// Puts a simulated device behind the program's own link object, in memory and
// on the virtual clock, without threads: the link is opened with a transport
// of this adapter, its worker threads are stopped at once, and every advance
// of the virtual clock (each sleep of a transaction's wait) carries what the
// program wrote to the device and what the device answered back into the
// link's receive pipe. A test then runs exactly the same on every machine.

#include <atomic>
#include <cerrno>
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
    // device gets none of it, and the link's transport reports each transfer
    // that carried some of it (one per request sent) as not delivered, with UndeliveredReason(why). `why` is the
    // system's error: ECONNREFUSED for a closed port, EHOSTUNREACH or
    // ENETUNREACH for a device that cannot be reached at all, another (a
    // datagram too long, EMSGSIZE) for a send that failed otherwise. The
    // device keeps its state.
    void SetPortClosed(bool closed, int why = ECONNREFUSED);
    static std::string UndeliveredReason(int why = ECONNREFUSED);
    // How many transfers met the closed port since the link was opened.
    std::uint64_t UndeliveredTransfers() const;

    // What the link's transport reports: how many transfers were not
    // delivered, and why the last was not.
    struct Undelivered {
        std::atomic<std::uint64_t> count{0};
        std::atomic<int> why{0};
    };

private:
    SimulatedDevice& device_;
    TCommApplication& app_;
    platform::VirtualClock& clock_;
    bool portClosed_ = false;
    int why_ = ECONNREFUSED;
    // Shared with the transport, which may go with a close.
    std::shared_ptr<Undelivered> undelivered_ = std::make_shared<Undelivered>();
};

}  // namespace simdevice

#pragma once
// The simulated device served on a real adapter, UDP loopback or a
// pseudo-terminal at 115200 baud, and the settings that open the link to it.

#include <gtest/gtest.h>

#include <memory>

#include "link/uCommDevice.h"
#include "tools/simdevice/PseudoTerminalAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"

namespace link_test {

class RealAdapter {
public:
    // Serves `device` on a pseudo-terminal (serial) or on UDP loopback. Call
    // under ASSERT_NO_FATAL_FAILURE: an adapter that does not start ends the
    // test there.
    void Start(simdevice::SimulatedDevice& device, bool serial) {
        if (serial) {
            pty_ = std::make_unique<simdevice::PseudoTerminalAdapter>(device);
            ASSERT_TRUE(pty_->Start()) << pty_->Error();
            settings_.DevType = static_cast<std::int32_t>(TDevType::Serial);
            settings_.CommDevice = pty_->TerminalName();
            settings_.BaudRate = 115200;
        } else {
            udp_ = std::make_unique<simdevice::UdpAdapter>(device);
            ASSERT_TRUE(udp_->Start()) << udp_->Error();
            settings_.DevType = static_cast<std::int32_t>(TDevType::UDP);
            settings_.RemoteHost = "127.0.0.1";
            settings_.RemotePort = udp_->Port();
        }
    }

    // What TCommApplication::Open takes to reach the device.
    const TCommSettings& Settings() const { return settings_; }

private:
    std::unique_ptr<simdevice::UdpAdapter> udp_;
    std::unique_ptr<simdevice::PseudoTerminalAdapter> pty_;
    TCommSettings settings_;
};

}  // namespace link_test

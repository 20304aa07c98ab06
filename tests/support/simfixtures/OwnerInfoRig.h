#pragma once
// A simulated device with the owner-information personality, reached the way
// the Device Info tab reaches one: over colon lines or angle frames on the
// link of CommApplication (in memory), or as the USB-HID device of
// HidDeviceAssist (on the fake HID backend). Everything runs on the virtual
// clock, so time-outs of many seconds pass at once.
//
// The rig creates CommApplication and HidDeviceAssist itself (neither may
// exist before) and frees them when it goes; create the objects under test
// after it and free them before it. It records every log line.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/TObject.h"
#include "platform/Clock.h"
#include "tools/simdevice/OwnerInfoPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"

class TCommApplicationEvents;

namespace platform {
class FakeHidController;
}
namespace uCommDevice {
class THidSystem;
}

namespace simdevice {

class HidAdapter;
class MemoryAdapter;

enum class OwnerInfoLink { Colon, Angle, Usb };

class OwnerInfoRig {
public:
    struct LogLine {
        TObject* sender = nullptr;
        std::string text;       // without the time stamp when it has one
        bool stamped = false;   // a transaction's line
        std::uint64_t atMs = 0;  // virtual time when written
    };

    // Colon and angle: CommApplication's link is open on the device. USB-HID:
    // the device is plugged in and listed as entry 0 of HidDeviceAssist.
    explicit OwnerInfoRig(OwnerInfoLink link);
    ~OwnerInfoRig();
    OwnerInfoRig(const OwnerInfoRig&) = delete;
    OwnerInfoRig& operator=(const OwnerInfoRig&) = delete;

    OwnerInfoLink Link() const { return link_; }
    SimulatedDevice& Device() { return *device_; }
    OwnerInfoPersonality& Personality() { return *personality_; }
    platform::VirtualClock& Clock() { return clock_; }
    std::uint64_t NowMs() { return clock_.NowUs() / 1000; }

    // Runs on every pump pass, after the HID input has been delivered (a
    // Stop button pressed while a transaction waits).
    void SetPumpHook(std::function<void()> hook) { hook_ = std::move(hook); }

    const std::vector<LogLine>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // Output reports the USB-HID device took (0 over the other links).
    std::size_t ReportsTaken() const;

private:
    const OwnerInfoLink link_;
    platform::VirtualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    std::shared_ptr<platform::FakeHidController> fake_;
    std::shared_ptr<uCommDevice::THidSystem> hid_;
    std::unique_ptr<SimulatedDevice> device_;
    std::unique_ptr<OwnerInfoPersonality> personality_;
    std::unique_ptr<MemoryAdapter> memory_;
    std::unique_ptr<HidAdapter> usb_;
    std::unique_ptr<TCommApplicationEvents> events_;
    std::function<void()> hook_;
    std::vector<LogLine> log_;
};

}  // namespace simdevice

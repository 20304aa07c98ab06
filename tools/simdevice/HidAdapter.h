#pragma once
// Puts a simulated device on the fake HID backend as a USB-HID device, on the
// virtual clock. What the program writes arrives as output reports; their
// data reach the model as a byte stream, except the zero padding behind a
// command text, which a device reading report by report never takes for data.
// The model's answers go back as input reports of the device's length less
// the id byte, zero-padded, and reach the program when it pumps.
//
// The device can leave the bus and come back: by hand, after a time on the
// virtual clock, or as it takes a given request (without answering it).
// The adapter takes the fake's output observer and the clock's advance hook
// for as long as it lives; use one adapter per fake controller and clock.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

// How the device shows itself on the bus.
struct HidIdentity {
    std::uint16_t vendorId = 0x04B4;
    std::uint16_t productId = 0x1008;
    std::string productName = "Simulated video processor";
    std::size_t reportLength = 65;  // the id byte and 64 data bytes, both ways
};

class HidAdapter {
public:
    // Plugs the device in; the program sees it at its next pump.
    HidAdapter(SimulatedDevice& device, platform::FakeHidController& hid, platform::VirtualClock& clock,
               HidIdentity identity = {});
    // Unplugs it and lets go of the observer and the hook.
    ~HidAdapter();
    HidAdapter(const HidAdapter&) = delete;
    HidAdapter& operator=(const HidAdapter&) = delete;

    // Plugs in under a new path (nothing when plugged already); returns the
    // path. The model starts from an empty stream. Not from a handler.
    std::string Plug();
    // Unplugs; what the program had not yet pumped is lost. Not from a handler.
    void Unplug();
    bool Plugged() const;
    // The path while plugged in (the last one after).
    std::string Path() const;

    // The next request with this command (and sub-command) is taken, and the
    // device leaves the bus at once, without answering. Several rules are
    // used in the order given.
    void LeaveAtRequest(std::uint8_t command, std::optional<std::uint8_t> subCommand = std::nullopt);
    // The device leaves the bus at the first clock advance `leaveAfterMs`
    // from now and comes back `backAfterMs` after leaving (stays away when
    // none). Safe to call from a command handler.
    void Restart(std::uint64_t leaveAfterMs, std::optional<std::uint64_t> backAfterMs);

    // Output reports the device took.
    std::size_t ReportsTaken() const;

private:
    struct LeaveRule {
        std::uint8_t command;
        std::optional<std::uint8_t> subCommand;
    };

    void OnReport(const std::string& path, std::span<const std::uint8_t> report);
    void OnAdvance(std::uint64_t nowUs);
    // Sends what the model has written as input reports.
    void SendAnswers();

    SimulatedDevice& device_;
    platform::FakeHidController& hid_;
    platform::VirtualClock& clock_;
    const HidIdentity identity_;

    mutable std::mutex lock_;
    std::string path_;
    bool plugged_ = false;
    std::size_t reports_ = 0;
    std::vector<LeaveRule> leaveRules_;
    std::optional<std::uint64_t> leaveAtUs_;
    std::optional<std::uint64_t> backAfterUs_;
    std::optional<std::uint64_t> plugAtUs_;
};

}  // namespace simdevice

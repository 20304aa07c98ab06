#pragma once
// The simulated device as upgrade-simdevice serves it: a device of the line
// that speaks one framing, identifies itself as a model of the operator
// program's table, tells version values and a serial number in text wherever
// the operator program reads them, and takes serial numbers, owner
// information, logos and upgrades (command 0x9A). Its personalities stay
// reachable, so whatever they can be told to answer otherwise still can be.

#include <array>
#include <cstdint>
#include <memory>

#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/OwnerInfoPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace simdevice {

class LineDevice {
public:
    // The models it plays: a colon model, and an angle model whose version
    // plan lists its versions and serial number.
    static constexpr std::int32_t ColonModelCode = 11;
    static constexpr std::int32_t AngleModelCode = 1801;
    // Its serial number: two bytes, which the operator program shows as four
    // hexadecimal digits on either framing.
    static constexpr std::array<std::uint8_t, 2> SerialNumber = {0x24, 0x17};

    explicit LineDevice(bool angle);
    LineDevice(const LineDevice&) = delete;
    LineDevice& operator=(const LineDevice&) = delete;

    SimulatedDevice& Device() { return *device_; }
    UpgradePersonality& Upgrades() { return upgrades_; }
    IdentityPersonality& Identity() { return identity_; }
    OwnerInfoPersonality& OwnerInfo() { return ownerInfo_; }

private:
    std::unique_ptr<SimulatedDevice> device_;
    UpgradePersonality upgrades_{*device_};
    IdentityPersonality identity_{*device_};
    // Answers command 0x68 from its creation on, identification included;
    // the version reads of that command it passes on to identity_.
    OwnerInfoPersonality ownerInfo_{*device_};
};

}  // namespace simdevice

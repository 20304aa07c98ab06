#include "tools/simdevice/LineDevice.h"

#include <cstdio>

#include "link/uConversion.h"

namespace simdevice {

namespace {

struct Version {
    std::uint8_t major;
    std::uint8_t minor;
};
// What it tells of its software, core, firmware and network board.
constexpr Version Software{2, 3};
constexpr Version Core{1, 8};
constexpr Version Firmware{3, 1};
constexpr Version Network{1, 12};

using Step = IdentityPersonality::Step;

}  // namespace

LineDevice::LineDevice(bool angle) : device_(angle ? MakeAngleDevice() : MakeColonDevice()) {
    const auto [serialHigh, serialLow] = SerialNumber;
    if (angle) {
        identity_.SetModelCode(AngleModelCode);
        ownerInfo_.SetModelCode(IntToBCD(AngleModelCode / 100), IntToBCD(AngleModelCode % 100));
        // Angle replies carry a version as P1.P2 and the serial number's
        // bytes in P1 and P2.
        identity_.SetVersion(Step{0x6A, 0xAD}, {0xAD, Software.major, Software.minor, 0});
        identity_.SetVersion(Step{0x6A, 0xAB}, {0xAB, Core.major, Core.minor, 0});
        identity_.SetVersion(Step{0x6A, 0x03}, {0x03, Network.major, Network.minor, 0});
        identity_.SetVersion(Step{0x6A, 0x11}, {0x11, serialHigh, serialLow, 0});
    } else {
        identity_.SetModelCode(ColonModelCode);
        ownerInfo_.SetModelCode(static_cast<std::uint8_t>(ColonModelCode));
        // Colon replies carry a version as P2.P1, and the serial number as
        // the four characters of its text.
        identity_.SetVersion(Step{0x6A, 0xAA}, {0xAA, Software.minor, Software.major, 0});
        identity_.SetVersion(Step{0x6A, 0xBB}, {0xBB, Core.minor, Core.major, 0});
        identity_.SetVersion(Step{0x6A, 0xCC}, {0xCC, Firmware.minor, Firmware.major, 0});
        identity_.SetVersion(Step{0x68, 0xEE}, {0xEE, Network.minor, Network.major, 0});
        char text[5];
        std::snprintf(text, sizeof text, "%02X%02X", serialHigh, serialLow);
        identity_.SetVersion(Step{0x6A, 0xDD}, {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                                                static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])});
    }
    ownerInfo_.PassOtherSubCommands([this](const Request& request) { return identity_.Reply(request); });
}

}  // namespace simdevice

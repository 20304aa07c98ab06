#pragma once
// How a device on the USB-HID link answers the commands that the USB-HID
// controllers send, for the model behind a HidAdapter:
// - identification 0x68/0x01: acknowledged with the model code in Param1
//   and Param2 (whatever parameters the request carried);
// - switch to boot mode 0x9A/0x20: acknowledged; with Param1 254 the device
//   then leaves the bus and, unless told otherwise, comes back 1000 ms later;
// - the blocks of the USB-HID upgrade, 0x9A with sub-command 0xA0 or
//   0xA2..0xA7, Param1 the part's device id, Param2 and Param3 the block
//   index: the frame is followed by 1024 data bytes and their sum, and the
//   reply carries the sub-command (a block with a wrong sum is not accepted:
//   FF FF FF);
// - any other command or sub-command is acknowledged with zeros.
// Faults come from the model (InjectFault: Nack gives FF FF FF, Silence a
// time-out) and from the adapter (LeaveAtRequest: removed mid-transaction).
// Other commands (owner information, logos, versions) can be given their
// own handlers on the model with SetCommand; a handler for 0x68 or 0x9A
// replaces this one's.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

class HidPersonality {
public:
    static constexpr std::uint8_t IdentifyCommand = 0x68;
    static constexpr std::uint8_t IdentifySubCommand = 0x01;
    static constexpr std::uint8_t UpgradeCommand = 0x9A;
    static constexpr std::uint8_t SwitchToBoot = 0x20;
    static constexpr std::uint8_t BootDeviceId = 254;
    static constexpr std::size_t BlockSize = 1024;
    static constexpr std::uint64_t DefaultBootReturnMs = 1000;

    // 0xA0 and 0xA2..0xA7: the sub-commands of the USB-HID block writes.
    static bool IsBlockSubCommand(std::uint8_t subCommand);

    struct Block {
        std::uint8_t subCommand = 0;
        std::uint8_t deviceId = 0;
        std::uint16_t index = 0;
        std::vector<std::uint8_t> data;  // 1024 bytes
    };

    // Sets the handlers of 0x68 and 0x9A on `device`; keep the personality
    // alive while the device serves.
    HidPersonality(SimulatedDevice& device, HidAdapter& adapter);
    // Takes its handlers back.
    ~HidPersonality();
    HidPersonality(const HidPersonality&) = delete;
    HidPersonality& operator=(const HidPersonality&) = delete;

    // The answer to identification: Param1 and Param2.
    void SetModelCode(std::uint8_t param1, std::uint8_t param2);
    // How long after a switch to boot mode the device is back on the bus
    // (none: it stays away until the test plugs it in).
    void SetBootReturn(std::optional<std::uint64_t> backAfterMs);

    // Blocks accepted, in order of arrival.
    std::vector<Block> Blocks() const;
    // The bytes of one part as the device holds them: its blocks by index,
    // the last one of each index kept, missing ones zero.
    std::vector<std::uint8_t> Image(std::uint8_t subCommand, std::uint8_t deviceId) const;
    // Param1 of every switch to boot mode.
    std::vector<std::uint8_t> BootSwitches() const;

private:
    Answer Identify(const Request& request);
    Answer Upgrade(const Request& request);

    SimulatedDevice& device_;
    HidAdapter& adapter_;
    mutable std::mutex lock_;
    std::uint8_t modelCode1_ = 0;
    std::uint8_t modelCode2_ = 0;
    std::optional<std::uint64_t> bootReturnMs_ = DefaultBootReturnMs;
    std::vector<Block> blocks_;
    std::vector<std::uint8_t> bootSwitches_;
};

}  // namespace simdevice

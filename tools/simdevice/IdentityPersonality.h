#pragma once
// The identity personality of the simulated device: how a device tells its
// model code, its version values and its board codes, and takes a serial
// number. It works with any framing of the model: colon lines, angle frames,
// and angle frames in USB-HID reports behind a HidAdapter (use it there
// instead of HidPersonality, whose identify handler it would replace).
//
// - identification 0x68/0x01: over colon lines the model code in Param1,
//   over angle frames its four decimal digits as two bytes (1234 gives 0x12,
//   0x34) in Param1 and Param2;
// - version reads (commands 0x68, 0x6A and 0x90 with any other sub-command):
//   the values set for the request's command, sub-command, Param1 and
//   address low byte; a read that nothing was set for is acknowledged with
//   the sub-command and zeros; a read marked silent goes unanswered;
// - board codes 0xF1/0x03 (input boards) and 0xF1/0x04 (output boards): a
//   data reply of 16 bytes holding the four slots' codes at offsets 0, 4, 8
//   and 12;
// - serial number 0x6A/0x10: Param1 and Param2 recorded and acknowledged, or
//   refused (colon Status 0x15; angle frames FF FF FF) when told.
//
// Keep the personality alive while its device serves; it takes its handlers
// back when it is destroyed.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

class IdentityPersonality {
public:
    static constexpr std::uint8_t IdentifyCommand = 0x68;
    static constexpr std::uint8_t IdentifySubCommand = 0x01;
    static constexpr std::uint8_t VersionCommand = 0x6A;
    static constexpr std::uint8_t NibbleCommand = 0x90;
    static constexpr std::uint8_t BoardCommand = 0xF1;
    static constexpr std::uint8_t InputBoards = 0x03;
    static constexpr std::uint8_t OutputBoards = 0x04;
    static constexpr std::uint8_t SerialSubCommand = 0x10;

    // One version read as the device tells them apart.
    struct Step {
        std::uint8_t command = 0;
        std::uint8_t subCommand = 0;
        std::uint8_t param1 = 0;
        std::uint8_t address = 0;  // low byte
        auto operator<=>(const Step&) const = default;
    };
    // The values of a reply: S, P1, P2, P3.
    using Values = std::array<std::uint8_t, 4>;

    explicit IdentityPersonality(SimulatedDevice& device);
    ~IdentityPersonality();
    IdentityPersonality(const IdentityPersonality&) = delete;
    IdentityPersonality& operator=(const IdentityPersonality&) = delete;

    // The model code that identification tells (0 until set).
    void SetModelCode(std::int32_t code);
    // Identification answers Param1 and Param2 as given, over every framing
    // (for bytes that are no decimal digits).
    void SetModelBytes(std::uint8_t param1, std::uint8_t param2);

    void SetVersion(Step step, Values values);
    // The device answers nothing to this read.
    void SilenceStep(Step step);
    // The board codes of slots 1 to 4 for InputBoards or OutputBoards.
    void SetBoardCodes(std::uint8_t which, std::array<std::uint8_t, 4> codes);
    // The board-code read of InputBoards or OutputBoards goes unanswered.
    void SilenceBoardCodes(std::uint8_t which);
    // Serial-number writes are refused from now on (or accepted again).
    void RefuseSerialNumber(bool refuse);

    // Param1 and Param2 of every serial-number write the device accepted.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> SerialNumbers() const;

    // Its answer to a request of one of its commands, for a personality
    // that has taken one of them over and passes some sub-commands on.
    Answer Reply(const Request& request) { return Handle(request); }

private:
    Answer Handle(const Request& request);
    Answer Identify(const Request& request) const;
    Answer Boards(const Request& request) const;

    SimulatedDevice& device_;
    mutable std::mutex lock_;
    std::int32_t modelCode_ = 0;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> modelBytes_;
    std::map<Step, Values> versions_;
    std::set<Step> silent_;
    std::map<std::uint8_t, std::array<std::uint8_t, 4>> boardCodes_;
    std::set<std::uint8_t> silentBoards_;
    bool refuseSerial_ = false;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> serialNumbers_;
};

}  // namespace simdevice

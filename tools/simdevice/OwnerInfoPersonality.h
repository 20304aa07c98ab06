#pragma once
// The owner-information personality of the simulated device: it answers
// command 0x68 as a device that takes owner information and logos does, with
// any framing of the model (colon lines, angle frames, angle frames in HID
// reports through a HidAdapter):
// - 0x01: the model code, in Param1 and Param2 of the reply as set;
// - 0xF0: the line values and the style in Param1..Param3, kept;
// - 0xF2, 0xF3: acknowledged; a data packet of 128 bytes follows (user info,
//   company info), kept;
// - 0xF6: the show-logo value in Param1, kept;
// - 0xF5: the BlockSizeCode for the logo number in Param1, in Param2 of the
//   reply (4 unless told);
// - 0xF4: a block of the size just told for the logo number in Param1, its
//   index in Param2 and Param3, kept by index. As a text-logo model instead:
//   a plain command with the block number 1..5 in Param1, then a data packet
//   of 128 bytes.
// Each step can be told to fail (no answer, FF FF FF, a refusal). Wrong data
// sums are refused by the model before a step reaches the personality.
//
// Keep the personality alive while its device serves; it takes its handler
// back when it is destroyed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/SubCommandFaults.h"

namespace simdevice {

class OwnerInfoPersonality {
public:
    static constexpr std::uint8_t Command = 0x68;
    static constexpr std::uint8_t ReadModel = 0x01;
    static constexpr std::uint8_t UserInfoParams = 0xF0;
    static constexpr std::uint8_t UserInfo = 0xF2;
    static constexpr std::uint8_t CompanyInfo = 0xF3;
    static constexpr std::uint8_t LogoBlock = 0xF4;
    static constexpr std::uint8_t LogoAsk = 0xF5;
    static constexpr std::uint8_t ShowLogo = 0xF6;
    static constexpr std::size_t InfoSize = 128;
    static constexpr std::uint8_t DefaultLogoCode = 4;  // 1024-byte blocks

    // One logo as the device received it.
    struct Logo {
        std::uint8_t number = 0;
        std::size_t blockSize = 0;
        std::vector<std::uint16_t> order;                        // block indices as they came
        std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;  // the last block of each index
        // The blocks by index, back to back (a missing one as zeros).
        std::vector<std::uint8_t> Bytes() const;
    };

    explicit OwnerInfoPersonality(SimulatedDevice& device);
    ~OwnerInfoPersonality();
    OwnerInfoPersonality(const OwnerInfoPersonality&) = delete;
    OwnerInfoPersonality& operator=(const OwnerInfoPersonality&) = delete;

    // Block size of a logo BlockSizeCode: 1..4 give 128..1024, others 0.
    static std::size_t BlockSizeOfCode(std::uint8_t code);

    // The answer to 0x01.
    void SetModelCode(std::uint8_t param1, std::uint8_t param2 = 0);
    // Sub-commands that it does not take (the version reads of command
    // 0x68) are answered by `other`; without it they are acknowledged with
    // zeros.
    void PassOtherSubCommands(std::function<Answer(const Request&)> other);
    // The code answered to 0xF5 for `logo` (every logo when none).
    void SetLogoCode(std::uint8_t code, std::optional<std::uint8_t> logo = std::nullopt);
    // Takes its logo as a text logo (plain 0xF4 and a data packet).
    void SetTextLogo(bool textLogo);
    // The next `times` steps (SimulatedDevice::Always: all) with sub-command
    // `sub` of kind `kind` (a command line, a block, a data packet) and, for
    // blocks, index `block` (any when none) meet `fault`: Silence takes the
    // step and answers nothing; Nack answers FF FF FF; Refuse answers a
    // refusal; WrongSum answers as to a wrong sum; DropReply acts but loses
    // the answer (no data packet is then awaited). A failed step keeps
    // nothing.
    void InjectFault(Fault fault, std::uint8_t sub, Request::Kind kind = Request::Kind::Frame,
                     std::optional<std::uint16_t> block = std::nullopt, int times = 1);
    void ClearFaults();

    // What the device holds; nothing for what it never received.
    std::optional<std::array<std::uint8_t, 3>> LineValues() const;  // Line1, Line2, style
    std::optional<std::vector<std::uint8_t>> UserInfoData() const;
    std::optional<std::vector<std::uint8_t>> CompanyInfoData() const;
    std::optional<std::uint8_t> ShowLogoValue() const;
    // Logos in the order the device began them.
    std::vector<Logo> Logos() const;
    // Text-logo blocks by block number.
    std::map<std::uint8_t, std::vector<std::uint8_t>> TextLogo() const;
    // What the device found wrong in the order of requests (a block before
    // its size was told, a text-logo block number outside 1..5); empty when
    // the program behaved.
    std::vector<std::string> Complaints() const;

private:
    std::size_t BlockLength(const Request& request);
    Answer Handle(const Request& request);
    Answer Act(const Request& request);
    Logo* CurrentLogo(std::uint8_t number);

    SimulatedDevice& device_;
    mutable std::mutex lock_;
    std::uint8_t model1_ = 0;
    std::uint8_t model2_ = 0;
    std::function<Answer(const Request&)> other_;
    std::map<std::uint8_t, std::uint8_t> logoCodes_;
    std::uint8_t logoCode_ = DefaultLogoCode;
    bool textLogo_ = false;
    std::map<std::uint8_t, std::size_t> negotiated_;  // block size told per logo
    SubCommandFaults faults_;

    std::optional<std::array<std::uint8_t, 3>> lineValues_;
    std::optional<std::vector<std::uint8_t>> userInfo_;
    std::optional<std::vector<std::uint8_t>> companyInfo_;
    std::optional<std::uint8_t> showLogo_;
    std::vector<Logo> logos_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> textLogoBlocks_;
    std::vector<std::string> complaints_;
};

}  // namespace simdevice

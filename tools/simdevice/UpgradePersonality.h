#pragma once
// The upgrade personality of the simulated device: it answers command 0x9A
// as a device that takes packed upgrade files does. It enters its boot state
// on the boot probe, switches to its MCU on request, tells a block size per
// part kind, receives each part block by block into memory, checks that the
// blocks come in order and, once a part is whole, that its body matches the
// CheckSum of its header and that the padding after it is zero. It works with
// any framing of the model (colon or angle); wrong data sums are refused by
// the model before a block reaches it.
//
// Keep the personality alive while its device serves; it takes its handler
// back when it is destroyed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/SubCommandFaults.h"

namespace simdevice {

class UpgradePersonality {
public:
    static constexpr std::uint8_t Command = 0x9A;
    static constexpr std::uint8_t GetBoot = 0x10;
    static constexpr std::uint8_t SetMcu = 0x20;
    static constexpr std::uint8_t WriteBlockBase = 0xA0;      // plus 2 x kind
    static constexpr std::uint8_t ReadBlockCountBase = 0xA1;  // plus 2 x kind
    static constexpr int KindCount = 7;
    static constexpr std::uint8_t DefaultBlockSizeCode = 4;  // 1024 bytes

    enum class State { Normal, Boot, McuSwitched };

    // One part as the device received it.
    struct Image {
        int kind = 0;
        std::uint8_t deviceId = 0;
        std::size_t blockSize = 0;
        std::vector<std::uint8_t> bytes;  // header and body; cut to the part's size once whole
        std::uint32_t blocks = 0;         // blocks taken
        bool complete = false;            // every byte of the part arrived
        bool checkSumCorrect = false;     // the body matched its header's CheckSum
        std::vector<std::uint8_t> lastBlock;  // the data of the last block taken, to know a resend
    };

    explicit UpgradePersonality(SimulatedDevice& device);
    ~UpgradePersonality();
    UpgradePersonality(const UpgradePersonality&) = delete;
    UpgradePersonality& operator=(const UpgradePersonality&) = delete;

    // Block size for a BlockSizeCode, as the program reads it: 0 for code 0,
    // 128 << (code - 1) up to 4096.
    static std::size_t BlockSizeOfCode(std::uint8_t code);

    // The BlockSizeCode answered for parts of `kind` (every kind when none):
    // 0 refuses, 1..6 give 128..4096 bytes. 4 unless told.
    void SetBlockSizeCode(std::uint8_t code, std::optional<int> kind = std::nullopt);
    // The next `times` requests (SimulatedDevice::Always: all) with
    // sub-command `sub` and, for blocks, index `block` (any when none) meet
    // `fault`: Silence takes the request and does nothing (a dropped block);
    // Nack answers FF FF FF and keeps nothing; Refuse answers a refusal;
    // WrongSum answers as to a wrong sum; DropReply acts but loses the answer.
    void InjectFault(Fault fault, std::uint8_t sub, std::optional<std::uint16_t> block = std::nullopt,
                     int times = 1);
    void ClearFaults();
    // From the first request with sub-command `sub` (and block index `block`)
    // on, the device answers nothing at all.
    void GoSilentAt(std::uint8_t sub, std::optional<std::uint16_t> block = std::nullopt);

    State CurrentState() const;
    // Parts in the order the device began them.
    std::vector<Image> Images() const;
    // How many of them arrived whole and matched their CheckSum.
    std::size_t WholeImages() const;
    // Param1 of each MCU switch.
    std::vector<std::uint8_t> McuSwitches() const;
    // What the device found wrong in the order of requests (a block out of
    // order, a block before its block size was asked, a part whose sum or
    // padding is wrong); empty when the program behaved.
    std::vector<std::string> Complaints() const;

private:
    using PartKey = std::pair<int, std::uint8_t>;  // kind, device id

    std::size_t BlockLength(const Request& request);
    Answer Handle(const Request& request);
    Answer TakeBlock(const Request& request, int kind);
    void Complain(std::string text);
    Image* CurrentImage(const PartKey& key);

    SimulatedDevice& device_;
    mutable std::mutex lock_;
    std::array<std::uint8_t, KindCount> codes_{};
    std::map<PartKey, std::size_t> negotiated_;  // block size asked per part
    SubCommandFaults faults_;
    std::optional<std::pair<std::uint8_t, std::optional<std::uint16_t>>> silentFrom_;
    bool silent_ = false;
    State state_ = State::Normal;
    std::vector<Image> images_;
    std::vector<std::uint8_t> mcuSwitches_;
    std::vector<std::string> complaints_;
};

}  // namespace simdevice

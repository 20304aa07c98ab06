/*
 * Serves commands 0x68 and 0x9A on a SimulatedDevice and records what an upgrade writes. Each
 * handler pair tells the model how many payload bytes follow a frame (BlockSize for a block
 * sub-command), and then builds the answer. Accepted blocks and boot switches are stored under
 * lock_ for Blocks, Image and BootSwitches to read back. A switch to boot for BootDeviceId goes
 * through the adapter's Restart, because a handler must not call Unplug itself.
 */
#include "tools/simdevice/HidPersonality.h"

#include <algorithm>
#include <map>

namespace simdevice {

bool HidPersonality::IsBlockSubCommand(std::uint8_t subCommand) {
    // 0xA1 is deliberately outside the range.
    return subCommand == 0xA0 || (subCommand >= 0xA2 && subCommand <= 0xA7);
}

HidPersonality::HidPersonality(SimulatedDevice& device, HidAdapter& adapter) : device_(device), adapter_(adapter) {
    device_.SetCommand(IdentifyCommand, {nullptr, [this](const Request& r) { return Identify(r); }});
    device_.SetCommand(UpgradeCommand,
                       {[](const Request& r) -> std::size_t {
                            // Only a frame whose sub-command is a block write announces a payload;
                            // everything else gets 0.
                            return r.kind == Request::Kind::Frame && IsBlockSubCommand(r.SubCommand()) ? BlockSize
                                                                                                       : 0;
                        },
                        [this](const Request& r) { return Upgrade(r); }});
}

HidPersonality::~HidPersonality() {
    // Empty handlers drop this object's lambdas, which capture this.
    device_.SetCommand(IdentifyCommand, {});
    device_.SetCommand(UpgradeCommand, {});
}

void HidPersonality::SetModelCode(std::uint8_t param1, std::uint8_t param2) {
    std::lock_guard<std::mutex> guard(lock_);
    modelCode1_ = param1;
    modelCode2_ = param2;
}

void HidPersonality::SetBootReturn(std::optional<std::uint64_t> backAfterMs) {
    std::lock_guard<std::mutex> guard(lock_);
    bootReturnMs_ = backAfterMs;
}

std::vector<HidPersonality::Block> HidPersonality::Blocks() const {
    std::lock_guard<std::mutex> guard(lock_);
    return blocks_;
}

std::vector<std::uint8_t> HidPersonality::Image(std::uint8_t subCommand, std::uint8_t deviceId) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::map<std::uint16_t, const Block*> byIndex;
    for (const Block& b : blocks_) {
        // Later blocks overwrite earlier ones of the same index in the map, so the last write
        // wins, and the indices come out sorted.
        if (b.subCommand == subCommand && b.deviceId == deviceId) byIndex[b.index] = &b;
    }
    std::vector<std::uint8_t> image;
    if (byIndex.empty()) return image;
    // The image runs up to the highest index: indices 0 and 2 give 3072 bytes, with bytes 1024 to
    // 2047 left as zeros.
    image.resize((static_cast<std::size_t>(byIndex.rbegin()->first) + 1) * BlockSize, 0);
    for (const auto& [index, block] : byIndex) {
        std::copy(block->data.begin(), block->data.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(index * BlockSize));
    }
    return image;
}

std::vector<std::uint8_t> HidPersonality::BootSwitches() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bootSwitches_;
}

Answer HidPersonality::Identify(const Request& request) {
    // Any other sub-command is acknowledged by echoing it with zero parameters.
    if (request.SubCommand() != IdentifySubCommand) return Answer::Ack(request.SubCommand());
    std::lock_guard<std::mutex> guard(lock_);
    return Answer::Ack(IdentifySubCommand, modelCode1_, modelCode2_, 0);
}

Answer HidPersonality::Upgrade(const Request& request) {
    const std::uint8_t sub = request.SubCommand();
    std::lock_guard<std::mutex> guard(lock_);
    // Only a Block request, a frame together with its payload, is stored, with Param1 as the
    // device id and Value16 as the index. A plain frame with a block sub-command is just
    // acknowledged.
    if (request.kind == Request::Kind::Block && IsBlockSubCommand(sub)) {
        blocks_.push_back({sub, request.Param1(), request.Value16(), request.data});
        return Answer::Ack(sub);
    }
    if (sub == SwitchToBoot) {
        bootSwitches_.push_back(request.Param1());
        // Leaves once the acknowledgement is on its way, as a device that
        // restarts into its boot loader does.
        if (request.Param1() == BootDeviceId) adapter_.Restart(0, bootReturnMs_);
    }
    return Answer::Ack(sub);
}

}  // namespace simdevice

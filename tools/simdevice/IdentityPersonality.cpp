/*
 * Answers identification, version reads, board-code reads and serial-number writes from tables
 * that a test fills in. A single Handle lambda serves all four commands. Handle takes lock_ once
 * and dispatches on command and sub-command, so Identify and Boards run with the lock held and
 * must not take it again. Version reads are looked up by a Step built from command, sub-command,
 * Param1 and the first request byte, and silence is checked before the table. Setting values for a
 * step or a board clears its silence, and setting a model code clears any raw model bytes.
 */
#include "tools/simdevice/IdentityPersonality.h"

namespace simdevice {

namespace {

constexpr std::size_t BoardDataBytes = 16;
// Distance between two slots' codes in the board data, which puts four slots at offsets 0, 4, 8
// and 12.
constexpr std::size_t BoardCodeStride = 4;

// The four decimal digits of `code` as two bytes, one digit per nibble.
std::pair<std::uint8_t, std::uint8_t> DecimalDigitBytes(std::int32_t code) {
    // 1234 gives the digits 1, 2, 3, 4 and the bytes 0x12 and 0x34; a code above 9999 keeps only
    // its last four digits.
    const int d[] = {code / 1000 % 10, code / 100 % 10, code / 10 % 10, code % 10};
    return {static_cast<std::uint8_t>(d[0] << 4 | d[1]), static_cast<std::uint8_t>(d[2] << 4 | d[3])};
}

}  // namespace

IdentityPersonality::IdentityPersonality(SimulatedDevice& device) : device_(device) {
    for (std::uint8_t command : {IdentifyCommand, VersionCommand, NibbleCommand, BoardCommand}) {
        // Every command gets the same handler, because Handle itself tells them apart.
        device_.SetCommand(command, {nullptr, [this](const Request& r) { return Handle(r); }});
    }
}

IdentityPersonality::~IdentityPersonality() {
    for (std::uint8_t command : {IdentifyCommand, VersionCommand, NibbleCommand, BoardCommand}) {
        device_.SetCommand(command, {});
    }
}

void IdentityPersonality::SetModelCode(std::int32_t code) {
    std::lock_guard<std::mutex> guard(lock_);
    modelCode_ = code;
    // Identify prefers modelBytes_, so a new numeric code has to discard raw bytes set earlier.
    modelBytes_.reset();
}

void IdentityPersonality::SetModelBytes(std::uint8_t param1, std::uint8_t param2) {
    std::lock_guard<std::mutex> guard(lock_);
    modelBytes_ = {param1, param2};
}

void IdentityPersonality::SetVersion(Step step, Values values) {
    std::lock_guard<std::mutex> guard(lock_);
    versions_[step] = values;
    // Giving a step values un-silences it.
    silent_.erase(step);
}

void IdentityPersonality::SilenceStep(Step step) {
    std::lock_guard<std::mutex> guard(lock_);
    silent_.insert(step);
}

void IdentityPersonality::SetBoardCodes(std::uint8_t which, std::array<std::uint8_t, 4> codes) {
    std::lock_guard<std::mutex> guard(lock_);
    boardCodes_[which] = codes;
    silentBoards_.erase(which);
}

void IdentityPersonality::SilenceBoardCodes(std::uint8_t which) {
    std::lock_guard<std::mutex> guard(lock_);
    silentBoards_.insert(which);
}

void IdentityPersonality::RefuseSerialNumber(bool refuse) {
    std::lock_guard<std::mutex> guard(lock_);
    refuseSerial_ = refuse;
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> IdentityPersonality::SerialNumbers() const {
    std::lock_guard<std::mutex> guard(lock_);
    return serialNumbers_;
}

Answer IdentityPersonality::Handle(const Request& request) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint8_t command = request.Command();
    const std::uint8_t sub = request.SubCommand();
    // Identification, board reads and serial writes are picked out before the Step lookup, so they
    // are never answered from versions_; other 0x68 sub-commands fall through to that lookup.
    if (command == IdentifyCommand && sub == IdentifySubCommand) return Identify(request);
    if (command == BoardCommand) return Boards(request);
    if (command == VersionCommand && sub == SerialSubCommand) {
        if (refuseSerial_) return Answer::Refusal();
        serialNumbers_.emplace_back(request.Param1(), request.Param2());
        return Answer::Ack(sub);
    }
    // request.bytes[0] is the Step's address, so reads that differ only in that byte get separate
    // entries.
    const Step step{command, sub, request.Param1(), request.bytes[0]};
    if (silent_.count(step) != 0) return Answer::Silence();
    const auto found = versions_.find(step);
    // A read with nothing set is acknowledged by echoing its sub-command with zeros.
    if (found == versions_.end()) return Answer::Ack(sub);
    const Values& v = found->second;
    return Answer::Ack(v[0], v[1], v[2], v[3]);
}

Answer IdentityPersonality::Identify(const Request& request) const {
    if (modelBytes_) return Answer::Ack(IdentifySubCommand, modelBytes_->first, modelBytes_->second);
    // Colon framing carries the code in one byte, so larger codes wrap: 300 gives 44.
    if (request.framing == "colon") return Answer::Ack(IdentifySubCommand, static_cast<std::uint8_t>(modelCode_));
    const auto [high, low] = DecimalDigitBytes(modelCode_);
    return Answer::Ack(IdentifySubCommand, high, low);
}

Answer IdentityPersonality::Boards(const Request& request) const {
    const std::uint8_t which = request.SubCommand();
    if (silentBoards_.count(which) != 0) return Answer::Silence();
    // A data reply: its length L in Param2 and Param3, then L - 1 bytes.
    constexpr std::uint16_t length = BoardDataBytes + 1;
    // A length of 17 splits into 0x11 in Param2 and 0x00 in Param3, and the 16 trailing bytes are
    // its L - 1.
    Answer answer = Answer::Ack(which, 0, length & 0xFF, length >> 8);
    answer.trailing.assign(BoardDataBytes, 0);
    const auto codes = boardCodes_.find(which);
    if (codes != boardCodes_.end()) {
        for (std::size_t slot = 0; slot < codes->second.size(); ++slot) {
            // Slot s lands at offset s * 4, so codes {1, 2, 3, 4} fill offsets 0, 4, 8 and 12;
            // every other byte, and every byte of a board with no codes set, stays zero.
            answer.trailing[slot * BoardCodeStride] = codes->second[slot];
        }
    }
    return answer;
}

}  // namespace simdevice

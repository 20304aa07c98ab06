/*
 * Simulates the board in memory. Nodes are descriptor map entries, and the chip is 256 banks of
 * register bytes behind a bank select at reg 0. The GPIO module and the I2C devices are maps,
 * commands act on files under a root folder, and the timer is either real or driven by the current
 * clock. Chip reads try scripted values, the read hook, the input model, the frame memory port and
 * then bank bytes. Every request goes into bounded logs, and FailOpen and FailRequest inject
 * failures per node path.
 */
#include "platform/board/SimulatedBoard.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/board/PosixTimer.h"

namespace board {

namespace {

using namespace simchip;

// Only the bus 0 and bus 1 nodes count, matching the two nodes I2cNode can return.
bool IsI2cNode(const std::string& path) { return path == I2cNode(0) || path == I2cNode(1); }
int BusOf(const std::string& path) { return path == I2cNode(1) ? 1 : 0; }

// ---- input signal model

constexpr std::uint8_t kMeasurementBank = BankOf(kHorizontalCount[0]);
// What the polarity probe reads while a sync is positive; any count above 2
// counts as positive.
constexpr std::uint16_t kProbePositive = 64;
// Line counts follow from this clock: hCount is its ticks per line minus one.
constexpr double kMeasurementClockHz = 192e6;

enum class InputRegister { HCount, VCount, ProbeH, ProbeV, State, ActiveH, ActiveV };

struct InputRegisterPlace {
    std::uint8_t reg;
    std::uint8_t width;
    InputRegister kind;
};

// Keeps the byte offset and width that the address encodes, so InputModelRead can tell which
// modelled register each byte belongs to.
constexpr InputRegisterPlace Place(std::uint32_t address, InputRegister kind) {
    return {RegOf(address), WidthOf(address), kind};
}

// Both channels' registers are in the measurement bank.
constexpr InputRegisterPlace kInputRegisters[2][7] = {
    {Place(kHorizontalCount[0], InputRegister::HCount), Place(kVerticalCount[0], InputRegister::VCount),
     Place(kHorizontalPolarityProbe[0], InputRegister::ProbeH), Place(kVerticalPolarityProbe[0], InputRegister::ProbeV),
     Place(kMeasurementState[0], InputRegister::State), Place(kActiveHorizontalStart[0], InputRegister::ActiveH),
     Place(kActiveVerticalStart[0], InputRegister::ActiveV)},
    {Place(kHorizontalCount[1], InputRegister::HCount), Place(kVerticalCount[1], InputRegister::VCount),
     Place(kHorizontalPolarityProbe[1], InputRegister::ProbeH), Place(kVerticalPolarityProbe[1], InputRegister::ProbeV),
     Place(kMeasurementState[1], InputRegister::State), Place(kActiveHorizontalStart[1], InputRegister::ActiveH),
     Place(kActiveVerticalStart[1], InputRegister::ActiveV)},
};

struct NamedFormat {
    const char* name;
    double fieldRate;  // Hz
    int frameLines;
    bool interlaced;
    bool hSyncPositive;
    bool vSyncPositive;
    int activeHStart;  // first active pixel and line of the format
    int activeVStart;
};

// Dividing by 1.001 gives the fractional rates: 60 / 1.001 is about 59.94 Hz.
constexpr double k1001 = 1.001;

// The formats a simulated source can send; their counts follow from the
// field rate and the lines, as the chip would measure them.
const NamedFormat kNamedFormats[] = {
    {"1080p60", 60.0, 1125, false, true, true, 192, 41},
    {"1080p59.94", 60.0 / k1001, 1125, false, true, true, 192, 41},
    {"1080p50", 50.0, 1125, false, true, true, 192, 41},
    {"1080p30", 30.0, 1125, false, true, true, 192, 41},
    {"1080p29.97", 30.0 / k1001, 1125, false, true, true, 192, 41},
    {"1080p25", 25.0, 1125, false, true, true, 192, 41},
    {"1080p24", 24.0, 1125, false, true, true, 192, 41},
    {"1080p23.98", 24.0 / k1001, 1125, false, true, true, 192, 41},
    {"720p60", 60.0, 750, false, true, true, 260, 25},
    {"720p59.94", 60.0 / k1001, 750, false, true, true, 260, 25},
    {"720p50", 50.0, 750, false, true, true, 260, 25},
    {"720p30", 30.0, 750, false, true, true, 260, 25},
    {"720p25", 25.0, 750, false, true, true, 260, 25},
    {"576p50", 50.0, 625, false, false, false, 132, 44},
    {"480p59.94", 60.0 / k1001, 525, false, false, false, 122, 36},
    {"480p60", 60.0, 525, false, false, false, 122, 36},
    {"1080i60", 60.0, 1125, true, true, true, 192, 20},
    {"1080i59.94", 60.0 / k1001, 1125, true, true, true, 192, 20},
    {"1080i50", 50.0, 1125, true, true, true, 192, 20},
    {"576i50", 50.0, 625, true, false, false, 132, 22},
    {"480i59.94", 60.0 / k1001, 525, true, false, false, 119, 18},
    {"800x600@60", 40e6 / (1056.0 * 628.0), 628, false, true, true, 216, 27},
    {"1024x768@60", 65e6 / (1344.0 * 806.0), 806, false, false, false, 296, 35},
    {"1280x1024@60", 108e6 / (1688.0 * 1066.0), 1066, false, true, true, 360, 41},
    {"1920x1200@60RB", 154e6 / (2080.0 * 1235.0), 1235, false, true, false, 112, 32},
};

// Splits on whitespace only; quotes are not honoured, so a quoted name with spaces becomes several
// words.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

// Delegates with default options: root from the environment or ".", no inputs.
SimulatedBoard::SimulatedBoard() : SimulatedBoard(Options{}) {}

SimulatedBoard::SimulatedBoard(Options options)
    : root_(std::move(options.root)), realTimer_(options.realTimer), banks_(256) {
    // An empty root comes from the environment variable read below, else ".". Trailing slashes are
    // then stripped, keeping a lone "/", so MapPath can join with one slash.
    if (root_.empty()) {
        const char* env = std::getenv("ZORVA_ROOT");
        root_ = env != nullptr && *env != '\0' ? env : ".";
    }
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    // Sets all five log limits before anything is logged.
    SetLogLimit(options.logLimit);

    // Sets up the chip behaviours. Writes to the clear registers drop bits of the interrupt
    // status, and the sync flags rise once per frame period. The measurement restart bits and the
    // OSD busy bit clear themselves after being read.
    SetWriteOneToClear(kSyncFlagClear, kInterruptStatus, kSyncFlags);
    SetWriteOneToClear(kInterruptClear, kInterruptStatus);
    SetPeriodicBits(kInterruptStatus, kSyncFlags, kDefaultFramePeriodUs);
    for (const std::uint32_t restart : kMeasurementRestart) SetSelfClearing(restart, kMeasurementRestartBit);
    SetSelfClearing(kOsdStatus, kOsdBusyBit);

    // Inputs given at start raise no input-change flags: nothing changed.
    std::size_t start = 0;
    // Takes up to two comma-separated names, one per channel. "720p50, 1080i50" sets both
    // channels, and ",576p50" skips channel 0 and sets channel 1. The `<=` lets an empty name
    // after a final comma still use up its channel.
    for (int channel = 0; channel < 2 && start <= options.inputs.size(); ++channel) {
        std::size_t end = options.inputs.find(',', start);
        if (end == std::string::npos) end = options.inputs.size();
        std::string name = options.inputs.substr(start, end - start);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        // Moves past the comma. Once start passes the end of the string, the loop stops.
        start = end + 1;
        if (name.empty()) continue;
        if (auto signal = NamedInput(name)) {
            // Assigned directly rather than through SetInput, so no input-change flag is raised.
            inputs_[channel] = *signal;
        } else {
            std::fprintf(stderr, "Simulated board: unknown input \"%s\" on channel %d, taken as no signal\n",
                         name.c_str(), channel);
        }
    }
}

SimulatedBoard::~SimulatedBoard() {
    // Only a real timer that was started needs stopping; the simulated timer is just fields.
    if (realTimer_ && timerHandler_ != nullptr) StopPosixIntervalTimer();
}

// ---------------------------------------------------------------- nodes

SimulatedBoard::Node* SimulatedBoard::FindNode(int fd) {
    auto it = openNodes_.find(fd);
    return it == openNodes_.end() ? nullptr : &it->second;
}

// Counts down the failure armed for the node's path. With nth 3 the first two requests pass and
// the third fails. The entry is then removed and later requests pass.
bool SimulatedBoard::TakeFailure(Node& node) {
    auto it = failRequest_.find(node.path);
    if (it == failRequest_.end()) return false;
    if (--it->second > 0) return false;
    failRequest_.erase(it);
    return true;
}

int SimulatedBoard::OpenNode(const std::string& path) {
    // Only the chip node, the GPIO node and the two bus nodes exist. An unknown path, or one that
    // FailOpen marked, fails with ENOENT. Every attempt is logged with its outcome.
    const bool known = path == kChipNode || path == kGpioNode || IsI2cNode(path);
    const auto fail = failOpen_.find(path);
    const bool ok = known && (fail == failOpen_.end() || !fail->second);
    nodeLog_.push_back({path, true, ok});
    if (!ok) {
        errno = ENOENT;
        return -1;
    }
    // Descriptors only increase, so one that was closed is not found again.
    const int fd = nextFd_++;
    openNodes_[fd] = Node{path};
    return fd;
}

void SimulatedBoard::CloseNode(int fd) {
    auto it = openNodes_.find(fd);
    // An unknown descriptor is ignored and not logged.
    if (it == openNodes_.end()) return;
    nodeLog_.push_back({it->second.path, false, true});
    openNodes_.erase(it);
}

void SimulatedBoard::FailOpen(const std::string& path, bool fail) { failOpen_[path] = fail; }

void SimulatedBoard::FailRequest(const std::string& path, int nth) {
    // nth 0 or less disarms the failure for that path.
    if (nth <= 0) {
        failRequest_.erase(path);
        return;
    }
    failRequest_[path] = nth;
}

// ---------------------------------------------------------------- chip

std::uint32_t SimulatedBoard::ReadBytes(std::uint8_t bank, std::uint8_t reg, std::uint32_t length) const {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Little-endian: byte i fills bits 8i..8i+7. The register index wraps within the bank, so
        // reg 0xFF with length 2 reads bytes 0xFF and 0x00.
        value |= std::uint32_t{banks_[bank][static_cast<std::uint8_t>(reg + i)]} << (8 * i);
    }
    return value;
}

void SimulatedBoard::WriteBytes(std::uint8_t bank, std::uint8_t reg, std::uint32_t length, std::uint32_t value) {
    for (std::uint32_t i = 0; i < length; ++i) {
        // The inverse of ReadBytes, with the same wrap within the bank.
        banks_[bank][static_cast<std::uint8_t>(reg + i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t SimulatedBoard::Register(std::uint32_t address) const {
    return ReadBytes(BankOf(address), RegOf(address), WidthOf(address));
}

void SimulatedBoard::SetRegister(std::uint32_t address, std::uint32_t value) {
    WriteBytes(BankOf(address), RegOf(address), WidthOf(address), value);
}

void SimulatedBoard::ApplyPeriodic() {
    const std::uint64_t now = platform::CurrentClock().NowUs();
    for (auto& p : periodic_) {
        const std::uint64_t tick = now / p.periodUs;
        // Sets the bits once when at least one period boundary has passed, however many passed.
        // With period 16667 us, lastTick 5 and now 120000 us, the tick is 7: the bits are set once
        // and lastTick becomes 7.
        if (tick > p.lastTick) {
            SetRegister(p.address, Register(p.address) | p.mask);
        }
        // A clock that went backwards (another clock installed) resynchronises.
        p.lastTick = tick;
    }
}

std::uint32_t SimulatedBoard::ChipRead(std::uint8_t bank, std::uint8_t reg, std::uint8_t width) {
    // Periodic bits are applied first, so every read path sees them.
    ApplyPeriodic();
    const std::uint16_t key = RegisterKey(bank, reg);
    auto script = scripted_.find(key);
    // A scripted value wins over every other layer and is used up. When the list runs out the
    // entry goes, and later reads fall through.
    if (script != scripted_.end() && !script->second.empty()) {
        const std::uint32_t value = script->second.front();
        script->second.erase(script->second.begin());
        if (script->second.empty()) scripted_.erase(script);
        return value;
    }
    if (readHook_) {
        // A hook that returns no value lets the read fall through to the next layer.
        if (auto value = readHook_(bank, reg, width)) return *value;
    }
    if (auto value = InputModelRead(bank, reg, width)) return *value;
    if (auto value = frameMemory_.PortRead(bank, reg)) return *value;
    const std::uint32_t value = ReadBytes(bank, reg, width);
    auto clearing = selfClearing_.find(key);
    // A self-clearing bit clears once it has been seen set by `reads` reads, and the value
    // returned still has the bit. With reads 2, the first read sees the bit; the second sees it
    // and clears it. Only this bank-byte path counts reads.
    if (clearing != selfClearing_.end() && (value & clearing->second.mask) != 0) {
        if (++clearing->second.seen >= clearing->second.reads) {
            WriteBytes(bank, reg, width, ReadBytes(bank, reg, width) & ~clearing->second.mask);
            clearing->second.seen = 0;
        }
    }
    return value;
}

void SimulatedBoard::ChipWrite(std::uint8_t bank, std::uint8_t reg, std::uint8_t width, std::uint32_t value) {
    // The bytes are stored first, so the fill and the status clearing below read registers as this
    // write left them.
    WriteBytes(bank, reg, width, value);
    frameMemory_.PortWrite(bank, reg, value);
    // Operation 1 of the OSD engine's control fills a rectangle at the port's
    // write address, with the fill registers as the program set them.
    if (bank == BankOf(kOsdControl) && reg == RegOf(kOsdControl) && (value & kOsdOperationMask) == kOsdFillOperation) {
        // The fill's width and height are the register values plus one. The plane width register
        // is scaled by kOsdPlaneWidthUnit.
        frameMemory_.Fill(Register(kPortWriteAddress), Register(kOsdFillWidth) + 1, Register(kOsdFillHeight) + 1,
                          Register(kOsdPlaneWidth) * kOsdPlaneWidthUnit,
                          static_cast<std::uint8_t>(Register(kOsdFillValue)));
    }
    const std::uint16_t key = RegisterKey(bank, reg);
    auto clear = writeOneToClear_.find(key);
    if (clear != writeOneToClear_.end()) {
        const std::uint32_t status = clear->second.status;
        // Clears the status bits that are set in both the written value and the mask. With status
        // 0x0C, value 0x04 and mask 0xFF, the status becomes 0x08.
        SetRegister(status, Register(status) & ~(value & clear->second.mask));
    }
    auto clearing = selfClearing_.find(key);
    // Any write to a self-clearing register restarts its read count.
    if (clearing != selfClearing_.end()) clearing->second.seen = 0;
    // Writes to the GPIO bank pass the synthesisers the pins now driven high as outputs.
    if (bank == kGpioBank) synthesisers_.OnPins(ChipOutputLevels());
    if (writeHook_) writeHook_(bank, reg, width, value);
}

bool SimulatedBoard::ChipRequest(int fd, unsigned long request, std::uint8_t reg, std::uint8_t* data,
                                 std::uint32_t length, bool write) {
    Node* node = FindNode(fd);
    if (node == nullptr || node->path != kChipNode) return false;
    if (request != kChipRegisterRequest && request != kChipSerialWriteRequest) return false;
    // Only 1 to 4 bytes, the widths the simulator packs into one 32-bit value.
    if (data == nullptr || length < 1 || length > 4) return false;
    // An injected failure returns before any effect, so nothing reaches the chip log.
    if (TakeFailure(*node)) {
        errno = EIO;  // what a driver reports for a chip that does not answer
        return false;
    }

    ChipAccess access;
    access.bank = selectedBank_;
    access.reg = reg;
    access.width = static_cast<std::uint8_t>(length);
    access.write = write;
    access.serial = request == kChipSerialWriteRequest;
    // Logged with the bank in force before this request.
    access.timeUs = platform::CurrentClock().NowUs();

    if (write) {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < length; ++i) value |= std::uint32_t{data[i]} << (8 * i);
        access.value = value;
        if (reg == 0) {
            // Reg 0 of any bank is the bank select. Its first byte becomes the selected bank and
            // is also stored at reg 0 of that bank, so reading reg 0 gives the bank in force. It
            // bypasses ChipWrite, so no side effects or hooks run.
            selectedBank_ = data[0];
            banks_[selectedBank_][0] = data[0];
        } else {
            ChipWrite(selectedBank_, reg, access.width, value);
        }
    } else {
        const std::uint32_t value = ChipRead(selectedBank_, reg, access.width);
        for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(value >> (8 * i));
        // The logged value keeps only the bytes moved: length 2 masks with 0xFFFF. Length 4 is
        // handled apart because shifting 1u by 32 is undefined in C++.
        access.value = length == 4 ? value : value & ((1u << (8 * length)) - 1);
    }
    chipLog_.push_back(access);
    return true;
}

std::vector<ChipAccess> SimulatedBoard::ChipWrites() const {
    std::vector<ChipAccess> writes;
    // Drawn from the bounded log, so writes older than the log limit are gone.
    for (const auto& access : chipLog_) {
        if (access.write) writes.push_back(access);
    }
    return writes;
}

void SimulatedBoard::ClearLogs() {
    // Registers, open nodes, pins and devices stay as they are.
    chipLog_.clear();
    gpioLog_.clear();
    i2cLog_.clear();
    nodeLog_.clear();
    commands_.clear();
}

void SimulatedBoard::SetLogLimit(std::size_t limit) {
    // With a limit of 0 the logs record nothing; shrinking drops the oldest entries.
    chipLog_.SetCapacity(limit);
    gpioLog_.SetCapacity(limit);
    i2cLog_.SetCapacity(limit);
    nodeLog_.SetCapacity(limit);
    commands_.SetCapacity(limit);
}

void SimulatedBoard::ScriptReads(std::uint32_t address, std::vector<std::uint32_t> values) {
    const std::uint16_t key = RegisterKey(BankOf(address), RegOf(address));
    // An empty list removes any script for the register.
    if (values.empty()) {
        scripted_.erase(key);
    } else {
        scripted_[key] = std::move(values);
    }
}

void SimulatedBoard::SetSelfClearing(std::uint32_t address, std::uint32_t mask, int reads) {
    // Counts below 1 are taken as 1, so a set bit is seen by at least one read.
    selfClearing_[RegisterKey(BankOf(address), RegOf(address))] = SelfClearing{mask, reads < 1 ? 1 : reads};
}

void SimulatedBoard::SetWriteOneToClear(std::uint32_t clearAddress, std::uint32_t statusAddress,
                                        std::uint32_t mask) {
    writeOneToClear_[RegisterKey(BankOf(clearAddress), RegOf(clearAddress))] = WriteOneToClear{statusAddress, mask};
}

void SimulatedBoard::SetPeriodicBits(std::uint32_t address, std::uint32_t mask, std::uint64_t periodUs) {
    // Replaces any entry with the same address and mask; a period of 0 only removes it.
    std::erase_if(periodic_, [&](const Periodic& p) { return p.address == address && p.mask == mask; });
    if (periodUs == 0) return;
    // Starts from the current tick, so the bits first rise at the next boundary, not at once.
    periodic_.push_back({address, mask, periodUs, platform::CurrentClock().NowUs() / periodUs});
}

// ---------------------------------------------------------------- input signals

std::optional<SimulatedBoard::InputSignal> SimulatedBoard::NamedInput(std::string_view name) {
    // "none" gives a default signal, which is not present.
    if (name == "none") return InputSignal{};
    for (const auto& format : kNamedFormats) {
        if (name != format.name) continue;
        // An interlaced field carries half the frame's lines: 1125 gives 562.5, so vLines is 562,
        // and field parity adds 0 or 1 when the count is read.
        const double fieldLines = format.interlaced ? format.frameLines / 2.0 : format.frameLines;
        InputSignal signal;
        signal.present = true;
        // For 1080p60, 192e6 / (60 × 1125) is 2844.4, which rounds to 2844 and is stored as 2843.
        signal.hCount = static_cast<int>(std::lround(kMeasurementClockHz / (format.fieldRate * fieldLines))) - 1;
        signal.vLines = static_cast<int>(std::floor(fieldLines));
        signal.interlaced = format.interlaced;
        signal.hSyncPositive = format.hSyncPositive;
        signal.vSyncPositive = format.vSyncPositive;
        // The chip counts the active start a little ahead of the timing's
        // own numbers; the input detection adds the difference back.
        signal.activeHStart = format.activeHStart - 12;
        signal.activeVStart = format.activeVStart - 1;
        return signal;
    }
    return std::nullopt;
}

void SimulatedBoard::SetInput(int channel, const InputSignal& signal) {
    if (channel != 0 && channel != 1) return;
    // Setting the same signal again does nothing and raises no flag. A change resets the field
    // parity and raises the channel's input-change flags.
    if (inputs_[channel] == signal) return;
    inputs_[channel] = signal;
    fieldParity_[channel] = 0;
    RaiseInputChangeFlags(channel);
}

bool SimulatedBoard::SetInput(int channel, std::string_view name) {
    auto signal = NamedInput(name);
    // An unknown name or channel returns false and changes nothing.
    if (!signal || (channel != 0 && channel != 1)) return false;
    SetInput(channel, *signal);
    return true;
}

const SimulatedBoard::InputSignal& SimulatedBoard::Input(int channel) const {
    // Any channel other than 1 reads channel 0.
    return inputs_[channel == 1 ? 1 : 0];
}

void SimulatedBoard::RaiseInputChangeFlags(int channel) {
    if (channel != 0 && channel != 1) return;
    SetRegister(kInterruptStatus, Register(kInterruptStatus) | kInputChangeFlags[channel]);
}

std::uint16_t SimulatedBoard::InputModelRegister(int channel, int index) {
    const InputSignal& signal = inputs_[channel];
    const InputRegister kind = kInputRegisters[channel][index].kind;
    // With no signal, every modelled register reads 0.
    if (!signal.present) return 0;
    // The inversion bits of the channel's sync control flip what the probes report: a positive
    // sync with its inversion bit set reads 0.
    const std::uint8_t inversion =
        static_cast<std::uint8_t>(Register(kInputSyncControl[channel]));
    switch (kind) {
        case InputRegister::HCount:
            return static_cast<std::uint16_t>(signal.hCount);
        case InputRegister::VCount:
            // On an interlaced input, successive reads alternate between vLines and vLines + 1.
            return static_cast<std::uint16_t>(signal.vLines + (signal.interlaced ? fieldParity_[channel] : 0));
        case InputRegister::ProbeH:
            return signal.hSyncPositive != ((inversion & kInvertHorizontalSync) != 0) ? kProbePositive : 0;
        case InputRegister::ProbeV:
            return signal.vSyncPositive != ((inversion & kInvertVerticalSync) != 0) ? kProbePositive : 0;
        case InputRegister::State:
            return 2;
        case InputRegister::ActiveH:
            return static_cast<std::uint16_t>(signal.activeHStart);
        case InputRegister::ActiveV:
            return static_cast<std::uint16_t>(signal.activeVStart);
    }
    return 0;
}

std::optional<std::uint32_t> SimulatedBoard::InputModelRead(std::uint8_t bank, std::uint8_t reg, std::uint8_t width) {
    if (bank != kMeasurementBank) return std::nullopt;
    bool modelled = false;
    bool fieldRead[2] = {false, false};
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
        // Works byte by byte. A byte inside a modelled register takes that register's byte at its
        // offset, any other byte comes from the bank, and bytes past reg 255 read 0.
        const int r = reg + static_cast<int>(i);
        std::uint32_t byte = r < 256 ? banks_[bank][r] : 0;
        for (int channel = 0; channel < 2; ++channel) {
            for (int index = 0; index < 7; ++index) {
                const auto& place = kInputRegisters[channel][index];
                if (r < place.reg || r >= place.reg + place.width) continue;
                byte = (InputModelRegister(channel, index) >> (8 * (r - place.reg))) & 0xFFu;
                modelled = true;
                if (place.kind == InputRegister::VCount) fieldRead[channel] = true;
            }
        }
        value |= byte << (8 * i);
    }
    // Each read of an interlaced input's line count sees the next field.
    for (int channel = 0; channel < 2; ++channel) {
        // Parity toggles once per access that touched a line count, however many of its bytes the
        // access covered.
        if (fieldRead[channel]) fieldParity_[channel] ^= 1u;
    }
    // An access that touches no modelled byte falls through to the next read layer.
    if (!modelled) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- chip GPIO

bool SimulatedBoard::ChipPinIsOutput(int pin) const {
    if (pin < 0 || pin >= kChipPinCount) return false;
    // Pin n is bit n % 8 of byte n / 8; pin 13 is bit 5 of the second byte.
    return (banks_[kGpioBank][RegOf(kPinDirection) + pin / 8] >> (pin % 8)) & 1;
}

bool SimulatedBoard::ChipPinLevel(int pin) const {
    if (pin < 0 || pin >= kChipPinCount) return false;
    return (banks_[kGpioBank][RegOf(kPinOutputLevel) + pin / 8] >> (pin % 8)) & 1;
}

std::uint64_t SimulatedBoard::ChipOutputLevels() const {
    std::uint64_t levels = 0;
    for (int group = 0; group < kChipPinCount / 8; ++group) {
        // A pin drives its level only when its direction bit marks it as an output. Each group of
        // eight pins fills one byte of the result.
        const std::uint64_t driven =
            banks_[kGpioBank][RegOf(kPinDirection) + group] & banks_[kGpioBank][RegOf(kPinOutputLevel) + group];
        levels |= driven << (8 * group);
    }
    return levels;
}

void SimulatedBoard::SetChipPinInput(int pin, bool level) {
    if (pin < 0 || pin >= kChipPinCount) return;
    // Sets the level that the program reads back through the chip's input registers.
    std::uint8_t& byte = banks_[kGpioBank][RegOf(kPinInputLevel) + pin / 8];
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (pin % 8));
    byte = static_cast<std::uint8_t>(level ? (byte | bit) : (byte & ~bit));
}

// ---------------------------------------------------------------- GPIO module

bool SimulatedBoard::GpioRequest(int fd, unsigned long request, std::uint8_t* record) {
    Node* node = FindNode(fd);
    if (node == nullptr || node->path != kGpioNode || record == nullptr) return false;
    if (request != kGpioOptionRequest && request != kGpioReadRequest && request != kGpioWriteRequest) return false;
    if (TakeFailure(*node)) return false;

    GpioAccess access;
    access.request = request;
    // The record is logged as given, before any result is written back into it.
    for (std::size_t i = 0; i < kGpioRecordSize; ++i) access.record[i] = record[i];
    gpioLog_.push_back(access);

    // Byte 0 holds the pin and byte 3 the level.
    const int pin = record[0];
    if (request == kGpioWriteRequest) {
        cpuPinLevel_[pin] = record[3];
    } else if (request == kGpioReadRequest) {
        auto input = cpuPinInput_.find(pin);
        auto level = cpuPinLevel_.find(pin);
        // A read returns the level set by SetCpuPinInput, else the last level written, else 0.
        record[3] = input != cpuPinInput_.end()   ? input->second
                    : level != cpuPinLevel_.end() ? static_cast<std::uint8_t>(level->second)
                                                  : 0;
    }
    return true;
}

int SimulatedBoard::CpuPinLevel(int pin) const {
    auto it = cpuPinLevel_.find(pin);
    // -1 means the pin was never written.
    return it == cpuPinLevel_.end() ? -1 : it->second;
}

void SimulatedBoard::SetCpuPinInput(int pin, std::uint8_t level) { cpuPinInput_[pin] = level; }

// ---------------------------------------------------------------- I2C

void SimulatedBoard::AddI2cDevice(int bus, std::uint16_t address) { i2cDevices_[{bus == 1 ? 1 : 0, address}]; }

std::uint8_t SimulatedBoard::I2cRegister(int bus, std::uint16_t address, std::uint8_t reg) const {
    auto it = i2cDevices_.find({bus == 1 ? 1 : 0, address});
    // An unknown device reads 0.
    return it == i2cDevices_.end() ? 0 : it->second.regs[reg];
}

void SimulatedBoard::SetI2cRegister(int bus, std::uint16_t address, std::uint8_t reg, std::uint8_t value) {
    // Writing creates the device if it is absent.
    i2cDevices_[{bus == 1 ? 1 : 0, address}].regs[reg] = value;
}

bool SimulatedBoard::I2cTransfer(int fd, std::uint16_t address, bool read, std::uint8_t* data,
                                 std::uint16_t length) {
    Node* node = FindNode(fd);
    I2cAccess access;
    access.address = address;
    access.read = read;
    // A zero-length transfer may pass a null buffer.
    bool ok = node != nullptr && IsI2cNode(node->path) && (data != nullptr || length == 0);
    if (node != nullptr) access.node = node->path;
    // errno by cause: EBADF for a bad or non-bus descriptor, EIO for an injected failure, ENXIO
    // when no device sits at the address.
    int error = EBADF;
    if (ok && TakeFailure(*node)) {
        ok = false;
        error = EIO;
    }
    I2cDevice* device = nullptr;
    if (ok) {
        auto it = i2cDevices_.find({BusOf(node->path), address});
        if (it == i2cDevices_.end()) {
            ok = false;
            error = ENXIO;  // no device acknowledges the address
        } else {
            device = &it->second;
        }
    }
    if (ok && read) {
        // Reads stream from the device's register pointer, advancing it after each byte.
        for (std::uint16_t i = 0; i < length; ++i) data[i] = device->regs[device->pointer++];
    } else if (ok && length > 0) {
        // The first byte sets the pointer and the rest are stored from there. Bytes {0x10, 0xAA,
        // 0xBB} store 0xAA at 0x10 and 0xBB at 0x11. A one-byte write only positions the pointer
        // for a later read.
        device->pointer = data[0];
        for (std::uint16_t i = 1; i < length; ++i) device->regs[device->pointer++] = data[i];
    }
    if (!ok && read && data != nullptr) {
        for (std::uint16_t i = 0; i < length; ++i) data[i] = 0;
    }
    // The log keeps written bytes even for a failed write, but read bytes only for a successful
    // read.
    if (data != nullptr && (ok || !read)) access.data.assign(data, data + length);
    access.ok = ok;
    i2cLog_.push_back(std::move(access));
    if (!ok) errno = error;
    return ok;
}

// ---------------------------------------------------------------- commands and files

std::string SimulatedBoard::MapPath(const std::string& path) {
    // Refuses an empty path and any path with a ".." component. Root "/tmp/sim" maps "/home/a.bmp"
    // to "/tmp/sim/home/a.bmp"; a relative path is joined with a slash.
    if (path.empty()) return {};
    for (const auto& part : std::filesystem::path(path)) {
        if (part == "..") return {};
    }
    if (path.front() == '/') return root_ + path;
    return root_ + "/" + path;
}

int SimulatedBoard::RunCommand(const std::string& line) {
    commands_.push_back(line);
    const auto words = Words(line);
    if (words.empty()) return 0;
    const std::string& verb = words[0];
    // Device set-up commands succeed without effect.
    if (verb == "mknod" || verb == "chmod" || verb == "insmod") return 0;

    std::vector<std::string> operands;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Words starting with '-' are options and are dropped, so "rm -f a" removes a.
        if (words[i].front() != '-') operands.push_back(words[i]);
    }
    std::error_code error;
    if (verb == "rm") {
        int status = operands.empty() ? 1 : 0;
        for (const auto& operand : operands) {
            const std::string real = MapPath(operand);
            // Returns 1 with no operands, for a refused path, or for a file not removed, including
            // one that does not exist. Every operand is still tried.
            if (real.empty() || !std::filesystem::remove(real, error)) status = 1;
        }
        return status;
    }
    if (verb == "mv") {
        if (operands.size() != 2) return 1;
        const std::string from = MapPath(operands[0]);
        const std::string to = MapPath(operands[1]);
        if (from.empty() || to.empty()) return 1;
        // The error_code form reports failure without throwing.
        std::filesystem::rename(from, to, error);
        return error ? 1 : 0;
    }
    // Anything else is not a board operation the simulator knows; it is
    // recorded and never handed to a shell.
    return 127;
}

// ---------------------------------------------------------------- timer

bool SimulatedBoard::StartIntervalTimer(TimerHandler handler, unsigned firstMs, unsigned periodMs) {
    if (handler == nullptr) return false;
    // With the real timer it must start first, and a failure leaves the simulated fields
    // unchanged.
    if (realTimer_ && !StartPosixIntervalTimer(handler, firstMs, periodMs)) return false;
    timerHandler_ = handler;
    timerPeriodUs_ = std::uint64_t{periodMs} * 1000;
    // AdvanceTimer compares the current clock against this time.
    timerNextUs_ = platform::CurrentClock().NowUs() + std::uint64_t{firstMs} * 1000;
    return true;
}

void SimulatedBoard::StopIntervalTimer() {
    if (realTimer_ && timerHandler_ != nullptr) StopPosixIntervalTimer();
    timerHandler_ = nullptr;
    timerPeriodUs_ = 0;
}

void SimulatedBoard::FireTimer() {
    // Runs the handler at once, whatever the schedule, without moving the next due time.
    if (timerHandler_ != nullptr) timerHandler_(SIGALRM);
}

int SimulatedBoard::AdvanceTimer() {
    // With the real timer, firing comes from SIGALRM, so this fires nothing.
    if (realTimer_) return 0;
    int fired = 0;
    const std::uint64_t now = platform::CurrentClock().NowUs();
    // Catches up on every due time passed. With a 10 ms period, next due at 5 ms and now at 32 ms,
    // it fires three times and leaves the next at 35 ms. A period of 0 fires once and stops.
    while (timerHandler_ != nullptr && now >= timerNextUs_) {
        // The schedule is updated before the call, so a handler that stops or restarts the timer
        // is not overwritten afterwards.
        TimerHandler handler = timerHandler_;
        ++fired;
        if (timerPeriodUs_ == 0) {
            timerHandler_ = nullptr;
        } else {
            timerNextUs_ += timerPeriodUs_;
        }
        handler(SIGALRM);
    }
    return fired;
}

}  // namespace board

#pragma once
// The simulated board: a chip register file per bank that returns what was
// written, ordered logs of every request, scripted values and self-clearing
// bits for the registers the program waits on, GPIO pins, I2C devices,
// failure injection, shell commands recorded instead of run, and files kept
// under a root folder.
//
// Addresses in this API use the chip's address form bank << 16 | register << 8
// | width with the absolute bank (channel 1's copies of a bank are banks of
// their own here, as on the chip). The registers the board models are named
// in SimulatedChipRegisters.h.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/BoundedLog.h"
#include "platform/board/Board.h"
#include "platform/board/SimulatedChipRegisters.h"
#include "platform/board/SimulatedFrameMemory.h"
#include "platform/board/SimulatedSynthesisers.h"

namespace board {

// One chip driver request as the simulated chip saw it (1 to 4 bytes; it
// refuses longer ones). A bank select is a write of register 0; `bank` is the
// bank that was selected when the request arrived (for a select, the bank
// before it).
struct ChipAccess {
    std::uint8_t bank = 0;
    std::uint8_t reg = 0;
    std::uint8_t width = 0;
    std::uint32_t value = 0;  // bytes little-endian, as written or as returned
    bool write = false;
    bool serial = false;  // sent with the serial-write request
    std::uint64_t timeUs = 0;

    bool IsBankSelect() const { return write && reg == 0; }
    // bank << 16 | reg << 8 | width
    std::uint32_t Address() const {
        return (std::uint32_t{bank} << 16) | (std::uint32_t{reg} << 8) | width;
    }
};

// One GPIO module request: the record as it was sent.
struct GpioAccess {
    unsigned long request = 0;
    std::array<std::uint8_t, kGpioRecordSize> record{};
};

// One I2C transfer: the bytes written, or the bytes returned by a read.
struct I2cAccess {
    std::string node;  // "/dev/i2c-0" or "/dev/i2c-1"
    std::uint16_t address = 0;  // the 8-bit address byte
    bool read = false;
    std::vector<std::uint8_t> data;
    bool ok = false;
};

// Opens and closes of device nodes, in order.
struct NodeEvent {
    std::string path;
    bool open = false;  // false: close
    bool ok = false;
};

class SimulatedBoard final : public Board {
public:
    // Entries each log keeps unless told otherwise: far more than any test
    // looks at, and a bound on a long run.
    static constexpr std::size_t kDefaultLogLimit = 1u << 18;
    template <typename T>
    using Log = platform::BoundedLog<T>;

    struct Options {
        // Folder that holds the board's files; empty: environment variable
        // ZORVA_ROOT, else the current folder.
        std::string root;
        // true: the interval timer is a real SIGALRM timer (for ZORVA-sim run
        // by hand); false: it fires only through FireTimer and AdvanceTimer.
        bool realTimer = false;
        // Input of each channel as "channel0,channel1", each a name that
        // NamedInput knows or "none" ("1080p60,none"). Empty or a missing
        // channel: no signal. An unknown name is reported on standard error
        // and that channel has no signal.
        std::string inputs;
        // Entries each log (chip, GPIO, I2C, nodes, commands) keeps; older
        // ones are dropped. 0 keeps no log at all.
        std::size_t logLimit = kDefaultLogLimit;
    };


    // One channel's input signal as the chip's measurement sees it.
    // Counts are in the chip's units: the horizontal count is the line period
    // in ticks of the 192 MHz measurement clock (PS_MCLKO / 2) minus one, the
    // vertical count the lines of one field.
    struct InputSignal {
        bool present = false;
        int hCount = 0;
        // Lines of a field. An interlaced input's fields alternate between
        // vLines and vLines + 1, one field per read of the count.
        int vLines = 0;
        bool interlaced = false;
        bool hSyncPositive = true;
        bool vSyncPositive = true;
        // Start of the active area as the chip measures it.
        int activeHStart = 0;
        int activeVStart = 0;

        bool operator==(const InputSignal&) const = default;
    };

    SimulatedBoard();
    explicit SimulatedBoard(Options options);
    ~SimulatedBoard() override;

    // Board
    int OpenNode(const std::string& path) override;
    void CloseNode(int fd) override;
    bool ChipRequest(int fd, unsigned long request, std::uint8_t reg, std::uint8_t* data,
                     std::uint32_t length, bool write) override;
    bool GpioRequest(int fd, unsigned long request, std::uint8_t* record) override;
    bool I2cTransfer(int fd, std::uint16_t address, bool read, std::uint8_t* data,
                     std::uint16_t length) override;
    int RunCommand(const std::string& line) override;
    std::string MapPath(const std::string& path) override;
    int SyncFolder(const std::string& realPath) override {
        return failFolderSync_ != 0 ? failFolderSync_ : Board::SyncFolder(realPath);
    }
    int StatName(const std::string& realPath, struct stat& info) override {
        if (beforeStatName_) beforeStatName_(realPath);
        return Board::StatName(realPath, info);
    }
    bool StartIntervalTimer(TimerHandler handler, unsigned firstMs, unsigned periodMs) override;
    void StopIntervalTimer() override;

    // ---- chip register file
    // Value of a register (absolute address form), without logging.
    std::uint32_t Register(std::uint32_t address) const;
    // Sets a register without logging and without any hook.
    void SetRegister(std::uint32_t address, std::uint32_t value);
    std::uint8_t SelectedBank() const { return selectedBank_; }

    // Every chip request in order (reads, writes, bank selects), the newest
    // LogLimit() of them.
    const Log<ChipAccess>& ChipLog() const { return chipLog_; }
    // Only the writes, bank selects included.
    std::vector<ChipAccess> ChipWrites() const;
    // Forgets every log (chip, GPIO, I2C, nodes, commands).
    void ClearLogs();
    // Changes how many entries each log keeps (dropping the oldest beyond it).
    void SetLogLimit(std::size_t limit);
    std::size_t LogLimit() const { return chipLog_.capacity(); }

    // The next reads of the register return `values` in turn (then the
    // register file again). The register file itself is not changed.
    void ScriptReads(std::uint32_t address, std::vector<std::uint32_t> values);
    // Bits of `mask` that a write sets clear by themselves after `reads`
    // reads have seen them set (a "busy" bit the program polls).
    void SetSelfClearing(std::uint32_t address, std::uint32_t mask, int reads = 1);
    // Writing ones to `clearAddress` clears those bits (within `mask`) of
    // `statusAddress`; the clear register itself keeps what was written.
    void SetWriteOneToClear(std::uint32_t clearAddress, std::uint32_t statusAddress,
                            std::uint32_t mask = 0xFFFFFFFFu);
    // Bits of `mask` in the register are set once per `periodUs` of clock
    // time (a frame sync); period 0 removes the generator for that mask.
    void SetPeriodicBits(std::uint32_t address, std::uint32_t mask, std::uint64_t periodUs);

    // Models of the board (input signals and the like) answer reads or watch
    // writes of chip registers here. The read hook is asked first for every
    // read; std::nullopt leaves the read to the register file.
    using ReadHook =
        std::function<std::optional<std::uint32_t>(std::uint8_t bank, std::uint8_t reg, std::uint8_t width)>;
    using WriteHook =
        std::function<void(std::uint8_t bank, std::uint8_t reg, std::uint8_t width, std::uint32_t value)>;
    void SetReadHook(ReadHook hook) { readHook_ = std::move(hook); }
    void SetWriteHook(WriteHook hook) { writeHook_ = std::move(hook); }

    // Default model: output vertical sync (bit 2) and both input vertical
    // syncs (bits 0, 1) of the interrupt status rise every 16667 us; writing
    // ones to the sync-flag clear clears sync bits 0 to 2, and to the
    // interrupt clear any bit of the status. Busy bits the program polls
    // clear after one read that saw them: each channel's measurement restart
    // and the OSD fill.
    static constexpr std::uint64_t kDefaultFramePeriodUs = 16667;

    // ---- input signals, one per channel (0 and 1)
    // The chip's input measurement answers from these signals (one bank,
    // read on channel 0's bank with separate registers per channel):
    //   horizontal and vertical count, measurement state (2 with a signal,
    //   else 0), active starts; the polarity probes read 64 while the sync,
    //   inverted by the channel's sync control, is positive, else 0. Without
    //   a signal every one of them reads 0.
    // Reads scripted with ScriptReads or answered by a read hook come first.
    //
    // A known format by name: "1080p60", "1080p59.94", "1080p50", "1080p30",
    // "1080p29.97", "1080p25", "1080p24", "1080p23.98", "720p60",
    // "720p59.94", "720p50", "720p30", "720p25", "576p50", "480p59.94",
    // "480p60", "1080i60", "1080i59.94", "1080i50", "576i50", "480i59.94",
    // "800x600@60", "1024x768@60", "1280x1024@60", "1920x1200@60RB"; "none"
    // is no signal. std::nullopt for any other name.
    static std::optional<InputSignal> NamedInput(std::string_view name);
    // Changes a channel's input. A signal that differs from the one before
    // raises the channel's input-change flags in the interrupt status, as a
    // real change would.
    void SetInput(int channel, const InputSignal& signal);
    // The same by name; false (and nothing changes) for an unknown name.
    bool SetInput(int channel, std::string_view name);
    const InputSignal& Input(int channel) const;
    // Raises a channel's input-change flags without changing its input (a
    // glitch on the line).
    void RaiseInputChangeFlags(int channel);

    // ---- frame memory behind the chip's byte port, also filled by the OSD
    // engine's fill operation
    SimulatedFrameMemory& FrameMemory() { return frameMemory_; }

    // ---- chip GPIO pins 0 to 55
    bool ChipPinIsOutput(int pin) const;
    bool ChipPinLevel(int pin) const;  // output-level register
    void SetChipPinInput(int pin, bool level);  // input-level register
    // The clock synthesisers on the chip GPIO pins, following every change
    // of the output levels.
    const SimulatedSynthesisers& Synthesisers() const { return synthesisers_; }

    // ---- GPIO module (processor pins)
    const Log<GpioAccess>& GpioLog() const { return gpioLog_; }
    // Last level written to a processor pin by request 0xB2; -1 when never.
    int CpuPinLevel(int pin) const;
    // Level a read request (0xB1) returns for the pin.
    void SetCpuPinInput(int pin, std::uint8_t level);

    // ---- I2C devices: a 256-byte register file each, addressed by the
    // first byte of a write; a read returns bytes from that register on.
    // Transfers to an address without a device fail.
    void AddI2cDevice(int bus, std::uint16_t address);
    std::uint8_t I2cRegister(int bus, std::uint16_t address, std::uint8_t reg) const;
    void SetI2cRegister(int bus, std::uint16_t address, std::uint8_t reg, std::uint8_t value);
    const Log<I2cAccess>& I2cLog() const { return i2cLog_; }

    // ---- device nodes and failure injection
    const Log<NodeEvent>& NodeLog() const { return nodeLog_; }
    int OpenNodeCount() const { return static_cast<int>(openNodes_.size()); }
    // Opening `path` fails while set.
    void FailOpen(const std::string& path, bool fail = true);
    // The nth request from now on a node opened from `path` fails (1: the
    // next one). Requests before and after it succeed.
    void FailRequest(const std::string& path, int nth);
    // Every folder sync fails with `error` while it is not 0.
    void FailFolderSync(int error) { failFolderSync_ = error; }
    // `hook` runs with the real path before each StatName looks at it: a
    // test changes what stands under a name between the program's last use
    // of it and that look (another writer on the same folder). Empty: none.
    void BeforeStatName(std::function<void(const std::string& realPath)> hook) {
        beforeStatName_ = std::move(hook);
    }

    // ---- shell commands and files
    // Every command line given to RunCommand, in order. "rm" and "mv" are done
    // as file operations under the root; "mknod", "chmod" and "insmod" are
    // only recorded; nothing is ever run by a shell.
    const Log<std::string>& Commands() const { return commands_; }
    const std::string& Root() const { return root_; }

    // ---- interval timer (when not real)
    bool TimerRunning() const { return timerHandler_ != nullptr; }
    std::uint64_t TimerPeriodUs() const { return timerPeriodUs_; }
    // Runs the handler once now.
    void FireTimer();
    // Runs the handler once for every expiry up to the clock's current time;
    // returns how many. Tests call it from VirtualClock::SetOnAdvance.
    int AdvanceTimer();

private:
    struct Node {
        std::string path;
        int requests = 0;
    };
    struct SelfClearing {
        std::uint32_t mask;
        int reads;
        int seen = 0;
    };
    struct WriteOneToClear {
        std::uint32_t status;
        std::uint32_t mask;
    };
    struct Periodic {
        std::uint32_t address;
        std::uint32_t mask;
        std::uint64_t periodUs;
        std::uint64_t lastTick;
    };
    struct I2cDevice {
        std::array<std::uint8_t, 256> regs{};
        std::uint8_t pointer = 0;
    };

    Node* FindNode(int fd);
    bool TakeFailure(Node& node);
    std::uint32_t ReadBytes(std::uint8_t bank, std::uint8_t reg, std::uint32_t length) const;
    void WriteBytes(std::uint8_t bank, std::uint8_t reg, std::uint32_t length, std::uint32_t value);
    void ApplyPeriodic();
    std::uint32_t ChipRead(std::uint8_t bank, std::uint8_t reg, std::uint8_t width);
    std::optional<std::uint32_t> InputModelRead(std::uint8_t bank, std::uint8_t reg, std::uint8_t width);
    std::uint16_t InputModelRegister(int channel, int index);
    void ChipWrite(std::uint8_t bank, std::uint8_t reg, std::uint8_t width, std::uint32_t value);
    static std::uint16_t RegisterKey(std::uint8_t bank, std::uint8_t reg) {
        return static_cast<std::uint16_t>((bank << 8) | reg);
    }

    std::string root_;
    bool realTimer_ = false;

    std::vector<std::array<std::uint8_t, 256>> banks_;
    std::uint8_t selectedBank_ = 0;
    Log<ChipAccess> chipLog_{kDefaultLogLimit};
    std::map<std::uint16_t, std::vector<std::uint32_t>> scripted_;
    std::map<std::uint16_t, SelfClearing> selfClearing_;
    std::map<std::uint16_t, WriteOneToClear> writeOneToClear_;
    std::vector<Periodic> periodic_;
    ReadHook readHook_;
    WriteHook writeHook_;

    SimulatedFrameMemory frameMemory_;
    std::uint64_t ChipOutputLevels() const;

    SimulatedSynthesisers synthesisers_;
    std::array<InputSignal, 2> inputs_{};
    std::array<unsigned, 2> fieldParity_{};

    Log<GpioAccess> gpioLog_{kDefaultLogLimit};
    std::map<int, int> cpuPinLevel_;
    std::map<int, std::uint8_t> cpuPinInput_;

    std::map<std::pair<int, std::uint16_t>, I2cDevice> i2cDevices_;
    Log<I2cAccess> i2cLog_{kDefaultLogLimit};

    std::map<int, Node> openNodes_;
    int nextFd_ = 100;
    Log<NodeEvent> nodeLog_{kDefaultLogLimit};
    std::map<std::string, bool> failOpen_;
    std::map<std::string, int> failRequest_;
    int failFolderSync_ = 0;
    std::function<void(const std::string&)> beforeStatName_;

    Log<std::string> commands_{kDefaultLogLimit};

    TimerHandler timerHandler_ = nullptr;
    std::uint64_t timerNextUs_ = 0;
    std::uint64_t timerPeriodUs_ = 0;
};

}  // namespace board

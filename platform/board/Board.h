#pragma once
// The board layer of the device program: everything ZORVA needs from the
// machine it runs on (chip driver, GPIO module, I2C buses, shell commands,
// file paths, sleeps and the interval timer) behind one interface. Backend
// `linux` talks to the real device nodes; backend `sim` is the simulated board
// (SimulatedBoard.h).
//
// The seam sits at the level of single driver requests, so the bank cache and
// the close-on-failure rule of the register access code run unchanged on both
// backends, and the simulated board sees every bank select as the chip would.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace board {

// Device nodes and request numbers. The request numbers are the drivers' raw
// values, not _IOW-encoded ones.
inline constexpr const char* kChipNode = "/dev/ZORVVOD";
inline constexpr const char* kGpioNode = "/home/ZORX_GPIO_Driver";
inline constexpr unsigned long kChipRegisterRequest = 0x101;
inline constexpr unsigned long kChipSerialWriteRequest = 0x102;
inline constexpr unsigned long kGpioOptionRequest = 0xB0;
inline constexpr unsigned long kGpioReadRequest = 0xB1;
inline constexpr unsigned long kGpioWriteRequest = 0xB2;
inline constexpr std::size_t kGpioRecordSize = 8;

// "/dev/i2c-1" for bus 1, "/dev/i2c-0" for every other bus number.
const char* I2cNode(int bus);

// Handler of the interval timer, called like a SIGALRM handler with the
// signal number.
using TimerHandler = void (*)(int);

class Board {
public:
    virtual ~Board() = default;

    // Opens a device node for reading and writing (chip node, GPIO node or an
    // I2C bus node). Returns a descriptor >= 0, or -1 when it cannot be opened.
    virtual int OpenNode(const std::string& path) = 0;
    // Closes a descriptor from OpenNode; negative descriptors are ignored.
    virtual void CloseNode(int fd) = 0;

    // One chip driver request (kChipRegisterRequest or kChipSerialWriteRequest)
    // on register `reg` of the selected bank: `length` bytes at `data`, written
    // when `write`, else read into `data`. True when the driver accepted it.
    virtual bool ChipRequest(int fd, unsigned long request, std::uint8_t reg, std::uint8_t* data,
                             std::uint32_t length, bool write) = 0;

    // One GPIO module request (kGpio*Request) with its 8-byte record; the
    // module may write results back into the record. True when accepted.
    virtual bool GpioRequest(int fd, unsigned long request, std::uint8_t* record) = 0;

    // One single-message I2C transfer on an I2C bus node. `address` is the
    // 8-bit address byte the board's documentation uses (the 7-bit bus
    // address shifted left by one). A failed read leaves `data` zeroed.
    virtual bool I2cTransfer(int fd, std::uint16_t address, bool read, std::uint8_t* data,
                             std::uint16_t length) = 0;

    // Runs a shell command line; the result is that of system().
    virtual int RunCommand(const std::string& line) = 0;

    // The real path of a file the program names (absolute like
    // "/home/ZORV_LOGO.bmp" or relative to the working folder). An empty
    // result means the path is refused.
    virtual std::string MapPath(const std::string& path) = 0;

    // Syncs the folder that the file at `realPath` (a path MapPath gave)
    // lies in, so that a rename into it survives a power cut. 0, or errno.
    virtual int SyncFolder(const std::string& realPath);

    // What the name `realPath` (a path MapPath gave) stands for itself, a
    // link not followed (lstat). 0, or errno.
    virtual int StatName(const std::string& realPath, struct stat& info);

    // Starts the interval timer: `handler` runs after `firstMs` and then every
    // `periodMs`. Replaces a timer already running. False when it could not
    // be started.
    virtual bool StartIntervalTimer(TimerHandler handler, unsigned firstMs, unsigned periodMs) = 0;
    virtual void StopIntervalTimer() = 0;
};

// The board in force. Before any Install (and after Install(nullptr)) it is a
// board without devices: every open fails, commands are not run, paths map to
// themselves and the timer does not start.
Board& Current();
// Installs `board` and returns the board it replaces (nullptr for the
// device-less default).
std::unique_ptr<Board> Install(std::unique_ptr<Board> board);

// Installs a board for the lifetime of a scope and restores the previous one.
class ScopedBoard {
public:
    explicit ScopedBoard(std::unique_ptr<Board> board) : previous_(Install(std::move(board))) {}
    ~ScopedBoard() { Install(std::move(previous_)); }
    ScopedBoard(const ScopedBoard&) = delete;
    ScopedBoard& operator=(const ScopedBoard&) = delete;

private:
    std::unique_ptr<Board> previous_;
};

// Convenience over Current().
inline std::string MapPath(const std::string& path) { return Current().MapPath(path); }
inline int RunCommand(const std::string& line) { return Current().RunCommand(line); }
// Syncs the folder of the program file `path` (mapped first); 0, or errno
// (EACCES for a path that is refused).
int SyncFolderOf(const std::string& path);
// StatName of the program file `path` (mapped first); 0, or errno (EACCES
// for a path that is refused).
int StatNameOf(const std::string& path, struct stat& info);
// fopen of a program path after mapping; nullptr when refused (errno
// EACCES) or not opened (errno says why).
std::FILE* OpenFile(const std::string& path, const char* mode);

// Sleeps go through the clock seam, so tests run them on a virtual clock.
inline void SleepUs(std::uint64_t us) { platform::SleepUs(us); }
inline void SleepMs(std::uint64_t ms) { platform::SleepMs(ms); }

}  // namespace board

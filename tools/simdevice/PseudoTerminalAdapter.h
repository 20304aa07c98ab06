#pragma once
// Serves a simulated device on a new pseudo-terminal: the program under test
// opens the terminal's name as its serial port, and a thread of this adapter
// serves the other end. A pseudo-terminal moves bytes as fast as it can; told
// a baud rate, the adapter paces them like a serial line of that speed (ten
// bit times a byte, each way), so that timings match a real line.

#include <atomic>
#include <cstdint>
#include <string>

#include "tools/simdevice/ServingThread.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

class PseudoTerminalAdapter {
public:
    explicit PseudoTerminalAdapter(SimulatedDevice& device);
    ~PseudoTerminalAdapter();
    PseudoTerminalAdapter(const PseudoTerminalAdapter&) = delete;
    PseudoTerminalAdapter& operator=(const PseudoTerminalAdapter&) = delete;

    // Paces the line at `baud` (0: no pacing, the default). Set before Start.
    void SetBaudRate(std::int32_t baud) { baud_ = baud; }

    // Creates the terminal (raw, 8 bits) and starts serving it. False, with
    // Error() telling why, when the system gives no terminal.
    bool Start();
    // Stops serving and closes the terminal.
    void Stop();

    // The name the program opens ("/dev/pts/N"); empty before Start.
    const std::string& TerminalName() const { return name_; }
    const std::string& Error() const { return error_; }

private:
    void Serve();
    // Waits until `deadlineNs` (steady clock, nanoseconds); false when told
    // to stop meanwhile.
    bool WaitUntil(std::int64_t deadlineNs);

    SimulatedDevice& device_;
    int master_ = -1;
    int slave_ = -1;   // kept open so that the master never sees a hang-up
    std::int32_t baud_ = 0;
    std::string name_;
    std::string error_;
    // Last, so that the thread ends before the rest goes.
    ServingThread serving_;
};

}  // namespace simdevice

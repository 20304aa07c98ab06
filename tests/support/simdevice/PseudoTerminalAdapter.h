#pragma once
// Serves a simulated device on a new pseudo-terminal: the program under test
// opens the terminal's name as its serial port, and a thread of this adapter
// serves the other end.

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/simdevice/SimulatedDevice.h"

namespace simdevice {

class PseudoTerminalAdapter {
public:
    explicit PseudoTerminalAdapter(SimulatedDevice& device);
    ~PseudoTerminalAdapter();
    PseudoTerminalAdapter(const PseudoTerminalAdapter&) = delete;
    PseudoTerminalAdapter& operator=(const PseudoTerminalAdapter&) = delete;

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

    SimulatedDevice& device_;
    int master_ = -1;
    int slave_ = -1;   // kept open so that the master never sees a hang-up
    int wake_[2] = {-1, -1};
    std::string name_;
    std::string error_;
    std::thread thread_;
};

}  // namespace simdevice

// upgrade-simdevice: serves the simulated device on a UDP port of the
// loopback address or on a new pseudo-terminal, until interrupted. The device
// answers as a device of the line (LineDevice.h) over colon lines, or over
// angle frames.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/simdevice/LineDevice.h"
#include "tools/simdevice/PseudoTerminalAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"

namespace {

constexpr const char* Usage =
    "usage: upgrade-simdevice --udp [127.0.0.1:]PORT [--angle]\n"
    "       upgrade-simdevice --pty [--baud RATE] [--angle]\n"
    "\n"
    "Serves the simulated device until interrupted (Ctrl-C).\n"
    "  --udp PORT   listen on UDP 127.0.0.1:PORT (0 picks a free port); only\n"
    "               the loopback address 127.0.0.1 is accepted\n"
    "  --pty        create a pseudo-terminal and print its name; use that name\n"
    "               as the serial device of the program under test\n"
    "  --baud RATE  pace the pseudo-terminal like a serial line of RATE baud\n"
    "  --angle      speak angle frames instead of colon lines\n"
    "  --help       show this text\n";

// Only 1 to 7 decimal digits are accepted, so the value stays below 10,000,000 and cannot overflow
// before it is compared with the maximum.
bool ParseNumber(std::string_view text, unsigned maximum, unsigned& value) {
    if (text.empty() || text.size() > 7) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= maximum;
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    if (!ParseNumber(text, 65535, value)) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "upgrade-simdevice: %s\n\n%s", message.c_str(), Usage);
    // Exit code 2 marks a usage error, with the message printed before the usage text.
    return 2;
}

// Blocks until SIGINT or SIGTERM arrives.
void WaitForInterrupt() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int signal = 0;
    // This only works because main blocks these signals before any thread starts; sigwait then
    // takes them from the pending set.
    sigwait(&set, &signal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    // --udp without a following PORT counts as neither mode and fails.
    const bool udp = mode == "--udp" && argc >= 3;
    const bool pty = mode == "--pty";
    if (!udp && !pty) return Fail("expected --udp PORT or --pty");
    bool angle = false;
    unsigned baud = 0;
    // Options begin after the mode, and for --udp also after the port.
    for (int i = udp ? 3 : 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--angle") {
            angle = true;
        } else if (option == "--baud" && pty && i + 1 < argc) {
            // The rate must be 1..4000000; 0 is refused.
            if (!ParseNumber(argv[++i], 4000000, baud) || baud == 0) {
                return Fail("not a baud rate: " + std::string(argv[i]));
            }
        } else {
            return Fail("unknown option " + std::string(option));
        }
    }

    // The serving thread must not take the signals; the main thread waits
    // for them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The mask is set before the device and adapters are made, so any thread they start inherits
    // it and the signals reach only sigwait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    simdevice::LineDevice line(angle);
    simdevice::SimulatedDevice& device = line.Device();
    if (udp) {
        std::string_view target = argv[2];
        std::string address = "127.0.0.1";
        // The last colon splits the address from the port. Without a colon the address stays
        // 127.0.0.1. A given address such as localhost:5000 goes on to Start, which refuses it.
        if (const auto colon = target.rfind(':'); colon != std::string_view::npos) {
            address = std::string(target.substr(0, colon));
            target.remove_prefix(colon + 1);
        }
        std::uint16_t port = 0;
        if (!ParsePort(target, port)) return Fail("not a port number: " + std::string(target));
        simdevice::UdpAdapter adapter(device);
        if (!adapter.Start(port, address)) return Fail(adapter.Error());
        // The bound port is printed, so --udp 0 shows the port actually chosen.
        std::printf("simulated device on udp 127.0.0.1:%u\n", static_cast<unsigned>(adapter.Port()));
        std::fflush(stdout);
        WaitForInterrupt();
        return 0;
    }
    simdevice::PseudoTerminalAdapter adapter(device);
    adapter.SetBaudRate(static_cast<std::int32_t>(baud));
    if (!adapter.Start()) return Fail(adapter.Error());
    std::printf("simulated device on %s\n", adapter.TerminalName().c_str());
    std::fflush(stdout);
    WaitForInterrupt();
    return 0;
}

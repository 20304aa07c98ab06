// Entry of the device program. The same code runs on the real board (ZORVA)
// and on the simulated board (ZORVA-sim), which keeps its files under
// $ZORVA_ROOT, takes its input signals from $ZORVA_SIM_INPUT and never loads
// a module or creates a device node.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "device/control/MAIN.h"
#include "device/control/Rs232_Module.h"
#include "platform/SystemError.h"
#include "platform/board/Board.h"

#ifdef ZORVA_SIMULATED_BOARD
#include "device/video/i2c_manager.h"
#include "platform/board/SimulatedBoard.h"
#else
#include "platform/board/LinuxBoard.h"
#endif

int main() {
    // Messages and replies share standard output. It is line-buffered, so
    // each line leaves as it is finished even when the console is not a
    // terminal, and its writes survive the timer's alarm.
    if (std::FILE* console = Console_Open_Stream(1)) {
        std::fflush(stdout);
        stdout = console;
    } else {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }
    Console_Out = stdout;
    // The records of calls and board requests are for tests; a program that
    // runs for months keeps none.
#ifdef ZORVA_SIMULATED_BOARD
    board::SimulatedBoard::Options options;
    options.realTimer = true;
    options.logLimit = 0;
    // Each channel's input signal, for example "1080p60,none".
    if (const char* inputs = std::getenv("ZORVA_SIM_INPUT")) options.inputs = inputs;
    auto simulated = std::make_unique<board::SimulatedBoard>(options);
    // The HDMI receivers and transmitters and the front FPGA answer on their
    // buses.
    for (const I2cChip& chip : kI2cChips) simulated->AddI2cDevice(chip.bus, static_cast<std::uint16_t>(chip.address));
    board::Install(std::move(simulated));
#else
    board::Install(board::MakeLinuxBoard());
    // Without its chip driver the program would run on and program nothing.
    const int chip = board::Current().OpenNode(board::kChipNode);
    if (chip < 0) {
        const std::string reason = platform::ErrnoText(std::string("open ") + board::kChipNode, errno);
        std::fprintf(stderr, "ZORVA: %s\n", reason.c_str());
        return 1;
    }
    board::Current().CloseNode(chip);
#endif
    ZORVA_Reset_All();
    return ZORVA_Main();
}

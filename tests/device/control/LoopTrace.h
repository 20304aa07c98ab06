#pragma once
// Shows the steps of the poll loop in Loop_Steps.calls, in order, on the
// simulated board: an input identification as
// "get_input(c)" (the polarity probe's first write on channel c) and a
// picture build as "build_picture(c)" (the input routing that ends it). The
// sharpness filter set-up shows in Picture_Steps.calls as
// "set_sharpness(c)" (its horizontal mode, the first thing it writes).

#include <cstdint>
#include <string>

#include "platform/board/SimulatedBoard.h"
#include "tests/device/StepRecord.h"

inline void TraceLoopSteps(board::SimulatedBoard& sim) {
    Step_Records_Reset();
    sim.SetWriteHook([](std::uint8_t bank, std::uint8_t reg, std::uint8_t, std::uint32_t value) {
        // Bank 4 and channel 1's copy of it.
        if ((bank == 0x04 || bank == 0x0F) && reg == 0x10) {
            Picture_Steps.calls.push_back(bank == 0x04 ? "set_sharpness(0)" : "set_sharpness(1)");
        }
        // Bank 7 and channel 1's copy of it.
        const int channel = bank == 0x07 ? 0 : bank == 0x12 ? 1 : -1;
        if (channel < 0) return;
        const std::string argument = "(" + std::to_string(channel) + ")";
        if (reg == 0x0A && value == 0x8000) Loop_Steps.calls.push_back("get_input" + argument);
        if (reg == 0x20) Loop_Steps.calls.push_back("build_picture" + argument);
    });
}

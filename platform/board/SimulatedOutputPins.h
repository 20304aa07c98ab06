#pragma once
// What the output side of the simulated board does with the pins the program
// drives: the mode of each output's LVDS transmitter (processor pins), the
// LVDS output enable, the pixel-clock switch and the genlock line (chip
// pins).

#include "platform/board/SimulatedBoard.h"

namespace board {

// Processor pins of one output's LVDS transmitter: two mode pins and the
// control pair.
struct LvdsPins {
    int firstMode;
    int secondMode;
    int controlLow;   // held low while the transmitter runs
    int controlHigh;  // held high while the transmitter runs
};
// Output 0 (the device's output 1) and output 1.
inline constexpr LvdsPins kLvdsPins[2] = {{47, 48, 49, 50}, {43, 44, 45, 46}};

// The mode (0 to 3) the transmitter of `output` runs in: a mode pin driven
// low sets its bit (first pin bit 0, second pin bit 1). -1 while any of its
// four pins has not been driven or the control pair is not low, high; -1 for
// an output other than 0 and 1.
int SimulatedLvdsMode(const SimulatedBoard& board, int output);

// Chip pin 30: the LVDS outputs are on while it is an output driven high.
bool SimulatedLvdsEnabled(const SimulatedBoard& board);

// The clock switch on chip pins 31 and 32: pin 32 low selects by pin 31, high
// the internal pixel clock, low the genlock one.
enum class PixelClockSource { Internal, Genlock, Undriven };
PixelClockSource SimulatedPixelClockSource(const SimulatedBoard& board);

// Chip pin 38, the genlock hardware line: an input, or an output at a level.
enum class GenlockLine { Input, Low, High };
GenlockLine SimulatedGenlockLine(const SimulatedBoard& board);

}  // namespace board

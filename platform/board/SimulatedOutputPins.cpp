/*
 * Works out what the board's output hardware would do from the pin state of a SimulatedBoard. Each
 * function only reads pins and keeps no state of its own.
 */
#include "platform/board/SimulatedOutputPins.h"

namespace board {

namespace {

constexpr int kLvdsEnablePin = 30;
constexpr int kClockSelectPin = 31;
constexpr int kClockSwitchPin = 32;
constexpr int kGenlockPin = 38;

}  // namespace

int SimulatedLvdsMode(const SimulatedBoard& board, int output) {
    if (output != 0 && output != 1) return -1;
    const LvdsPins& pins = kLvdsPins[output];
    const int first = board.CpuPinLevel(pins.firstMode);
    const int second = board.CpuPinLevel(pins.secondMode);
    // A negative level means the mode pin has not been driven.
    if (first < 0 || second < 0) return -1;
    // The mode pins count only while the control pair is low then high.
    if (board.CpuPinLevel(pins.controlLow) != 0 || board.CpuPinLevel(pins.controlHigh) != 1) return -1;
    // First pin low and second pin high gives mode 1; both low gives mode 3.
    return (first == 0 ? 1 : 0) | (second == 0 ? 2 : 0);
}

bool SimulatedLvdsEnabled(const SimulatedBoard& board) {
    return board.ChipPinIsOutput(kLvdsEnablePin) && board.ChipPinLevel(kLvdsEnablePin);
}

PixelClockSource SimulatedPixelClockSource(const SimulatedBoard& board) {
    // The source is Undriven while either pin is not an output or pin 32 is high.
    if (!board.ChipPinIsOutput(kClockSelectPin) || !board.ChipPinIsOutput(kClockSwitchPin) ||
        board.ChipPinLevel(kClockSwitchPin)) {
        return PixelClockSource::Undriven;
    }
    return board.ChipPinLevel(kClockSelectPin) ? PixelClockSource::Internal : PixelClockSource::Genlock;
}

GenlockLine SimulatedGenlockLine(const SimulatedBoard& board) {
    // An undriven pin is Input whatever its level.
    if (!board.ChipPinIsOutput(kGenlockPin)) return GenlockLine::Input;
    return board.ChipPinLevel(kGenlockPin) ? GenlockLine::High : GenlockLine::Low;
}

}  // namespace board

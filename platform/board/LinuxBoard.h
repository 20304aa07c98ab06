#pragma once
// The real board: the chip driver and GPIO module through their device
// nodes, the I2C buses through i2c-dev, shell commands through system(),
// files at the paths the program names and the timer through SIGALRM.

#include <memory>

#include "platform/board/Board.h"

namespace board {

std::unique_ptr<Board> MakeLinuxBoard();

}  // namespace board

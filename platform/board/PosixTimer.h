#pragma once
// The real interval timer (SIGALRM through setitimer), shared by the
// backends. The handler is installed with an empty mask and no flags, so a
// blocking call that the alarm interrupts is not restarted.

#include "platform/board/Board.h"

namespace board {

bool StartPosixIntervalTimer(TimerHandler handler, unsigned firstMs, unsigned periodMs);
void StopPosixIntervalTimer();

}  // namespace board

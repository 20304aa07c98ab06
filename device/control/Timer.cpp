/*
 * Keeps the Time_Up flag. The SIGALRM handler sets it, Reset_Timer_Sign clears it and restarts the
 * 2 s period, and Timer_Reset stops the timer and sets the flag.
 */
#include "device/control/Timer.h"

#include "platform/board/Board.h"

volatile std::sig_atomic_t Time_Up = 1;

void Timer_Handele(int /*signal*/) { Time_Up = 1; }

void System_Init_Timer() {
    board::Current().StartIntervalTimer(Timer_Handele, kTimerPeriodMs, kTimerPeriodMs);
}

void Reset_Timer_Sign() {
    Time_Up = 0;
    board::Current().StartIntervalTimer(Timer_Handele, kTimerPeriodMs, kTimerPeriodMs);
}

void Timer_Reset() {
    board::Current().StopIntervalTimer();
    Time_Up = 1;
}

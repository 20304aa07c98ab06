#pragma once
// The 2 s interval timer of the device program. Its tick releases the
// input-change locks of the main loop.

#include <csignal>

// 1 when the timer has fired since the loop last took a tick; 1 at start,
// so the first pass of the loop takes a tick. Written by the signal handler.
extern volatile std::sig_atomic_t Time_Up;

inline constexpr unsigned kTimerPeriodMs = 2000;

// Installs Timer_Handele for SIGALRM and starts the timer: first expiry and
// period 2 s.
void System_Init_Timer();
// The SIGALRM handler: sets Time_Up and nothing else.
void Timer_Handele(int signal);
// Clears Time_Up and restarts the period, so the next tick comes a full 2 s
// later.
void Reset_Timer_Sign();

// Back to the start state (Time_Up 1); the running timer is stopped.
void Timer_Reset();

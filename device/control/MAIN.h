#pragma once
// The program entry of ZORVA and its only thread of control: start-up, and
// the poll loop that follows both inputs and polls the console. The input
// change handling it runs has a unit of its own, whose names come with this
// header.

#include "device/control/Input_Change.h"

// main(): start-up, then the loop until "quit"; returns 1.
int ZORVA_Main();
// The start-up of main before the loop: prints the start line, runs
// System_Init, detects and builds both channels, sends one acknowledge.
void ZORVA_Start();
// One pass of the loop. Returns 1 when "quit" ended the loop (console echo
// is then back on), else 0.
int Main_Loop_Pass();

// Returns every global of the program's control side, and of the units it
// sits on, to its start state (for tests and a restart in the simulator).
void ZORVA_Reset_All();

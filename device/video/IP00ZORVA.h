#pragma once
// Chip bring-up: takes the video processing chip and the board around it
// from power-on to a programmed picture path, once per start.

// Opens the chip, sets the defaults, loads the signal-mode table, resets the
// chip, sets up the board, its clocks and the chip's fixed registers, DDR3
// interface, output timing, gamma tables, colour and memory control of both
// channels. Its result is that of its last register write.
int IP00ZORVA_Init();
// Frame-memory map and fixed register values of both channels.
void set_fix_reg();
// DDR3 interface set-up.
void set_ddr3if();
// Input parameters of both channels to their start values.
void set_frontend();

#pragma once
// Waits on the chip: for a frame of the output or an input, and for a
// register to reach a state. Each is bounded, so a dead chip never holds the
// program.

// Waits for the next output vertical sync: at most 150 polls 100 us apart.
void wait1_povs();
// Waits for an input vertical sync of channel `ch`: at most 150 polls.
void wait1_pivs(int ch);
// Polls a chip register until (value & mask) == expected, at most `boundMs`
// milliseconds of clock time; 1 when it got there, 0 at the bound.
int wait_chip_status(int address, int channel, int mask, int expected, int boundMs);

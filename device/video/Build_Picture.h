#pragma once
// The picture build: the one step that turns the parameter model into chip
// registers for a whole channel, always in the same order, and the small
// functions around it (data path, memory-control mode, freeze, frame waits).

// Programs channel `ch` (0 or 1) from the parameter model: windows, colour
// and de-interlacer, colour inversion, field delay and output timing, flip
// and rotation, genlock re-arm, colour key and memory-control mode. In
// dual-input mode both channels are built. Any other channel does nothing.
void build_picture(int ch);

// The update-control word: register changes written between these two take
// effect together (0x4924 opens, 0x1D49 closes).
void update_control_open();
void update_control_close();
// The channel's eight normal scaler frame addresses from PS_MEM_SC (write
// side buffers 3, 0, 1, 2; read side 0, 1, 2, 3).
void restore_scaler_frame_addresses(int ch);
// set_color and then set_ip of the channel.
void set_datapath(int ch);
// Input routing and memory-control mode of the channel, and the front end of
// inputs 2 and 3.
void set_mct(int ch);
// Rebuilds the current channel (PM_CHANNEL); the freeze itself is PM_FREEZE.
void set_freeze();
// Does nothing.
void Swap_Input_RGB();
// Channel 1's input sync follows the input's scan mode (0 progressive) while
// the multi-sync genlock board is locked.
void genlockSyncMode(int scanMode);

// Waits for the next output vertical sync: at most 150 polls 100 us apart.
void wait1_povs();
// Waits for an input vertical sync of channel `ch`: at most 150 polls.
void wait1_pivs(int ch);
// Polls a chip register until (value & mask) == expected, at most `boundMs`
// milliseconds of clock time; 1 when it got there, 0 at the bound.
int wait_chip_status(int address, int channel, int mask, int expected, int boundMs);

#pragma once
// The picture build: the one step that turns the parameter model into chip
// registers for a whole channel, always in the same order, and the small
// functions around it (data path, memory-control mode, freeze).

// Programs channel `ch` (0 or 1) from the parameter model: windows, colour
// and de-interlacer, colour inversion, field delay and output timing, flip
// and rotation, genlock re-arm, colour key and memory-control mode. In
// dual-input mode both channels are built. Any other channel does nothing.
void build_picture(int ch);

// The update-control word: register changes written between these two take
// effect together (0x4924 opens, 0x1D49 closes).
void update_control_open();
void update_control_close();
// set_color and then set_ip of the channel.
void set_datapath(int ch);
// Input routing and memory-control mode of the channel, and the front end of
// inputs 2 and 3.
void set_mct(int ch);
// Rebuilds the current channel (PM_CHANNEL); the freeze itself is PM_FREEZE.
void set_freeze();
// Does nothing.
void Swap_Input_RGB();

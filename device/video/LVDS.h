#pragma once
// The LVDS transmitters of the two outputs: two mode pins and a control pair
// each on the board processor's GPIO, and one enable line (chip GPIO pin 30)
// for both.

// Mode m (0 to 3) of output 0 (the device's output 1) or output 1: the
// control pair to low, high, then the first mode pin driven 1 when bit 0 of m
// is clear and the second when bit 1 is clear. A mode outside 0 to 3 sets
// only the control pair; another output does nothing. Mode 0 serves an
// interlaced output timing, mode 2 a progressive one.
void Set_LVDS_Mode(int output, int mode);
// Enable line on, the processor pins set up, both outputs in mode 2.
void LVDS_IO_Init();
// Enable line high for a non-zero argument, low for zero.
void LVDS_Output_Control(int on);
// Returns its argument and does nothing else.
int iEBsetLVDS(int value);

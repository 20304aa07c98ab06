#pragma once
// The console channel in command mode: one line per poll, which is a text
// console command ("read", "write"), "quit", or a colon frame handed to the
// command dispatch.

#include "device/control/Command_Frame.h"

// One poll of the console; called once per pass of the main loop. In
// file-update mode it runs the transfer and returns when it has ended.
void Communicate_Device_RW();

// Decodes the 16 characters at columns 9 to 24 of `line` into
// Communicate_CMD (either case; a non-hexadecimal or missing character
// counts as 0). Always 1.
int Get_CMD(const char* line);

// Prints registers 0x00 to 0x7F of one chip bank.
void Read_ZORVA_BANK(int bank);

// Back to the start state (the file update state too).
void Communicate_Reset();

#pragma once
// The console channel in command mode: one line per poll, which is a text
// console command ("read", "write"), "quit", or a colon frame handed to the
// command dispatch.

#include <cstdint>

#include "device/control/Rs232_Module.h"

// Copy of the accepted frame line; the long frames are parsed from it.
extern char Communicate_Rec_CMD[kConsoleLineMax + 1];

// The decoded frame.
enum CommunicateCmdIndex {
    CMD_ADDRESS_LOW = 0,
    CMD_ADDRESS_HIGH = 1,
    CMD_COMMAND = 2,
    CMD_SUB_COMMAND = 3,
    CMD_PARAM1 = 4,
    CMD_PARAM2 = 5,
    CMD_PARAM3 = 6,
    CMD_FRAME_SUM = 7,
};
extern std::uint8_t Communicate_CMD[8];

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

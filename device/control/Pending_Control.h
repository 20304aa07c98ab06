#pragma once
// Functions of the command dispatch, the query replies and the histogram
// display that their own units will take over. Until then they do only what
// the running program needs of them: command 0x9A goes to the file update
// receiver, every other command is answered with the bare acknowledge, the
// histogram draws nothing. The version is complete.

// The file update receiver's start-up functions, which the start-up finds
// here.
#include "device/control/Firmware_Update.h"

// Dispatch of the frame in Communicate_CMD.
void TaskCommand();

// Firmware version printed at start and answered by the version query.
int Get_ZORX_Version_H();
int Get_ZORX_Version_L();

// Draws the histogram bars of a channel.
void osd_func249d(int channel);

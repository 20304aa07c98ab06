#pragma once
// The colon frame being handled: the line it came in and its decoded bytes.
// The console fills them; the command dispatch and the file update read them.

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

/*
 * Storage for the colon frame being handled: its line and decoded bytes.
 */
#include "device/control/Command_Frame.h"

char Communicate_Rec_CMD[kConsoleLineMax + 1];
std::uint8_t Communicate_CMD[8];

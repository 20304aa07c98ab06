#pragma once
// Functions of the command dispatch, the query replies, the file update
// receiver and the histogram display that their own units will take over.
// Until then they do only what the running program needs of them: every
// command is answered with the bare acknowledge, the update state is empty,
// the histogram draws nothing. Clear_Temp_File and the version are complete.

// Dispatch of the frame in Communicate_CMD.
void TaskCommand();

// Firmware version printed at start and answered by the version query.
int Get_ZORX_Version_H();
int Get_ZORX_Version_L();

// Clears the whole file update state.
void Firmware_Update_Variable_Init();
// Removes the temporary files a broken update may have left.
void Clear_Temp_File();

// Draws the histogram bars of a channel.
void osd_func249d(int channel);

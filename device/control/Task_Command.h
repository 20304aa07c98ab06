#pragma once
// The command table of the device: TaskCommand selects a handler by the
// Command byte of the decoded frame in Communicate_CMD. A handler acts only
// on its set sub-codes (even, with 0x95/0x19 and 0x9A/0x01 the exceptions);
// after it the reply step answers query sub-codes, and the 2 s timer period
// restarts, except after command 0x73, 0x6B with sub-code 0x08 and 0x80 with
// sub-code 0x0C. A command byte without a handler is answered with the bare
// acknowledge alone and leaves the timer running; 0x6F and 0x72 have no
// handler either but go through the reply step and restart the timer.
//
// Picture commands address PM_CHANNEL, output commands PM_OUTPUT_CHANNEL.
// A channel byte other than 0 or 1, or a table row that is not loaded,
// changes nothing; a handler that would have acknowledged answers ":FRVC15"
// instead.

#include <cstdint>

// Layout number (0 to 25) to output mode: 0 to 19 single window, 20 to 25
// the multi-window modes.
extern const std::uint8_t layout_Mode[26];

// Dispatch of the frame in Communicate_CMD.
void TaskCommand();

// The handlers; each reads Communicate_CMD.
void Task_Debug();
void Task_Multi_Window_Mode();
void Task_Scale_Mode();
void Task_Zoom_Mode();
void Task_Crop_Mode();
void Task_Source_Input();
void Task_Output_Format();
void Task_Alpha();
void Task_Gamma();
void Task_Output_Timming();
void Task_Video_Display_Mode();
void Task_De_Interlacing();
void Task_Display_Settings();
void Task_Title_Display_Setting();

// The long frames, decoded from the accepted line: all picture settings of
// one channel (0xF1, 45 fields) and its input timing (0xF2, 7 fields). Each
// acknowledges.
void Task_Fast_Sync(const char* line);
void Task_Fast_Sync_Input_Param(const char* line);

// How long the input timing frame waits for each chip status it measures
// with in dual-input mode.
inline constexpr int kFastSyncStatusWaitMs = 500;

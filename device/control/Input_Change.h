#pragma once
// The input change handling of the main loop: the flags that tell a channel's
// input changed are re-tested, and a real change re-identifies the input and
// rebuilds the channel. The console's source command re-tests the inputs
// through the same path.

// Input-change locks of channel 0 and 1: while 1 the loop does not poll the
// channel's input-change flags; the next timer tick clears flags and lock.
extern unsigned char Lock_Check_Input_1;
extern unsigned char Lock_Check_Input_2;
// Pending input change of channel 0 and 1 (last result of check_input).
extern unsigned char input_CH1_Status;
extern unsigned char input_CH2_Status;
// Input-change events handled per channel (real changes and false alarms).
extern int AnomalyDetection[2];
extern unsigned char HDMI_IN_1_Change;
extern unsigned char HDMI_IN_2_Change;
extern int HDMI_IN_1_Htotal_Buffer;
extern int HDMI_IN_2_Htotal_Buffer;
extern int HDMI_INPUT_1_Param[2];
extern int HDMI_INPUT_2_Param[2];
// Signal-mode row for which the loop last built each channel; -1 at start.
extern int Loop_Last_Built_Row[2];

// The input part of one pass of the loop: on a timer tick the locks are
// lifted and both inputs re-tested; the flags of each unlocked channel are
// polled, a pending change rebuilds its channel, and a gradual colour-region
// change advances one step.
void Follow_Input_Changes();

// Re-tests both inputs; when `source` is 1 also re-detects and rebuilds the
// channel PM_CHANNEL and locks its input-change polling until the next tick.
void Set_Check_Input_Source(int source);
// Resets a channel's input sync configuration after a false alarm.
void reset_ISYCT(int channel);

// Returns the globals above to their start state.
void Input_Change_Reset();

#pragma once
// The program entry of ZORVA and its only thread of control: start-up, the
// poll loop that follows both inputs and polls the console, and the input
// change handling between them.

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

// main(): start-up, then the loop until "quit"; returns 1.
int ZORVA_Main();
// The start-up of main before the loop: prints the start line, runs
// System_Init, detects and builds both channels, sends one acknowledge.
void ZORVA_Start();
// One pass of the loop. Returns 1 when "quit" ended the loop (console echo
// is then back on), else 0.
int Main_Loop_Pass();

// Re-tests both inputs; when `source` is 1 also re-detects and rebuilds the
// channel PM_CHANNEL and locks its input-change polling until the next tick.
void Set_Check_Input_Source(int source);
// Resets a channel's input sync configuration after a false alarm.
void reset_ISYCT(int channel);

// Returns every global of the program's control side, and of the units it
// sits on, to its start state (for tests and a restart in the simulator).
void ZORVA_Reset_All();

#pragma once
// Output formats, custom output timing and genlock commands. An output
// format copies a row of the signal-mode table into the timing of output 1
// (out 0) or output 2 (out 1), sets the pixel-clock synthesiser and the PLL
// dividers and re-programs the output; the custom-timing setters change
// single fields, which Set_Custom_Output_Timing_Set_All then applies.
//
// An output other than 0 and 1 changes nothing (result 0).

// Back porch last given per output; stored, never read.
extern int H_Back_Porch_Buffer[2];
extern int V_Back_Porch_Buffer[2];

// Output `out` takes the timing of table row `row`: 1, or 0 after "no format
// param" when the row is not loaded or has no vertical total; a bad row
// changes nothing.
int Set_Output_Format(int out, int row);
// Re-programs output 1 or output 2 after a format change.
void Set_Output_CH1_Format_Func();
void Set_Output_CH2_Format_Func();

// One field of output `out`'s custom timing, `value` the unsigned 16-bit
// command value. None of them programs the chip.
int Set_Custom_Output_Timing_H_Total(int out, int value);
int Set_Custom_Output_Timing_H_Active(int out, int value);
int Set_Custom_Output_Timing_H_Back_Porch(int out, int value);
int Set_Custom_Output_Timing_H_Sync(int out, int value);
int Set_Custom_Output_Timing_H_Rate(int out, int value);
int Set_Custom_Output_Timing_H_Polarity(int out, int value);
int Set_Custom_Output_Timing_V_Total(int out, int value);
int Set_Custom_Output_Timing_V_Active(int out, int value);
int Set_Custom_Output_Timing_V_Back_Porch(int out, int value);
int Set_Custom_Output_Timing_V_Sync(int out, int value);
int Set_Custom_Output_Timing_V_Rate(int out, int value);
int Set_Custom_Output_Timing_V_Polarity(int out, int value);
int Set_Custom_Output_Timing_Interlaced(int out, int value);
int Set_Custom_Output_Timing_H_Start(int out, int value);
int Set_Custom_Output_Timing_V_Start(int out, int value);
// Programs output `out` from its timing fields; `id` is only printed.
int Set_Custom_Output_Timing_Set_All(int out, int id);

// Genlock on (non-zero) or off; PM_GENLOCK_ON_OFF follows.
int Set_Output_Genlock_OnOff(int on);
// The output PLL for genlock (output 1) or output 2's tie to the genlocked
// output 1.
int Set_Genlock_Output_Format_PLL(int out);
// Output 1's PLL back to its free-running dividers while genlock is off.
int Set_Genlock_Output_Format_PLL_Close(int out);
// One pulse of the genlock one-shot; takes one second.
int Set_Genlock_Output_One_Shot(int out);

// Back to the start state.
void Output_Format_Reset();

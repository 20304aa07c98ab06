#pragma once
// Input measurement, format identification against the signal-mode table and
// the change test the main loop runs. Ports 0 and 1 are measured by the chip
// (line and field periods); ports 2 and 3 have only a signal-present test.

#include "device/video/Numeric.h"

// ---- measurement buffers, per channel
// Last identification: horizontal count, vertical count, vertical frequency
// in 0.01 Hz.
extern int HTotal_Buf[2];
extern int VTotal_Buf[2];
extern int VFreq[2];
// The same from the change test before.
extern int HTotal_Buf_Backup[2];
extern int VTotal_Buf_Backup[2];
extern int VFreq_Backup[2];
// Last mean vertical frequency, reported by a query.
extern int InputFormat_FV[2];
// 1 once an input is identified; the query that reports it clears it.
extern int InputFormat_Changed[2];
// Scan mode of the row last identified.
extern int SCAN_MODE_Backup[2];

// 1 when the channel's input changed since the last test, else 0. A frozen
// channel is not measured and reports no change.
int check_input(int channel);
// Measures the channel's input and searches the table; the row, or -1.
int GetInputFormat_ID(int channel);
// One vertical-frequency measurement in 0.01 Hz (0 without a signal).
int GetVFreqZORV(int channel);
// Vertical frequency in 0.01 Hz from the raw counts: PS_MCLKO x 100 /
// (h + 1) x 0.5 / v, truncated; 0 when v is 0 or the clock is unset.
int calc_vfreq(int h, int v);

// The port feeding the channel: PM_SEL_INPUT_MAIN or PM_SEL_INPUT_SUB.
int input_port(int channel);
// The raw horizontal and vertical counts of channel 0 or 1, read after three
// output frames with the measurement latched.
void measure_input_counts(int channel, int& h, int& v);

// The table search of GetInputFormat_ID on given values: the first row
// whose vertical total, horizontal total and vertical frequency lie within
// its tolerances, or -1.
int GetVideoFormat(int hTotal, int vTotal, int vFreq);
// The raw vertical or horizontal count of channel 0 or 1; any other channel
// value is returned as it is.
int GetVTotalZORV(int channel);
int GetHTotalZORV(int channel);
// The row of the channel's group (found by the vertical total) whose
// horizontal total lies nearest PI_HTOTAL, or -1.
int get_SigID(int channel);
// The sibling row of `row` for a 1000/1001 frequency (vFreq in hundredths
// of a hertz): rows 2, 10, 38 become 3, 11, 63 from 5990 to 5998; rows 5,
// 13, 14 become 6, 15, 16 from 2995 to 2999; rows 8, 19, 20 become 9, 21,
// 22 at 2398. Every other row, or frequency, leaves the row as it is.
int Re_Index_Format(int row, int vFreq);

// Returns the buffers above to zero.
void Check_input_Reset();

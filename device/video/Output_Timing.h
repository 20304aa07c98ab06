#pragma once
// The chip's two output timing generators: output 1 runs on channel 0's
// registers, output 2 on channel 1's. Their timing comes from PS_PANEL_* and
// PS_REG_* (output 1) and P2_PANEL_* and P2_REG_* (output 2); every call
// re-derives the registers from the parameter model.
//
// Output 2 mirrors output 1's timing registers in display modes 1 to 4, gets
// zeros in mode 0 and has its own timing (set_output_p2) in mode 5.

// Bits of the output sync word: output 2 tied to output 1's frame timing,
// and split output (tied, split mode); bit of output 2's clock mode that
// runs output 2 on its own clock.
inline constexpr int kSyncTieToOutput1 = 0x1000;
inline constexpr int kSyncSplitOutput = 0x1800;
inline constexpr int kOutput2OwnClock = 0x08;

// The timing fields of output 0 (output 1: PS_PANEL_*) or of any other
// output (output 2: P2_PANEL_*), and the prefix of their names.
struct Output_Timing_Fields {
    int& hsCycl;
    int& vsCycl;
    int& hsW;
    int& vsW;
    int& actHst;
    int& actVst;
    int& actHw;
    int& actVw;
    int& hsPol;
    int& vsPol;
    int& actPol;
    int& scanMode;
    const char* prefix;
};
Output_Timing_Fields Output_Fields(int output);

// Output 1's timing (and output 2's by the mirroring rule), both outputs'
// sync words, the sync source and the output enables.
void set_output();
// Output 2's own timing and its sync word (display mode 5).
void set_output_p2();
// Output 1's pixel-clock PLL, the input PLL, the interlace bits and output
// 1's enable sequence; about 40 ms.
void set_clock();
// Output 1's PLL dividers from PS_REG_* and the PLL start.
void write_output1_pll();
// Output 2's PLL and enable sequence in display mode 5, else output 2's clock
// follows output 1's. Always 0.
int set_clock_p2();
// In display mode 5 with genlock off: output 2 tied to output 1 while both
// have the same active size and rate, untied otherwise.
void Set_CHA_CHB_Sync();
void Set_CHA_CHB_Sync_II();
// Field delay of channel `ch` against output `o` (0 output 1, 1 output 2),
// in units of 8 output lines.
void set_flddly(int o, int ch);
// Writes an output-1 timing register and mirrors it to output 2.
void reg_set(int address, int value);

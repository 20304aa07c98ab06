#pragma once
// The de-interlacer and the noise-reduction filters of a channel, programmed
// from the parameter model and the identified signal-mode row on every
// picture build. Every function here does nothing for a channel other than
// 0 or 1.

// De-interlacer path, noise reduction, input sync and scan bits and the
// de-interlacer frame memory of channel ch.
void set_ip(int ch);

// Sub-blocks of set_ip, in the order it calls them.
void set_mvflt(int ch);  // motion detection, PM_MVFLT 0 to 4
void set_diag(int ch);  // diagonal correction, PM_DIAG 1 to 3
void set_ipregs(int ch);  // pull-down and field processing of a few rows
void set_comb(int ch);  // combing reduction, PM_COMB 1 to 3

// The four noise filters in turn: block, temporal, horizontal and vertical,
// mosquito.
void set_nr(int ch);
void set_nr_block(int ch);
void set_nr_tpx(int ch);
void set_nr_hvpx(int ch);
void set_nr_mosq(int ch);
// The block-noise set for one input height, at level PM_BNR 1 to 3 (any
// other level writes nothing).
void set_nr_b_480i(int ch);
void set_nr_b_480p(int ch);
void set_nr_b_1080i(int ch);
void set_nr_b_720p(int ch);
void set_nr_b_1080p(int ch);

// The 64-word weight table of the de-interlacer: the step half first (used
// with PM_IP_DELAY 1), or the ramp half first.
void set_ip_lut_L7_EP23(int ch);
void set_ip_lut_L7_1F_EP23(int ch);
// Word `address` (0 to 63) of either table; 0 outside.
int ip_lut_word(int address, bool stepHalfFirst);

// The line cycle of the channel's signal-mode row from the fixed line-cycle
// table (2359 for rows it does not list).
int calc_ipohcyc(int ch);

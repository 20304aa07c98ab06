#pragma once
// Identification of a channel's input and the loading of the input
// parameters (PI_*) and per-input defaults for it.

// Identifies the channel's input and loads its parameters; the row, or -1
// when no row matches (the chip is then told no format was identified and
// the input counts as progressive).
int get_input(int channel);
// Sync-polarity probe and total measurement: sets PI_SYNC_POL, PI_HTOTAL
// and PI_VTOTAL; returns the polarity class.
int get_HVtotal(int channel);
// Loads the channel's PI_* values from the given row values and the chip's
// measured active start, and resets its de-interlacer and noise-reduction
// defaults.
void reset_input(int channel, int actWidth, int actLines, int scanMode, int colorSpace, int vTotal, int hTotal,
                 int iformat, int sf24, int aspect);

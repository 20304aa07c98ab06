#pragma once
// The sync configuration of an input that outlives its identification: the
// polarity chosen for it, and channel 1's sync mode while the multi-sync
// genlock board follows it. The identification, the de-interlacer and the
// main loop's false-alarm reset all re-apply these.

// Re-applies the sync polarity of PI_SYNC_HV_POL (nothing while
// PM_NO_SIGNAL_BLACK is set).
void Reset_Input_Pol(int channel);
// Channel 1's input sync follows the input's scan mode (0 progressive) while
// the multi-sync genlock board is locked.
void genlockSyncMode(int scanMode);

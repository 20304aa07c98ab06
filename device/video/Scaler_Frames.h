#pragma once
// The scaler's frame memory of a channel in its normal layout, as the picture
// build, the dual-input modes and the direct commands restore it after a
// mode that moved it.

// The channel's eight normal scaler frame addresses from PS_MEM_SC (write
// side buffers 3, 0, 1, 2; read side 0, 1, 2, 3).
void restore_scaler_frame_addresses(int ch);

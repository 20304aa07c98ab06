#pragma once
// The 90-degree rotation of a channel and its upside-down writing and
// horizontal mirror. While a channel is rotated, the scaler writes its
// picture into four frame buffers, the chip's rotation engine turns it into
// four more, and the scaler's read side shows those.

// Programs channel ch's windows for rotation type `type` (0 off, 1 and 2 the
// two rotated layouts, 3 or more the rotated windows only) and, for types 0
// to 2, the rotation engine and the frame map. iw, ih: the input window's
// size; ow, oh: the output window's.
void Set90degreeRotationZORV(int ch, int type, int iw, int ih, int ow, int oh);
// Upside-down writing (PM_UPSIDEDOWN, only while not rotated) and the
// horizontal mirror (PM_FLIP exactly 1) of channel ch.
void set_flip(int ch);
// A rotation set-up on the channel's normal scaler buffers.
void set_90Degree(int ch);

// Frame-memory line-width code of a line of `pixels` pixels at 4 bytes a
// pixel: lines of W x 512 bytes.
int LineWidthCode(int pixels);

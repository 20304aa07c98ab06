#pragma once
// Stand-ins for the chip-programming functions that the picture build calls
// and the command setters call, and whose units are not in the tree yet:
// rotation and flip and the on-screen-display planes. Each keeps its real
// name and signature, so its callers stay as they are when the real function
// replaces it. Each records its call; set_flip, a few register writes, also
// does its work.

#include <functional>
#include <string>

#include "device/video/StandInRecord.h"

// ---- rotation and flip
// Upside-down writing of the scaler's frame buffers and the horizontal
// mirror (0x012301) of channel ch.
void set_flip(int ch);
void Set90degreeRotationZORV(int ch, int type, int iw, int ih, int ow, int oh);

// ---- on-screen-display planes
// Start addresses of the two OSD planes.
extern int ST_OSDAD[2];
void set_osd();
void osd_paint(int x, int width, int y, int height, int colour, int plane);

// The calls the stand-ins saw ("set_osd()", "set_flip(0)", ...), in
// order; `observer`, when set, also sees each one as it happens.
struct PendingPictureStandIn {
    StandInRecord calls{Stand_In_Record_Limit};
    std::function<void(const std::string&)> observer;
};
extern PendingPictureStandIn Pending_Picture;

// Back to the start state.
void Pending_Picture_Reset();

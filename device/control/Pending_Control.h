#pragma once
// Stand-ins for the functions of the control units that are not in the tree
// yet and that the command dispatch calls: the logo capture and display and
// the histogram display. Each keeps its real name and signature, so the
// dispatch stays as it is when the real function replaces it. Each records
// its call and otherwise does as little as it can without claiming work it
// has not done: a capture fails. The logo address and readLogoEnd are
// complete.
//
// Tests read the order of calls from Pending_Control.

#include <string>
#include <vector>

#include "device/video/StandInRecord.h"

// The file update receiver's start-up functions, which the start-up finds
// here.
#include "device/control/Firmware_Update.h"

// ---- logo capture and display
// PM_FREEZE of the logo channel, saved while a transfer freezes it.
extern unsigned char Freez_Buf;
// Capture of the channel's picture into the logo file: with `capture` 0 it
// does nothing and returns the channel; otherwise 1 done, 0 failed.
int Set_Capture_LOGO(int channel, int capture);
// Removes the logo file unless `remove` is 0 (then returns the channel).
int Set_Delete_LOGO(int channel, int remove);
// Reads the logo file's header (and with `write` 1 loads its pixels) for the
// channel, which becomes logoLayer; 1 done, 0 failed.
int Set_Display_LOGO(int channel, int ignored, int write);
void Set_Logo_Address(int address);
int Get_Logo_Address();
// PM_FREEZE of logoLayer back from Freez_Buf, the channel rebuilt, "End Read
// Logo".
void readLogoEnd();

// ---- histogram display
// Draws the histogram bars of a channel.
void osd_func249d(int channel);
// Opens the histogram's OSD window of a channel and draws it once.
void osd_func249(int channel);
// Loads the OSD palette into both channels.
void osd_write_plt();
// Closes the OSD window of a channel.
void osd_off(int channel);
// Forgets the drawn bar lengths.
void reset_pm_HIST_Buf();

// The calls the stand-ins saw ("osd_off(0)", ...), in order.
struct PendingControlStandIn {
    StandInRecord calls{Stand_In_Record_Limit};
};
extern PendingControlStandIn Pending_Control;

// Back to the start state.
void Pending_Control_Reset();

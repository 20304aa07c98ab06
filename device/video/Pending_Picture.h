#pragma once
// Stand-ins for the chip-programming functions that the picture build calls
// and the command setters call, and whose units are not in the tree yet:
// output timing, the clock synthesisers, the LVDS pins and hook, and the
// genlock board type. Each keeps its real name and signature, so its callers
// stay as they are when the real function replaces it, and records its call.

#include <functional>
#include <string>

#include "device/video/StandInRecord.h"

// Genlock board type: 1 for the multi-sync genlock board, 0 otherwise.
extern unsigned char GENLOCK_Type;

// ---- output timing
void set_flddly(int o, int ch);
void set_output();
void set_output_p2();
int set_clock_p2();
void set_clock();

// ---- LVDS: returns its argument and does nothing else.
int iEBsetLVDS(int value);

// ---- clock synthesisers, LVDS pins, genlock board type
void SetClockICS307M(int synthesiser, int frequencyHz);
void InitICS307M();
void LVDS_IO_Init();
void genlock_GPIO_Init();

// The calls the stand-ins saw ("set_output()", "set_flip(0)", ...), in
// order; `observer`, when set, also sees each one as it happens.
struct PendingPictureStandIn {
    StandInRecord calls{Stand_In_Record_Limit};
    std::function<void(const std::string&)> observer;
};
extern PendingPictureStandIn Pending_Picture;

// Back to the start state.
void Pending_Picture_Reset();

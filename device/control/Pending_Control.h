#pragma once
// Stand-ins for the functions of the control units that are not in the tree
// yet and that the command dispatch calls: the query replies, output formats,
// custom output timing and genlock commands. Each keeps its real name and
// signature, so the dispatch stays as it is when the real function replaces
// it. Each records its call and otherwise does as little as it can without
// claiming work it has not done: no query is answered, no timing or clock
// changes. The version is complete.
//
// Tests read the order of calls from Pending_Control.

#include <string>
#include <vector>

// The file update receiver's start-up functions, which the start-up finds
// here.
#include "device/control/Firmware_Update.h"

// ---- query replies, output formats, custom timing, genlock
// Firmware version printed at start and answered by the version query.
int Get_ZORX_Version_H();
int Get_ZORX_Version_L();
// The reply step after a handled command: one data reply for a query it
// knows, nothing otherwise.
void Control_Return_CMD(int command, int subCommand, int param1, int param2, int param3);
// Output `out` (0 output 1, else output 2) takes the timing of a table row.
int Set_Output_Format(int out, int row);
int Set_Output_Genlock_OnOff(int on);
int Set_Genlock_Output_Format_PLL(int out);
int Set_Genlock_Output_Format_PLL_Close(int out);
int Set_Genlock_Output_One_Shot(int out);
// One field of output `out`'s custom timing; Set_All applies them.
int Set_Custom_Output_Timing_H_Total(int out, int value);
int Set_Custom_Output_Timing_H_Active(int out, int value);
int Set_Custom_Output_Timing_H_Back_Porch(int out, int value);
int Set_Custom_Output_Timing_H_Sync(int out, int value);
int Set_Custom_Output_Timing_H_Rate(int out, int value);
int Set_Custom_Output_Timing_H_Polarity(int out, int value);
int Set_Custom_Output_Timing_V_Total(int out, int value);
int Set_Custom_Output_Timing_V_Active(int out, int value);
int Set_Custom_Output_Timing_V_Back_Porch(int out, int value);
int Set_Custom_Output_Timing_V_Sync(int out, int value);
int Set_Custom_Output_Timing_V_Rate(int out, int value);
int Set_Custom_Output_Timing_V_Polarity(int out, int value);
int Set_Custom_Output_Timing_Interlaced(int out, int value);
int Set_Custom_Output_Timing_H_Start(int out, int value);
int Set_Custom_Output_Timing_V_Start(int out, int value);
int Set_Custom_Output_Timing_Set_All(int out, int id);

// The calls the stand-ins saw ("Set_Output_Format(0,36)", ...), in order.
struct PendingControlStandIn {
    std::vector<std::string> calls;
};
extern PendingControlStandIn Pending_Control;

// Back to the start state.
void Pending_Control_Reset();

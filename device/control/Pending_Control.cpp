#include "device/control/Pending_Control.h"

#include <initializer_list>

#include "device/video/Pending_Picture.h"

PendingControlStandIn Pending_Control;

namespace {

int record(const char* name, std::initializer_list<int> arguments) {
    Pending_Control.calls.push_back(Stand_In_Call(name, arguments));
    return 1;
}

}  // namespace

// ---- query replies, output formats, custom timing, genlock
int Get_ZORX_Version_H() { return 1; }
int Get_ZORX_Version_L() { return 93; }

void Control_Return_CMD(int command, int subCommand, int param1, int param2, int param3) {
    record("Control_Return_CMD", {command, subCommand, param1, param2, param3});
}

int Set_Output_Format(int out, int row) { return record("Set_Output_Format", {out, row}); }
int Set_Output_Genlock_OnOff(int on) { return record("Set_Output_Genlock_OnOff", {on}); }
int Set_Genlock_Output_Format_PLL(int out) { return record("Set_Genlock_Output_Format_PLL", {out}); }
int Set_Genlock_Output_Format_PLL_Close(int out) { return record("Set_Genlock_Output_Format_PLL_Close", {out}); }
int Set_Genlock_Output_One_Shot(int out) { return record("Set_Genlock_Output_One_Shot", {out}); }

int Set_Custom_Output_Timing_H_Total(int out, int v) { return record("Set_Custom_Output_Timing_H_Total", {out, v}); }
int Set_Custom_Output_Timing_H_Active(int out, int v) { return record("Set_Custom_Output_Timing_H_Active", {out, v}); }
int Set_Custom_Output_Timing_H_Back_Porch(int out, int v) {
    return record("Set_Custom_Output_Timing_H_Back_Porch", {out, v});
}
int Set_Custom_Output_Timing_H_Sync(int out, int v) { return record("Set_Custom_Output_Timing_H_Sync", {out, v}); }
int Set_Custom_Output_Timing_H_Rate(int out, int v) { return record("Set_Custom_Output_Timing_H_Rate", {out, v}); }
int Set_Custom_Output_Timing_H_Polarity(int out, int v) {
    return record("Set_Custom_Output_Timing_H_Polarity", {out, v});
}
int Set_Custom_Output_Timing_V_Total(int out, int v) { return record("Set_Custom_Output_Timing_V_Total", {out, v}); }
int Set_Custom_Output_Timing_V_Active(int out, int v) { return record("Set_Custom_Output_Timing_V_Active", {out, v}); }
int Set_Custom_Output_Timing_V_Back_Porch(int out, int v) {
    return record("Set_Custom_Output_Timing_V_Back_Porch", {out, v});
}
int Set_Custom_Output_Timing_V_Sync(int out, int v) { return record("Set_Custom_Output_Timing_V_Sync", {out, v}); }
int Set_Custom_Output_Timing_V_Rate(int out, int v) { return record("Set_Custom_Output_Timing_V_Rate", {out, v}); }
int Set_Custom_Output_Timing_V_Polarity(int out, int v) {
    return record("Set_Custom_Output_Timing_V_Polarity", {out, v});
}
int Set_Custom_Output_Timing_Interlaced(int out, int v) {
    return record("Set_Custom_Output_Timing_Interlaced", {out, v});
}
int Set_Custom_Output_Timing_H_Start(int out, int v) { return record("Set_Custom_Output_Timing_H_Start", {out, v}); }
int Set_Custom_Output_Timing_V_Start(int out, int v) { return record("Set_Custom_Output_Timing_V_Start", {out, v}); }
int Set_Custom_Output_Timing_Set_All(int out, int id) { return record("Set_Custom_Output_Timing_Set_All", {out, id}); }

void Pending_Control_Reset() {
    Pending_Control = PendingControlStandIn{};
}

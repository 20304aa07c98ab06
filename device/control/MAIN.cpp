/*
 * Runs the controller as one loop: ZORVA_Start initialises the system and both input channels,
 * then Main_Loop_Pass repeats until the console's Quit flag is set. Each pass follows input
 * changes, draws any enabled histogram, forces the logo mode onto logo channels and then services
 * the console. ZORVA_Reset_All resets every unit's globals in turn.
 */
#include "device/control/MAIN.h"

#include "device/control/Communicate.h"
#include "device/control/Histogram.h"
#include "device/control/Logo.h"
#include "device/control/Output_Format.h"
#include "device/control/Rs232_Module.h"
#include "device/control/System_Init.h"
#include "device/control/Timer.h"
#include "device/video/Check_input.h"
#include "device/video/Fl_open.h"
#include "device/video/IT6605.h"
#include "device/video/Set_OSD.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/i2c_manager.h"
#include "device/video/set_Genlock.h"

int Main_Loop_Pass() {
    Follow_Input_Changes();
    if (PM_DIS_HISTOGRAM[0] != 0) osd_func249d(0);
    if (PM_DIS_HISTOGRAM[1] != 0) osd_func249d(1);
    for (int ch = 0; ch < 2; ++ch) {
        // A channel showing its logo gets signal mode kLogoRow on every pass, overriding whatever
        // Follow_Input_Changes set earlier in the same pass.
        if (PM_DIS_LOGO[ch] == 1) PM_SIGMODE[ch] = kLogoRow;
    }
    Communicate_Device_RW();
    if (Console_State.Quit != 0) {
        Console_Set_Echo(true);
        return 1;
    }
    return 0;
}

void ZORVA_Start() {
    Console_Puts("Video Processor Start...!\r");
    std::fflush(Console_Out);
    InputFormat_Changed[0] = 0;
    InputFormat_Changed[1] = 0;
    System_Init();
    // PM_CHANNEL selects the channel Set_Check_Input_Source works on; channel 1 is checked first,
    // so PM_CHANNEL is left at 0 after start-up.
    PM_CHANNEL = 1;
    Set_Check_Input_Source(1);
    PM_CHANNEL = 0;
    Set_Check_Input_Source(1);
    std::fflush(stdout);
    Send_ACK();
    AnomalyDetection[0] = 0;
    AnomalyDetection[1] = 0;
}

int ZORVA_Main() {
    ZORVA_Start();
    while (Main_Loop_Pass() == 0) {
    }
    return 1;
}

void ZORVA_Reset_All() {
    Input_Change_Reset();
    Timer_Reset();
    Rs232_Module_Reset();
    Communicate_Reset();
    Logo_Reset();
    Histogram_Reset();
    Output_Format_Reset();
    set_Genlock_Reset();
    Check_input_Reset();
    ZORVA_Param_Reset();
    ZORxioctl_Reset();
    Fl_open_Reset();
    IT6605_Reset();
    i2c_manager_Reset();
    Set_OSD_Reset();
}

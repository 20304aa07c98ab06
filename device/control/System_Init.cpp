#include "device/control/System_Init.h"

#include "device/control/Control_Return.h"
#include "device/control/Firmware_Update.h"
#include "device/control/Input_Change.h"
#include "device/control/Logo.h"
#include "device/control/Rs232_Module.h"
#include "device/control/Timer.h"
#include "device/video/Fl_open.h"
#include "device/video/IP00ZORVA.h"
#include "device/video/ZORVA_Param.h"
#include "platform/board/Board.h"

void System_Init() {
    Console_Puts("System initial...\r");
    Console_Printf("Version : V%2d.%02d\r\n", Get_ZORX_Version_H(), Get_ZORX_Version_L());

    // A console that is not a terminal has no settings; the program runs on
    // without touching them.
    if (Console_Set_Echo(false)) Console_Puts("Pending for 5 secone!");
    std::fflush(Console_Out);

    board::RunCommand("mknod /home/ZORX_GPIO_Driver c 219 0");
    // The module is loaded into the kernel: nobody but its owner may change it.
    board::RunCommand("chmod 755 ZORX_GPIO_Driver.ko");
    board::RunCommand("insmod ./ZORX_GPIO_Driver.ko");

    Console_State.Quit = 0;
    HDMI_IN_1_Htotal_Buffer = 0;
    HDMI_IN_2_Htotal_Buffer = 0;
    HDMI_IN_1_Change = 1;
    HDMI_IN_2_Change = 1;
    Firmware_Update_Variable_Init();
    Lock_Check_Input_1 = 0;
    Lock_Check_Input_2 = 0;
    imode_p = 0;
    PM_FLIP_90DEGREE_Buf[0] = 0;
    PM_FLIP_90DEGREE_Buf[1] = 0;

    Console_Puts("set_evb: start");
    std::fflush(Console_Out);

    Clear_Temp_File();
    Clear_Logo_Temp_File();
    IP00ZORVA_Init();
    std::fflush(stdout);
    System_Init_Timer();
}

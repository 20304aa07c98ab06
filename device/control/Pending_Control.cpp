#include "device/control/Pending_Control.h"

#include "device/control/Rs232_Module.h"
#include "platform/board/Board.h"

void TaskCommand() { Send_ACK(); }

int Get_ZORX_Version_H() { return 1; }
int Get_ZORX_Version_L() { return 93; }

void Firmware_Update_Variable_Init() {}

void Clear_Temp_File() {
    board::RunCommand("rm ZORVA_1");
    board::RunCommand("rm TELVARO_SigModeTBL_1.csv");
    board::RunCommand("rm ZORX_GPIO_Driver_1.ko");
    board::RunCommand("rm netrun_1.sh");
}

void osd_func249d(int /*channel*/) {}

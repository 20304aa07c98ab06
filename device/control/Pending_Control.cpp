#include "device/control/Pending_Control.h"

#include "device/control/Communicate.h"
#include "device/control/Firmware_Update.h"
#include "device/control/Rs232_Module.h"
#include "device/control/Timer.h"

void TaskCommand() {
    if (Communicate_CMD[CMD_COMMAND] == 0x9A) {
        Task_Firmware_Update();
        Reset_Timer_Sign();
        return;
    }
    Send_ACK();
}

int Get_ZORX_Version_H() { return 1; }
int Get_ZORX_Version_L() { return 93; }

void osd_func249d(int /*channel*/) {}

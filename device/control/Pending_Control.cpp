#include "device/control/Pending_Control.h"

#include <initializer_list>

#include "device/control/Rs232_Module.h"
#include "device/video/Build_Picture.h"
#include "device/video/Pending_Picture.h"
#include "device/video/ZORVA_Param.h"
#include "platform/board/Board.h"

PendingControlStandIn Pending_Control;
unsigned char Freez_Buf;

namespace {

int record(const char* name, std::initializer_list<int> arguments) {
    Pending_Control.calls.push_back(Stand_In_Call(name, arguments));
    return 1;
}

}  // namespace

// ---- logo capture and display
int Set_Capture_LOGO(int channel, int capture) {
    record("Set_Capture_LOGO", {channel, capture});
    // A non-zero capture gives 0 and a zero capture gives the channel: (0, 1) returns 0, (2, 0)
    // returns 2.
    return capture == 0 ? channel : 0;
}

int Set_Delete_LOGO(int channel, int remove) {
    record("Set_Delete_LOGO", {channel, remove});
    if (remove == 0) return channel;
    board::RunCommand("rm /home/ZORV_LOGO.bmp");
    return 1;
}

int Set_Display_LOGO(int channel, int ignored, int write) {
    logoLayer = channel;
    return record("Set_Display_LOGO", {channel, ignored, write});
}

void Set_Logo_Address(int address) { memOffsetAddress = address; }

int Get_Logo_Address() { return memOffsetAddress; }

void readLogoEnd() {
    record("readLogoEnd", {});
    // Only channels 0 and 1 index PM_FREEZE; set_freeze and the message run for any logoLayer.
    if (logoLayer == 0 || logoLayer == 1) PM_FREEZE[logoLayer] = Freez_Buf;
    set_freeze();
    Console_Puts("End Read Logo\r");
}

// ---- histogram display
void osd_func249d(int /*channel*/) {}
void osd_func249(int channel) { record("osd_func249", {channel}); }
void osd_write_plt() { record("osd_write_plt", {}); }
void osd_off(int channel) { record("osd_off", {channel}); }
void reset_pm_HIST_Buf() { record("reset_pm_HIST_Buf", {}); }

void Pending_Control_Reset() {
    Pending_Control = PendingControlStandIn{};
    Freez_Buf = 0;
}

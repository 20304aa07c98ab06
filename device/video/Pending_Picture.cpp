#include "device/video/Pending_Picture.h"

#include <initializer_list>

#include "device/video/Build_Picture.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

unsigned char GENLOCK_Type;
PendingPictureStandIn Pending_Picture;

namespace {

void record(const char* name, std::initializer_list<int> arguments) {
    const std::string call = Stand_In_Call(name, arguments);
    Pending_Picture.calls.push_back(call);
    if (Pending_Picture.observer) Pending_Picture.observer(call);
}

}  // namespace

void set_flddly(int o, int ch) { record("set_flddly", {o, ch}); }

void set_output() { record("set_output", {}); }

void set_output_p2() { record("set_output_p2", {}); }

int set_clock_p2() {
    record("set_clock_p2", {});
    return 0;
}

int iEBsetLVDS(int value) { return value; }

void set_clock() { record("set_clock", {}); }

void SetClockICS307M(int synthesiser, int frequencyHz) { record("SetClockICS307M", {synthesiser, frequencyHz}); }

void InitICS307M() { record("InitICS307M", {}); }

void LVDS_IO_Init() { record("LVDS_IO_Init", {}); }

void genlock_GPIO_Init() { record("genlock_GPIO_Init", {}); }

void Pending_Picture_Reset() {
    GENLOCK_Type = 0;
    Pending_Picture = PendingPictureStandIn{};
}

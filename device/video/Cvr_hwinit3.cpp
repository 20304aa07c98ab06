#include "device/video/Cvr_hwinit3.h"

#include "device/video/LVDS.h"
#include "device/video/ZORxioctl.h"
#include "device/video/drvICS307M.h"
#include "device/video/set_Genlock.h"

void cvr_hwinit3() {
    GPIO_Init();  // the test pin 20 an output
    LVDS_IO_Init();
    InitICS307M();
    ADG794_IO_Init();
    // Makes pin 20 an input again to read the genlock board type.
    genlock_GPIO_Init();
}

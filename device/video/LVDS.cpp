/*
 * Drives the two LVDS transmitters from processor pins: one shared enable pin and, for each
 * output, two mode pins and two control pins.
 */
#include "device/video/LVDS.h"

#include "device/video/Chip_Pin.h"
#include "device/video/ZORxioctl.h"

namespace {

// Processor pins of one output's transmitter.
struct LvdsPins {
    int firstMode;
    int secondMode;
    int controlLow;
    int controlHigh;
};
constexpr LvdsPins kPins[2] = {{47, 48, 49, 50}, {43, 44, 45, 46}};
constexpr int kEnablePin = 30;
constexpr int kDefaultMode = 2;

}  // namespace

void Set_LVDS_Mode(int output, int mode) {
    if (output != 0 && output != 1) return;
    const LvdsPins& pins = kPins[output];
    // The control pins are set for any valid output, even when the mode is out of range and the
    // mode pins keep their old levels.
    ZORX_CPU_GPIO_Write(pins.controlLow, 0);
    ZORX_CPU_GPIO_Write(pins.controlHigh, 1);
    if (mode < 0 || mode > 3) return;
    // Mode pins are active low: mode 2 gives the first pin 1 and the second pin 0.
    ZORX_CPU_GPIO_Write(pins.firstMode, (mode & 1) == 0 ? 1 : 0);
    ZORX_CPU_GPIO_Write(pins.secondMode, (mode & 2) == 0 ? 1 : 0);
}

void LVDS_IO_Init() {
    Set_Chip_Pin_Type(kEnablePin, 1);
    // The enable pin is driven on before the mode pins are configured.
    Drive_Chip_Pin(kEnablePin, true);
    for (const LvdsPins& pins : kPins) {
        ZORX_CPU_GPIO_Option(pins.firstMode, 1, 1);
        ZORX_CPU_GPIO_Option(pins.secondMode, 1, 1);
        ZORX_CPU_GPIO_Option(pins.controlLow, 1, 1);
        ZORX_CPU_GPIO_Option(pins.controlHigh, 1, 1);
    }
    Set_LVDS_Mode(0, kDefaultMode);
    Set_LVDS_Mode(1, kDefaultMode);
}

void LVDS_Output_Control(int on) { Drive_Chip_Pin(kEnablePin, on != 0); }

int iEBsetLVDS(int value) { return value; }

/*
 * Switches the outputs between genlock and internal timing for the two board variants.
 * genlock_GPIO_Init must run first: it reads chip pin 20 and stores the variant in GENLOCK_Type,
 * which every set_Genlock call consults. The multi-sync variant rewrites sync, genlock and
 * vertical-total registers on channels 0 and 1. The other variant drives chip pin 38 low for on
 * and high for off. Both paths end by pointing the clock switch at the genlock or the internal
 * pixel clock.
 */
#include "device/video/set_Genlock.h"

#include <cstdint>
#include <cstdio>

#include "device/video/Chip_Pin.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

unsigned char GENLOCK_Type;

namespace {

constexpr int kTypePin = 20;
constexpr int kGenlockPin = 38;
constexpr int kSettleMs = 10;

void setBits(int address, int bits, int channel) { ZORV_Change_Bits(address, channel, bits, 0); }

// Keeps only the given bits, whatever the register's width.
void keepBits(int address, int bits, int channel) { ZORV_Change_Bits(address, channel, 0, ~bits); }

void multiSyncOn() {
    setBits(kOutputSyncWord, 0x2, 0);
    setBits(kOutputSyncWord, 0x300, 0);
    setBits(kGenlockControl, 0x1, 0);
    setBits(kOutputSyncSource, 0x2, 0);
    setBits(kOutputVerticalSync, 0x80, 0);
    // Channel 0 and channel 1 both get 0x3FFF as vertical total while genlock is on. multiSyncOff
    // writes each channel's panel vertical cycle minus 2 back.
    write_ZORV(kGenlockMode, 3, 0);
    write_ZORV(kOutputVerticalTotal, 0x3FFF, 0);
    write_ZORV(kOutputVerticalTotal, 0x3FFF, 1);
    setBits(kOutputSyncSource, 0x1, 1);
    setBits(kOutputSyncSource, 0x2, 1);
    setBits(kOutputSyncWord, 0x800, 1);
    setBits(kOutputSyncWord, 0x1000, 1);
    keepBits(kInputSyncControl, 0xFC, 1);
    setBits(kInputSyncControl, 0x2, 1);
    write_ZORV(kInputProbeStart, 3, 1);
    ADG794_Select_Genlock_POCLK();
}

void multiSyncOff() {
    keepBits(kOutputSyncWord, 0xFD, 0);
    keepBits(kGenlockControl, 0xFE, 0);
    keepBits(kOutputVerticalSync, 0x7F, 0);
    write_ZORV(kGenlockMode, 0, 0);
    write_ZORV(kOutputVerticalTotal, PS_PANEL_VS_CYCL - 2, 0);
    write_ZORV(kOutputVerticalTotal, P2_PANEL_VS_CYCL - 2, 1);
    keepBits(kOutputSyncSource, 0xFE, 1);
    keepBits(kOutputSyncWord, 0xF7FF, 1);
    keepBits(kInputSyncControl, 0xFD, 1);
    write_ZORV(kInputProbeStart, 0x8000, 1);
    ADG794_Select_Internal_POCLK();
}

void singleSyncOn() {
    // Pin 38 is made an output before it is driven low, so this path does not depend on the pin
    // type that init left.
    Set_Chip_Pin_Type(kGenlockPin, 1);
    Drive_Chip_Pin(kGenlockPin, false);
    keepBits(kOutput2ClockMode, 0xF7, 0);
    setBits(kGenlockInput, 0x10, 0);
    setBits(kOutputSyncSource, 0x2, 0);
    setBits(kOutputSyncSource, 0x2, 1);
    setBits(kOutputSyncWord, 0x1800, 1);
    ADG794_Select_Genlock_POCLK();
}

void singleSyncOff() {
    // Only the pin and the clock switch change. Registers that singleSyncOn set keep their values.
    Drive_Chip_Pin(kGenlockPin, true);
    ADG794_Select_Internal_POCLK();
}

}  // namespace

void genlock_GPIO_Init() {
    // Pin 38 starts as an input and the variant as 0. The sync-source bit is set on both channels
    // before detection, for either variant.
    Set_Chip_Pin_Type(kGenlockPin, 0);
    GENLOCK_Type = 0;
    setBits(kOutputSyncSource, 0x2, 0);
    setBits(kOutputSyncSource, 0x2, 1);
    Set_Chip_Pin_Type(kTypePin, 0);
    ZORVA_GPIO_Set_Pulldown(static_cast<std::uint32_t>(Chip_Pin_Mask(kTypePin)), 0);
    // A high pin 20 marks the multi-sync variant, and pin 38 stays an input.
    if (Read_Chip_Pin(kTypePin) != 0) {
        GENLOCK_Type = 1;
        board::SleepMs(kSettleMs);
        std::printf("GENLOCK_MULT_SYNC\n");
    } else {
        GENLOCK_Type = 0;
        // Pin 38 is driven high, the level singleSyncOff leaves, so this variant starts with
        // genlock off.
        Set_Chip_Pin_Type(kGenlockPin, 1);
        Drive_Chip_Pin(kGenlockPin, true);
        board::SleepMs(kSettleMs);
        std::printf("GENLOCK_NO_MULT_SYNC\n");
    }
}

void set_Genlock(int on) {
    // Any non-zero `on` switches genlock on. Any GENLOCK_Type other than 1 takes the single-sync
    // path.
    if (GENLOCK_Type == 1) {
        if (on != 0) {
            multiSyncOn();
        } else {
            multiSyncOff();
        }
    } else if (on != 0) {
        singleSyncOn();
    } else {
        singleSyncOff();
    }
}

// Only the variant is reset; pins and registers keep their state until genlock_GPIO_Init runs
// again.
void set_Genlock_Reset() { GENLOCK_Type = 0; }

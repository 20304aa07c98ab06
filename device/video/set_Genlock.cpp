#include "device/video/set_Genlock.h"

#include <cstdint>
#include <cstdio>

#include "device/video/Chip_Pin.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

unsigned char GENLOCK_Type;

namespace {

// REGISTER BLOCK (moves to the register map header)
constexpr int kOutputSync = 0x010802;
constexpr int kVerticalTotal = 0x010C02;
constexpr int kVerticalSyncWidth = 0x011101;
constexpr int kGenlockControl = 0x010F01;
constexpr int kGenlockMode = 0x011202;
constexpr int kSyncSource = 0x011C01;
constexpr int kSyncControl = 0x070901;
constexpr int kProbeStart = 0x070A02;
constexpr int kOutput2ClockMode = 0x004F01;
constexpr int kGenlockInput = 0x005001;

constexpr int kTypePin = 20;
constexpr int kGenlockPin = 38;
constexpr int kSettleMs = 10;

void setBits(int address, int bits, int channel) { write_ZORV(address, read_ZORV(address, channel) | bits, channel); }

void keepBits(int address, int bits, int channel) { write_ZORV(address, read_ZORV(address, channel) & bits, channel); }

void multiSyncOn() {
    setBits(kOutputSync, 0x2, 0);
    setBits(kOutputSync, 0x300, 0);
    setBits(kGenlockControl, 0x1, 0);
    setBits(kSyncSource, 0x2, 0);
    setBits(kVerticalSyncWidth, 0x80, 0);
    write_ZORV(kGenlockMode, 3, 0);
    write_ZORV(kVerticalTotal, 0x3FFF, 0);
    write_ZORV(kVerticalTotal, 0x3FFF, 1);
    setBits(kSyncSource, 0x1, 1);
    setBits(kSyncSource, 0x2, 1);
    setBits(kOutputSync, 0x800, 1);
    setBits(kOutputSync, 0x1000, 1);
    keepBits(kSyncControl, 0xFC, 1);
    setBits(kSyncControl, 0x2, 1);
    write_ZORV(kProbeStart, 3, 1);
    ADG794_Select_Genlock_POCLK();
}

void multiSyncOff() {
    keepBits(kOutputSync, 0xFD, 0);
    keepBits(kGenlockControl, 0xFE, 0);
    keepBits(kVerticalSyncWidth, 0x7F, 0);
    write_ZORV(kGenlockMode, 0, 0);
    write_ZORV(kVerticalTotal, PS_PANEL_VS_CYCL - 2, 0);
    write_ZORV(kVerticalTotal, P2_PANEL_VS_CYCL - 2, 1);
    keepBits(kSyncSource, 0xFE, 1);
    keepBits(kOutputSync, 0xF7FF, 1);
    keepBits(kSyncControl, 0xFD, 1);
    write_ZORV(kProbeStart, 0x8000, 1);
    ADG794_Select_Internal_POCLK();
}

void singleSyncOn() {
    Set_Chip_Pin_Type(kGenlockPin, 1);
    Drive_Chip_Pin(kGenlockPin, false);
    keepBits(kOutput2ClockMode, 0xF7, 0);
    setBits(kGenlockInput, 0x10, 0);
    setBits(kSyncSource, 0x2, 0);
    setBits(kSyncSource, 0x2, 1);
    setBits(kOutputSync, 0x1800, 1);
    ADG794_Select_Genlock_POCLK();
}

void singleSyncOff() {
    Drive_Chip_Pin(kGenlockPin, true);
    ADG794_Select_Internal_POCLK();
}

}  // namespace

void genlock_GPIO_Init() {
    Set_Chip_Pin_Type(kGenlockPin, 0);
    GENLOCK_Type = 0;
    setBits(kSyncSource, 0x2, 0);
    setBits(kSyncSource, 0x2, 1);
    Set_Chip_Pin_Type(kTypePin, 0);
    ZORVA_GPIO_Set_Pulldown(static_cast<std::uint32_t>(Chip_Pin_Mask(kTypePin)), 0);
    if (Read_Chip_Pin(kTypePin) != 0) {
        GENLOCK_Type = 1;
        board::SleepMs(kSettleMs);
        std::printf("GENLOCK_MULT_SYNC\n");
    } else {
        GENLOCK_Type = 0;
        Set_Chip_Pin_Type(kGenlockPin, 1);
        Drive_Chip_Pin(kGenlockPin, true);
        board::SleepMs(kSettleMs);
        std::printf("GENLOCK_NO_MULT_SYNC\n");
    }
}

void set_Genlock(int on) {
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

void set_Genlock_Reset() { GENLOCK_Type = 0; }

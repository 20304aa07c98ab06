/*
 * Byte access to the two HDMI transmitters, with wrappers bound to each chip's bus and address,
 * and a set-up that only ends each chip's set-up sequence. IT6613_Test prints the registers of
 * both chips.
 */
#include "device/video/IT6613.h"

#include <cstdio>

#include "device/video/RegisterMap.h"
#include "device/video/i2c_manager.h"

namespace {

// The three writes go to the same chip in this order; their results are dropped, so a failed write
// is not reported.
void setupEnd(const I2cChip& chip) {
    IT6613_writeb(chip.bus, chip.address, kIT6613SetupEnd, 0x01);
    IT6613_writeb(chip.bus, chip.address, kIT6613SetupEndClear, 0x00);
    IT6613_writeb(chip.bus, chip.address, kIT6613SetupEnd, 0x80);
}

}  // namespace

int IT6613_writeb(int bus, int address, int reg, int value) { return ZORx_i2c_writeb(bus, address, reg, value); }
int IT6613_readb(int bus, int address, int reg) { return ZORx_i2c_readb(bus, address, reg); }
// Both go through one read-modify-write call, with the set mask before the clear mask, so bits not
// named keep their value.
int IT6613_Setbit(int bus, int address, int reg, int bits) { return ZORx_i2c_modifyb(bus, address, reg, bits, 0); }
int IT6613_Clrbit(int bus, int address, int reg, int bits) { return ZORx_i2c_modifyb(bus, address, reg, 0, bits); }

// The OUT_1 and OUT_2 wrappers differ only in the chip constant they pass, kIT6613_1 or kIT6613_2.
int IT6613_OUT_1_Write_Byte(int reg, int value) { return IT6613_writeb(kIT6613_1.bus, kIT6613_1.address, reg, value); }
int IT6613_OUT_1_Read_Byte(int reg) { return IT6613_readb(kIT6613_1.bus, kIT6613_1.address, reg); }
int IT6613_OUT_2_Write_Byte(int reg, int value) { return IT6613_writeb(kIT6613_2.bus, kIT6613_2.address, reg, value); }
int IT6613_OUT_2_Read_Byte(int reg) { return IT6613_readb(kIT6613_2.bus, kIT6613_2.address, reg); }
int IT6613_OUT_1_Setbit(int reg, int bits) { return IT6613_Setbit(kIT6613_1.bus, kIT6613_1.address, reg, bits); }
int IT6613_OUT_1_Clrbit(int reg, int bits) { return IT6613_Clrbit(kIT6613_1.bus, kIT6613_1.address, reg, bits); }
int IT6613_OUT_2_Setbit(int reg, int bits) { return IT6613_Setbit(kIT6613_2.bus, kIT6613_2.address, reg, bits); }
int IT6613_OUT_2_Clrbit(int reg, int bits) { return IT6613_Clrbit(kIT6613_2.bus, kIT6613_2.address, reg, bits); }

void IT6613_Init() {
    // The transmitters keep their power-on register values; only the end of
    // the set-up is written.
    std::printf("IT6613 OUT 1 Init.\r\n");
    setupEnd(kIT6613_1);
    std::printf("IT6613 OUT 2 Init.\r\n");
    setupEnd(kIT6613_2);
}

void IT6613_Test() {
    ZORx_i2c_Print_Dump(kIT6613_1.bus, kIT6613_1.address, kI2cChipRegisterCount, "IT66013 1 0x%X = 0x%X\r\n");
    ZORx_i2c_Print_Dump(kIT6613_2.bus, kIT6613_2.address, kI2cChipRegisterCount, "IT66013 2 0x%X = 0x%X\r\n");
}

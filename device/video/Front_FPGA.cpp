/*
 * Brings up the front FPGA over I2C: a start write, a ready handshake that writes a value and
 * reads it back, then the fixed set-up table, with pauses between the stages.
 */
#include "device/video/Front_FPGA.h"

#include <cstdio>

#include "device/video/RegisterMap.h"
#include "device/video/i2c_manager.h"
#include "platform/board/Board.h"

namespace {

constexpr int kReadyValue = 3;
constexpr int kReadyTries = 20;

}  // namespace

int Front_FPGA_Write(int reg, int value) { return ZORx_i2c_writeb(kFrontFpga.bus, kFrontFpga.address, reg, value); }
int Front_FPGA_Read(int reg) { return ZORx_i2c_readb(kFrontFpga.bus, kFrontFpga.address, reg); }

void Front_FPGA_Init() {
    std::printf("front FPGA initial\n");
    Front_FPGA_Write(kFrontFpgaStart, 0);
    board::SleepUs(10);
    // The loop stops at the first matching read-back; after 20 misses the set-up table is still
    // written and no error is given.
    for (int i = 0; i < kReadyTries; ++i) {
        Front_FPGA_Write(kFrontFpgaReady, kReadyValue);
        if (Front_FPGA_Read(kFrontFpgaReady) == kReadyValue) break;
    }
    board::SleepMs(1);
    for (const I2cRegisterValue& v : kFrontFpgaSetup) Front_FPGA_Write(v.reg, v.value);
    board::SleepMs(100);
}

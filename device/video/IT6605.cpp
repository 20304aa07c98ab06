/*
 * Drives the two HDMI receivers through per-receiver control records. IT6605_init fills each
 * record with its bus and address and pulses a reset on both receivers. Every later helper in this
 * file reaches the chip through that record, so IT6605_init must run first; IT6605_Reset zeroes
 * the records again. IT6605_InitSetting takes one receiver through a register reset, its default
 * values, an HDCP ROM reset and a terminator reset, and marks it initialised.
 */
#include "device/video/IT6605.h"

#include <cstdio>

#include "device/video/RegisterMap.h"
#include "device/video/i2c_manager.h"
#include "platform/board/Board.h"

HdmiCtrlRecord HdmiCtrl[2];
HdmiAlarm Talarm[2];

namespace {

constexpr I2cChip kReceivers[2] = {kIT6605_1, kIT6605_2};
constexpr int kHdcpRomResets = 16;
constexpr int kTerminatorResetMs = 60;

bool isReceiver(int receiver) { return receiver == 0 || receiver == 1; }

// These helpers index HdmiCtrl directly, so the receiver number must already be 0 or 1; the public
// functions check it with isReceiver.
int writeReg(int receiver, int reg, int value) {
    const HdmiCtrlRecord& r = HdmiCtrl[receiver];
    return IT6605_writeb(r.bus, r.address, reg, value);
}
int setBits(int receiver, int reg, int bits) {
    const HdmiCtrlRecord& r = HdmiCtrl[receiver];
    return IT6605_Setbit(r.bus, r.address, reg, bits);
}
int clearBits(int receiver, int reg, int bits) {
    const HdmiCtrlRecord& r = HdmiCtrl[receiver];
    return IT6605_Clrbit(r.bus, r.address, reg, bits);
}

}  // namespace

void IT6605_Alarm0() { Talarm[0].state = 2; }
void IT6605_Alarm1() { Talarm[1].state = 2; }

int IT6605_writeb(int bus, int address, int reg, int value) { return ZORx_i2c_writeb(bus, address, reg, value); }
int IT6605_readb(int bus, int address, int reg) { return ZORx_i2c_readb(bus, address, reg); }
int IT6605_SetAll(int bus, int address, int reg, int value) { return IT6605_writeb(bus, address, reg, value); }
// Setbit and Clrbit differ only in the order of the last two arguments to ZORx_i2c_modifyb: bits
// to set come first, then bits to clear.
int IT6605_Setbit(int bus, int address, int reg, int bits) {
    return ZORx_i2c_modifyb(bus, address, reg, bits, 0);
}
int IT6605_Clrbit(int bus, int address, int reg, int bits) {
    return ZORx_i2c_modifyb(bus, address, reg, 0, bits);
}

void IT6605_IN_1_Init() {
    ZORx_i2c_Print_Dump(kIT6605_1.bus, kIT6605_1.address, kI2cChipRegisterCount, "IT6605 IN1 0x%X = 0x%X\r\n");
}
void IT6605_IN_2_Init() {
    ZORx_i2c_Print_Dump(kIT6605_2.bus, kIT6605_2.address, kI2cChipRegisterCount, "IT6605 IN2 0x%X = 0x%X\r\n");
}

void IT6605_init() {
    std::printf("IT6605 Init.\r\n");
    void (*const handlers[2])() = {IT6605_Alarm0, IT6605_Alarm1};
    for (int r = 0; r < 2; ++r) {
        // A record starts present, on port 0 and not initialised.
        HdmiCtrl[r] = HdmiCtrlRecord{static_cast<std::uint8_t>(kReceivers[r].bus),
                                     static_cast<std::uint8_t>(kReceivers[r].address), 1, 0, 0, 0, 0};
        Talarm[r] = HdmiAlarm{0, handlers[r]};
    }
    for (int r = 0; r < 2; ++r) writeReg(r, kIT6605Reset, 0xFF);
    board::SleepMs(10);
    for (int r = 0; r < 2; ++r) writeReg(r, kIT6605Reset, 0);
    board::SleepMs(10);
    // The receivers keep their power-on register values: no register image
    // is written over them.
    std::printf("IT6605 IN1 Init.\r\n");
    std::printf("IT6605 IN2 Init.\r\n");
}

int IT6605_InitSetting(int receiver) {
    if (!isReceiver(receiver)) return 0;
    std::printf("reset all registers ");
    // Reset register sequence: 0x10 then 0x01 before the defaults, 0 to put them into effect, and
    // a 1-then-0 pulse after the ROM reset.
    writeReg(receiver, kIT6605Reset, 0x10);
    board::SleepMs(4);
    std::printf("done\n");
    writeReg(receiver, kIT6605Reset, 0x01);
    board::SleepMs(1);
    std::printf("set default value\n");
    for (const I2cRegisterValue& v : kIT6605Defaults) writeReg(receiver, v.reg, v.value);
    std::printf("Tri-state audio and video\n");
    writeReg(receiver, kIT6605TriState, 0xFF);
    std::printf("action all register setting\n");
    writeReg(receiver, kIT6605Reset, 0);
    board::SleepMs(1);
    std::printf("IT6605_HDCP_ROMRESET\n");
    IT6605_HDCP_ROMRESET(receiver);
    writeReg(receiver, kIT6605Reset, 1);
    board::SleepMs(1);
    writeReg(receiver, kIT6605Reset, 0);
    board::SleepMs(1);
    std::printf("Reset terminator\n");
    IT6605_Terminator_RESET(receiver);
    HdmiCtrl[receiver].initialised = 1;
    return 1;
}

int IT6605_HDCP_ROMRESET(int receiver) {
    if (!isReceiver(receiver)) return 0;
    // Each pass sets bits 6 and 7 and clears bit 6, leaving bit 7 set. The closing pair sets bit 6
    // and then clears both, so the register ends with bits 6 and 7 clear and its other bits as
    // read.
    for (int i = 0; i < kHdcpRomResets; ++i) {
        setBits(receiver, kIT6605HdcpRom, 0xC0);
        clearBits(receiver, kIT6605HdcpRom, 0x40);
    }
    setBits(receiver, kIT6605HdcpRom, 0x40);
    clearBits(receiver, kIT6605HdcpRom, 0xC0);
    return 1;
}

int IT6605_Terminator_RESET(int receiver) {
    if (!isReceiver(receiver)) return 0;
    const HdmiCtrlRecord& r = HdmiCtrl[receiver];
    // The register is read first so that the pulse on bits 0x0C ends by writing back what was
    // there; a failed read gives 0, and 0 is what gets written back.
    const int value = IT6605_readb(r.bus, r.address, kIT6605Terminator);
    writeReg(receiver, kIT6605Terminator, value | 0x0C);
    board::SleepMs(kTerminatorResetMs);
    writeReg(receiver, kIT6605Terminator, value);
    return 1;
}

int IT6605_PortSetting(int receiver, int port) {
    if (!isReceiver(receiver)) return 0;
    // Unlike the terminator reset, bits 0x0C stay set here. Bit 0x10 is set for any nonzero port,
    // and the port is stored cut to 8 bits.
    setBits(receiver, kIT6605Terminator, 0x0C);
    setBits(receiver, kIT6605PortControl, 0x01);
    if (port != 0) {
        setBits(receiver, kIT6605Terminator, 0x10);
    } else {
        clearBits(receiver, kIT6605Terminator, 0x10);
    }
    HdmiCtrl[receiver].port = static_cast<std::uint8_t>(port);
    return 1;
}

void IT6605_Reset() {
    for (int r = 0; r < 2; ++r) {
        // The zeroed alarms also lose their handlers, which become null.
        HdmiCtrl[r] = HdmiCtrlRecord{};
        Talarm[r] = HdmiAlarm{};
    }
}

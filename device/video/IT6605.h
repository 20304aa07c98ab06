#pragma once
// The two HDMI receivers on the I2C buses (receiver 1: bus 0, receiver 2:
// bus 1, both at address byte 0x90): byte access and the set-up scripts.

#include <cstdint>

// Control record of each receiver, filled by IT6605_init.
struct HdmiCtrlRecord {
    std::uint8_t bus;
    std::uint8_t address;
    std::uint8_t present;
    std::uint8_t port;
    std::uint8_t initialised;
    std::int32_t word0;
    std::int32_t word1;
};
extern HdmiCtrlRecord HdmiCtrl[2];

// Alarm of each receiver: its state and the handler that sets it to 2.
struct HdmiAlarm {
    std::int32_t state;
    void (*handler)();
};
extern HdmiAlarm Talarm[2];
void IT6605_Alarm0();
void IT6605_Alarm1();

// Byte access (1 done, 0 failed; reads give the byte, 0 when failed).
int IT6605_writeb(int bus, int address, int reg, int value);
int IT6605_readb(int bus, int address, int reg);
int IT6605_SetAll(int bus, int address, int reg, int value);
// Read, OR the bits in or AND them out, write back.
int IT6605_Setbit(int bus, int address, int reg, int bits);
int IT6605_Clrbit(int bus, int address, int reg, int bits);

// Print registers 0 to 255 of receiver 1 or 2 (stopping at a failed read).
void IT6605_IN_1_Init();
void IT6605_IN_2_Init();

// Set-up scripts; `receiver` is 0 or 1 (another number does nothing and
// gives 0).
void IT6605_init();
int IT6605_InitSetting(int receiver);
int IT6605_HDCP_ROMRESET(int receiver);
int IT6605_Terminator_RESET(int receiver);
int IT6605_PortSetting(int receiver, int port);

// Back to the start state.
void IT6605_Reset();

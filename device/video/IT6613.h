#pragma once
// The two HDMI transmitters on I2C bus 1 (address bytes 0x98 and 0x9A):
// byte access and the set-up script.

// Byte access (1 done, 0 failed; reads give the byte, 0 when failed).
int IT6613_OUT_1_Write_Byte(int reg, int value);
int IT6613_OUT_1_Read_Byte(int reg);
int IT6613_OUT_2_Write_Byte(int reg, int value);
int IT6613_OUT_2_Read_Byte(int reg);
int IT6613_OUT_1_Setbit(int reg, int bits);
int IT6613_OUT_1_Clrbit(int reg, int bits);
int IT6613_OUT_2_Setbit(int reg, int bits);
int IT6613_OUT_2_Clrbit(int reg, int bits);
int IT6613_writeb(int bus, int address, int reg, int value);
int IT6613_readb(int bus, int address, int reg);
int IT6613_Setbit(int bus, int address, int reg, int bits);
int IT6613_Clrbit(int bus, int address, int reg, int bits);

// Set-up of both transmitters.
void IT6613_Init();
// Prints registers 0 to 255 of transmitter 1, then of transmitter 2.
void IT6613_Test();

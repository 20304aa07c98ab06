#pragma once
// The front FPGA on I2C bus 0 (address byte 0xA6).

// 1 done, 0 failed.
int Front_FPGA_Write(int reg, int value);
// The byte read; 0 when the read failed.
int Front_FPGA_Read(int reg);
// Starts the FPGA, waits until it answers its ready handshake (at most 20
// tries) and writes its set-up values.
void Front_FPGA_Init();

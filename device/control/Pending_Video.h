#pragma once
// Stand-ins for chip-side functions whose units are not in the tree yet.
// Each keeps the real name and signature, so its callers stay as they are
// when the real function replaces it; each does only what the code that
// exists so far supports (the bring-up sets the defaults and loads the
// table). The I2C byte access is complete, since the text console needs it
// as it is.
//
// Tests read the order of calls from Pending_Video.

#include <cstdint>
#include <string>
#include <vector>

#include "device/video/StandInRecord.h"

// ---- chip bring-up
int IP00ZORVA_Init();
void set_frontend();

// ---- I2C buses and the devices on them (1 done / the byte read; 0 failed)
int ZORx_I2C_WRITE(int bus, int address, int reg, const unsigned char* data, int length);
int ZORx_I2C_READ(int bus, int address, int reg, unsigned char* buffer, int length);
int ZORx_i2c_writeb(int bus, int address, int reg, int value);
int ZORx_i2c_readb(int bus, int address, int reg);
int IT6605_writeb(int bus, int address, int reg, int value);
int IT6605_readb(int bus, int address, int reg);
int IT6613_OUT_1_Write_Byte(int reg, int value);
int IT6613_OUT_1_Read_Byte(int reg);
int IT6613_OUT_2_Write_Byte(int reg, int value);
int IT6613_OUT_2_Read_Byte(int reg);
int Front_FPGA_Write(int reg, int value);
int Front_FPGA_Read(int reg);

// The calls the stand-ins saw ("calc_input_window_init(0)", ...), in order.
struct PendingVideoStandIn {
    StandInRecord calls{Stand_In_Record_Limit};
};
extern PendingVideoStandIn Pending_Video;

// Back to the start state.
void Pending_Video_Reset();

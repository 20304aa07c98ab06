#pragma once
// The board's two I2C buses through the Linux I2C device interface: one
// single-message transfer per access, with the bus node opened and closed
// around every access. Addresses are the chips' 8-bit address bytes.

#include <functional>

// The chips on the buses: bus number and address byte.
struct I2cChip {
    int bus;
    int address;
};
inline constexpr I2cChip kIT6605_1{0, 0x90};
inline constexpr I2cChip kIT6605_2{1, 0x90};
inline constexpr I2cChip kIT6613_1{1, 0x98};
inline constexpr I2cChip kIT6613_2{1, 0x9A};
inline constexpr I2cChip kFrontFpga{0, 0xA6};
inline constexpr I2cChip kI2cChips[] = {kIT6605_1, kIT6605_2, kIT6613_1, kIT6613_2, kFrontFpga};

// Writes `length` (0 to 255) bytes from register `reg` on. 1 done, 0 failed.
int ZORx_I2C_WRITE(int bus, int address, int reg, const unsigned char* data, int length);
// Reads `length` (1 to 65535) bytes from register `reg` on into `buffer`.
// 1 done; 0 failed, with the buffer zeroed.
int ZORx_I2C_READ(int bus, int address, int reg, unsigned char* buffer, int length);
int ZORx_i2c_writeb(int bus, int address, int reg, int value);
// The byte read. A failed read prints "i2c read fail", pauses 1 s and gives
// 0.
int ZORx_i2c_readb(int bus, int address, int reg);
int ZORx_i2c_writel(int bus, int address, int reg, const unsigned char* data, int length);
int ZORx_i2c_readl(int bus, int address, int reg, unsigned char* buffer, int length);

// Read, OR in `set` and AND out `clear`, write back; the write's result.
int ZORx_i2c_modifyb(int bus, int address, int reg, int set, int clear);

// 1 when the last I2C access was done, 0 when it failed. A failed byte read
// gives 0 like a register that holds 0; this tells the two apart.
int ZORx_i2c_Last_Done();

// Reads registers 0 to count - 1 one by one with `read` (an I2C byte read)
// and hands each to `show`. Stops at the first read that fails, so a chip
// that does not answer costs one failed read; returns the number of
// registers shown.
int ZORx_i2c_Dump(int count, const std::function<int(int reg)>& read,
                  const std::function<void(int reg, int value)>& show);
// The same, printing each register with `format` ("... 0x%X = 0x%X\r\n",
// register and value) on standard output.
int ZORx_i2c_Print_Dump(int bus, int address, int count, const char* format);

// Back to the start state.
void i2c_manager_Reset();

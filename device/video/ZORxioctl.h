#pragma once
// Chip register access, chip GPIO, processor GPIO and the clock switch pins.
//
// Register address form: bank << 16 | register << 8 | width in bytes (1 to 4).
// Channel 1 moves an access to the second channel's copy of the bank (bank +
// 11, modulo 256). Values travel least significant byte first. Register 0 of
// every bank selects the bank; bank 0x30 is reached without a select.

#include <cstdint>

#include "device/video/RegisterMap.h"

// The channel argument of the per-channel functions: 0 or 1.
inline bool isChannel(int channel) { return channel == 0 || channel == 1; }

// ---- driver state
extern int ZORx_fd;  // "/dev/ZORVVOD", negative while not open
extern unsigned char ZORx_Bank_Backup;  // bank last selected
extern int GPIO_fd;  // "/home/ZORX_GPIO_Driver", negative while not open
extern unsigned char Test_IO_State;  // last level written to the test pin

// ---- register access (1 done / value read; 0 when it failed)
int write_ZORV(int address, int value, int channel);
int read_ZORV(int address, int channel);
// Read, change, write: sets the bits of `set` and clears those of `clear`.
int ZORV_Change_Bits(int address, int channel, int set, int clear);
int ZORx_VIOC_Reg_Write(int bank, int reg, int width, int value);
int ZORx_VIOC_Reg_Read(int bank, int reg, int width);
int ZORx_VIOC_Reg_WriteCH(int bank, int reg, int width, int value, int channel);
int ZORx_VIOC_Reg_ReadCH(int bank, int reg, int width, int channel);
int ZORx_VIOC_WriteReg(int reg, unsigned char* data, int length);
int ZORx_VIOC_ReadReg(int reg, unsigned char* data, int length);
int ZORx_VIOC_SerialWriteReg(int reg, unsigned char* data, int length);
// Plays register script `index` of "./Scrptab/<dataFile>", found through
// "./Scrptab/<indexFile>", on a descriptor of its own. 1 when the script
// ran, 0 when a file, the index entry, the script or a request failed.
int ZORx_VIOC_UserScript_set(int index, const char* dataFile, const char* indexFile);
int ZORx_VIOC_Init();
void Set_ZORx_Bank_Backup(unsigned char bank);
unsigned char Get_ZORx_Bank_Backup();

// ---- chip GPIO (pins 0 to 55; mask as two words: pins 0-31, pins 32-63)
void ZORVA_GPIO_Set_Type(int kind, std::uint64_t mask);
void ZORVA_GPIO_SetBits(std::uint32_t low, std::uint32_t high);
void ZORVA_GPIO_ResetBits(std::uint32_t low, std::uint32_t high);
int ZORVA_GPIO_ReadInputDataBit(std::uint32_t low, std::uint32_t high);
void ZORVA_GPIO_Set_Pulldown(std::uint32_t low, std::uint32_t high);
void ZORVA_GPIO_Reset_Pulldown(std::uint32_t low, std::uint32_t high);
void GPIO_Init();
void Set_TEST_1();
void Reset_TEST_1();
unsigned char Get_TEST_1_State();

// ---- processor GPIO through the GPIO module
int ZORX_CPU_GPIO_Init();
int ZORX_CPU_GPIO_Option(int pin, int option1, int option2);
int ZORX_CPU_GPIO_Write(int pin, int level);
int ZORX_CPU_GPIO_Read(int pin);

// ---- frame-memory byte port
void ZORV_Write_DDR(int address, int length, const unsigned char* data);
void ZORV_Read_DDR(int address, int length, unsigned char* buffer);

// ---- ADG794 clock switch (chip GPIO pins 31 and 32)
void ADG794_IO_Init();
void ADG794_Select_Internal_POCLK();
void ADG794_Select_Genlock_POCLK();

// Closes the device nodes and returns the driver state to its start
// (descriptors not open, bank cache 0).
void ZORxioctl_Reset();

#pragma once
// What the device answers: the reply step after every handled command, the
// firmware version and the banked register reads of the debug command.
//
// Every answer is one data reply, ":FRVC06" followed by 01 and three bytes
// b, c, d in lower-case hexadecimal. A 16-bit value goes either into c and d
// (with an index or 0 in b) or into b and c (with 0 in d); each query keeps
// the layout controllers know it by.

// Firmware version printed at start and answered by the version query.
int Get_ZORX_Version_H();
int Get_ZORX_Version_L();

// The reply step after a handled command: one data reply for a query it
// knows, nothing otherwise. Queries that name an output select it by
// PM_CHANNEL (0 output 1, else output 2).
void Control_Return_CMD(int command, int subCommand, int param1, int param2, int param3);

// One-byte register `reg` of chip bank `bank`.
int Debug_Read_ZORVA_Reg(int bank, int reg);
// Writes one byte to register `reg` of chip bank `bank`.
void Debug_Write_ZORVA_Reg(int bank, int reg, int value);

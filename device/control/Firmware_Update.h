#pragma once
// The file update receiver: command 0x9A switches the console to raw input,
// and the device then takes one of its own files (the program, the
// signal-mode table or the GPIO kernel module) as 1024-byte chunks, each
// answered on the console. The first chunk begins with the 128-byte part
// header, of which only FileSize and CheckSum are used. The body goes into a
// temporary file beside the final one, is summed again once complete, and
// only a file that passed replaces the old one, by a rename.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kFirmwareUpdateChunkSize = 1024;
// Largest body taken; a header that announces more is refused.
inline constexpr std::uint32_t kFirmwareUpdateMaxFileSize = 64u * 1024u * 1024u;
// A transfer whose sender sends nothing for this long is abandoned.
inline constexpr std::uint64_t kFirmwareUpdateIdleTimeoutMs = 10000;
// Every log is written under this name first and then renamed over the
// log; the start-up clean-up removes it with the temporary files.
inline constexpr const char* kFirmwareUpdateLogTempName = "UPDATE_LOG_1.TXT";

// The receiver's whole state; cleared at start and after every transfer.
struct FirmwareUpdateState {
    unsigned char Firmware_ZORVA_Update = 0;  // file-update mode on
    unsigned char Update_Type = 0;            // 0 program, 1 signal-mode table, 2 GPIO module
    unsigned char Firmware_Update_Receive[kFirmwareUpdateChunkSize] = {};  // the chunk being received
    std::uint32_t Firmware_Update_File_Size = 0;
    int Firmware_Update_File_CheckSum = 0;
    int Firmware_Update_Block_Num = 0;          // chunks of the part (header included)
    int Firmware_Update_Block_Count = 0;        // chunks taken so far
    int Firmware_Update_Check_Block_Num = 0;    // 1024-byte pieces of the body
    int Firmware_Update_Check_Block_Count = 0;
    int Firmware_Update_Fd = -1;                // temporary file, -1 when none is open
    std::size_t received = 0;                   // bytes of the current chunk already received
    std::uint64_t lastActivityMs = 0;           // clock time of the last byte or answer
    bool consoleRaw = false;                    // console settings to put back (in init_setting)
};
extern FirmwareUpdateState Firmware_Update_State;

// What the chunk loop answers for a chunk (Firmware_Update_Func).
inline constexpr int kUpdateNoAnswer = 0;      // transfer ended without taking the part
inline constexpr int kUpdateAcknowledge = 1;   // ":FRVC06"
inline constexpr int kUpdateRefuse = -1;       // ":FRVC15": the part was refused, nothing replaced

// Handler of command 0x9A: sub-code 1, 2 or 4 selects the program, the table
// or the module, enters file-update mode and acknowledges; any other
// sub-code does nothing.
void Task_Firmware_Update();

// Enters file-update mode: raw console input, the empty line after the
// command frame dropped.
void Set_ZORVA_Firmware_Update();

// The update branch of the console poll: receives and answers chunks until
// the transfer has ended (finished, refused or abandoned after
// kFirmwareUpdateIdleTimeoutMs of silence). A transfer that did not end
// well is answered ":FRVC15", and what the sender still sends is thrown away
// until the console has been quiet, within a bound (Rs232_Discard_Until_Quiet).
void Firmware_Update_Chunk_Loop();

// Takes the chunk in Firmware_Update_State.Firmware_Update_Receive for a file of kind `type`.
// Returns kUpdateAcknowledge, kUpdateRefuse (the part was refused, with a
// line saying why: too large for the limit or the free space, a temporary
// file that cannot be created or written, a failed check) or
// kUpdateNoAnswer (no kind of file was selected).
int Firmware_Update_Func(int type);

// The end check of each kind: 1 when the temporary file holds exactly
// FileSize bytes whose sum is CheckSum and FileSize is not 0 (an empty
// program, table or module would leave the board unable to start). Each
// writes its check log.
int Firmware_ZORVA_Update_End_Check();
int Format_TBL_ZORVA_Update_End_Check();
int GPIO_Driver_ZORVA_Update_End_Check();

// Clears the whole update state (an open temporary file is closed).
void Firmware_Update_Variable_Init();
// Removes the temporary files a broken update may have left.
void Clear_Temp_File();

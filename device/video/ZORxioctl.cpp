/*
 * Carries every access to the chip's registers, its GPIO pins and the processor's GPIO pins to
 * board requests on device nodes whose descriptors are shared globals. Register accesses go
 * through SelectBank, which sends a select only when the bank differs from ZORx_Bank_Backup, then
 * through ChipSend. Chip GPIO is a read-change-write of registers in kGpioBank, seven groups of
 * eight pins. ZORx_VIOC_Init must open the nodes before any access: a failed chip or GPIO request
 * closes its node, and every later access then returns 0 until Init runs again. ZORxioctl_Reset
 * returns all four globals to their start.
 */
#include "device/video/ZORxioctl.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/SystemError.h"
#include "platform/board/Board.h"

// Starts at -1, so every register access returns 0 until ZORx_VIOC_Init opens the node.
int ZORx_fd = -1;
// Starts at 0, so an access to bank 0 before any select sends no select.
unsigned char ZORx_Bank_Backup = 0;
int GPIO_fd = -1;
unsigned char Test_IO_State = 0;

namespace {

// For example, bank 0x20 on channel 1 becomes bank 0x2B.
constexpr int kChannel1BankOffset = 11;
// Seven groups of eight pins give pins 0 to 55.
constexpr int kGpioGroups = 7;

// One request on the chip node. A failed request closes the node, so every
// later access fails at once; the failure that closed it is printed with the
// system's reason, once, since every access after it fails the same way.
bool ChipSend(unsigned long request, int reg, std::uint8_t* data, std::uint32_t length, bool write) {
    if (ZORx_fd < 0) return false;
    auto& board = board::Current();
    errno = 0;
    if (board.ChipRequest(ZORx_fd, request, static_cast<std::uint8_t>(reg), data, length, write)) return true;
    // errno is cleared before the request so that no earlier error is reported. EIO stands in when
    // the request set none.
    const int error = errno != 0 ? errno : EIO;
    board.CloseNode(ZORx_fd);
    ZORx_fd = -1;
    char failure[128];
    // A write of register 0 is a bank select, so the message names the bank byte. Otherwise it
    // prints bank, register and length in the address form bank << 16 | register << 8 | width. For
    // example, bank 0x12, register 0x34 and two bytes print as 0x123402.
    if (reg == 0 && write && length >= 1) {
        std::snprintf(failure, sizeof failure, "Chip access stopped: selecting bank 0x%02X through %s failed", data[0],
                      board::kChipNode);
    } else {
        std::snprintf(failure, sizeof failure, "Chip access stopped: %s register 0x%02X%02X%02X through %s failed",
                      write ? "writing" : "reading", ZORx_Bank_Backup, reg & 0xFF, length & 0xFF, board::kChipNode);
    }
    std::printf("%s\n", platform::ErrnoText(failure, error).c_str());
    std::fflush(stdout);
    return false;
}

// Selects `bank` unless it is selected already or needs no select; false
// when the select failed. The cache takes the bank only once the chip has
// it.
bool SelectBank(int bank) {
    // A bank reached without a select leaves the cache alone, so the next access still compares
    // against the bank the chip really has selected.
    if (bank == kNoSelectBank || bank == ZORx_Bank_Backup) return true;
    std::uint8_t select = static_cast<std::uint8_t>(bank);
    if (!ChipSend(board::kChipRegisterRequest, 0, &select, 1, true)) return false;
    ZORx_Bank_Backup = select;
    return true;
}

// Fails like ChipSend: a failed request closes the GPIO node, but nothing is printed.
bool GpioSend(unsigned long request, std::uint8_t* record) {
    if (GPIO_fd < 0) return false;
    auto& board = board::Current();
    if (board.GpioRequest(GPIO_fd, request, record)) return true;
    board.CloseNode(GPIO_fd);
    GPIO_fd = -1;
    return false;
}

// The double modulo keeps the result in 0 to 255 even for a negative bank. For example, bank 250
// on channel 1 gives 261 % 256 = 5.
int ChannelBank(int bank, int channel) {
    const long long moved = static_cast<long long>(bank) + static_cast<long long>(kChannel1BankOffset) * channel;
    return static_cast<int>(((moved % 256) + 256) % 256);
}

std::uint64_t PinMask(std::uint32_t low, std::uint32_t high) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Group g covers pins 8g to 8g+7. For example, pin 20 is group 2, bits 0x10.
int GroupBits(std::uint64_t mask, int group) { return static_cast<int>((mask >> (8 * group)) & 0xFF); }

// The lowest group with a pin in the mask, or -1.
int LowestGroup(std::uint64_t mask) {
    for (int g = 0; g < kGpioGroups; ++g) {
        if (GroupBits(mask, g) != 0) return g;
    }
    return -1;
}

// The clear is applied after the set, so a bit named in both ends cleared.
void ChangeGpioRegister(int reg, int setBits, int clearBits) {
    const int value = ZORx_VIOC_Reg_Read(kGpioBank, reg, 1);
    ZORx_VIOC_Reg_Write(kGpioBank, reg, 1, (value | setBits) & ~clearBits & 0xFF);
}

constexpr std::uint64_t Pin(int pin) { return std::uint64_t{1} << pin; }

}  // namespace

// ---------------------------------------------------------------- register access

int ZORx_VIOC_Reg_Write(int bank, int reg, int width, int value) {
    // A width outside 1 to 4 returns 0 without touching the chip.
    if (width < 1 || width > 4) return 0;
    if (!SelectBank(bank & 0xFF)) return 0;
    std::uint8_t bytes[4];
    const auto raw = static_cast<std::uint32_t>(value);
    // All four bytes are filled least significant first, but only `width` of them are sent. For
    // example, 0x12345678 at width 2 sends 0x78 then 0x56.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
    if (!ChipSend(board::kChipRegisterRequest, reg & 0xFF, bytes, static_cast<std::uint32_t>(width), true)) return 0;
    // Register 0 selects a bank whichever bank it is written in; the cache
    // follows so the next access selects its own bank again.
    if ((reg & 0xFF) == 0) ZORx_Bank_Backup = bytes[0];
    return 1;
}

int ZORx_VIOC_Reg_Read(int bank, int reg, int width) {
    if (width < 1 || width > 4) return 0;
    if (!SelectBank(bank & 0xFF)) return 0;
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    if (!ChipSend(board::kChipRegisterRequest, reg & 0xFF, bytes, static_cast<std::uint32_t>(width), false)) return 0;
    std::uint32_t value = 0;
    // A failed read returns 0, the same as a register that holds 0.
    for (int i = 0; i < width; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
    return static_cast<int>(value);
}

// For example, address 0x120401 is bank 0x12, register 0x04, one byte. Only channel 1 moves the
// bank; any other channel value uses it as given.
int write_ZORV(int address, int value, int channel) {
    int bank = (address >> 16) & 0xFF;
    if (channel == 1) bank = ChannelBank(bank, 1);
    return ZORx_VIOC_Reg_Write(bank, (address >> 8) & 0xFF, address & 0xFF, value);
}

int read_ZORV(int address, int channel) {
    int bank = (address >> 16) & 0xFF;
    if (channel == 1) bank = ChannelBank(bank, 1);
    return ZORx_VIOC_Reg_Read(bank, (address >> 8) & 0xFF, address & 0xFF);
}

int ZORV_Change_Bits(int address, int channel, int set, int clear) {
    // The clear is applied before the set, so a bit named in both ends set.
    return write_ZORV(address, (read_ZORV(address, channel) & ~clear) | set, channel);
}

int ZORx_VIOC_Reg_WriteCH(int bank, int reg, int width, int value, int channel) {
    // Unlike write_ZORV, the channel multiplies the offset, so channel 0 keeps the bank and
    // channel 2 adds 22.
    return ZORx_VIOC_Reg_Write(ChannelBank(bank & 0xFF, channel), reg, width, value);
}

int ZORx_VIOC_Reg_ReadCH(int bank, int reg, int width, int channel) {
    return ZORx_VIOC_Reg_Read(ChannelBank(bank & 0xFF, channel), reg, width);
}

// Writes in whichever bank is selected now. It sends no select and updates no cache, even for
// register 0.
int ZORx_VIOC_WriteReg(int reg, unsigned char* data, int length) {
    if (data == nullptr || length < 1) return 0;
    return ChipSend(board::kChipRegisterRequest, reg & 0xFF, data, static_cast<std::uint32_t>(length), true) ? 1 : 0;
}

int ZORx_VIOC_ReadReg(int reg, unsigned char* data, int length) {
    if (data == nullptr || length < 1) return 0;
    return ChipSend(board::kChipRegisterRequest, reg & 0xFF, data, static_cast<std::uint32_t>(length), false) ? 1
                                                                                                               : 0;
}

// Opens and closes a descriptor of its own for each call. It works whether ZORx_fd is open or not,
// and a failure here leaves ZORx_fd open.
int ZORx_VIOC_SerialWriteReg(int reg, unsigned char* data, int length) {
    if (data == nullptr || length < 1) return 0;
    auto& board = board::Current();
    const int fd = board.OpenNode(board::kChipNode);
    if (fd < 0) return 0;
    const bool ok = board.ChipRequest(fd, board::kChipSerialWriteRequest, static_cast<std::uint8_t>(reg), data,
                                      static_cast<std::uint32_t>(length), true);
    board.CloseNode(fd);
    return ok ? 1 : 0;
}

namespace {

constexpr const char* kScriptFolder = "./Scrptab/";
// An index entry holds the script's offset in the low 24 bits of its first word, the index in byte
// 3, and the length in its second word.
constexpr int kScriptEntrySize = 8;
// Register codes of a script pair from this one on are commands.
constexpr int kScriptCommand = 0x80;
constexpr int kScriptReadModifyWrite = 0xF0;
constexpr int kScriptParameterFirst = 0xE0;
constexpr int kScriptParameterLast = 0xE7;
// Of the parameter codes E0 to E7, only these two act; the others are read and skipped.
constexpr int kScriptWaitUs = 0xE3;
constexpr int kScriptWaitS = 0xE7;

// `length` bytes at `offset` of a script file; false when the file cannot
// be read or is shorter.
bool ReadScriptFile(const char* name, long offset, std::size_t length, std::vector<std::uint8_t>& bytes) {
    if (name == nullptr) return false;
    const std::string path = board::MapPath(std::string(kScriptFolder) + name);
    if (path.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The sum is taken in unsigned long long so that offset plus length cannot overflow.
    ok = ok && size >= 0 && offset >= 0 && static_cast<unsigned long long>(offset) + length <=
                                                static_cast<unsigned long long>(size);
    // A length of 0 yields an empty vector and still succeeds when the offset lies inside the
    // file.
    bytes.assign(ok ? length : 0, 0);
    ok = ok && std::fseek(file, offset, SEEK_SET) == 0 &&
         (length == 0 || std::fread(bytes.data(), 1, length, file) == length);
    std::fclose(file);
    return ok;
}

// Reads four bytes least significant first; the caller must have at + 3 inside the vector.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Runs a script's groups on the chip node `fd`; false when a request failed
// or the script ends inside a group.
bool PlayScript(int fd, const std::vector<std::uint8_t>& script) {
    // A script is a run of groups: a bank byte, a pair count, then that many register/value pairs.
    // Each group begins with a bank select.
    auto& board = board::Current();
    auto send = [&](int reg, std::uint8_t* value, bool write) {
        return board.ChipRequest(fd, board::kChipRegisterRequest, static_cast<std::uint8_t>(reg), value, 1, write);
    };
    // The count lives across groups, so an F0 command can reach into the next group's writes.
    int readModifyWrite = 0;
    std::size_t at = 0;
    while (at < script.size()) {
        // A lone trailing byte cannot start a group and fails the script.
        if (script.size() - at < 2) return false;
        std::uint8_t bank = script[at];
        const std::size_t count = script[at + 1];
        at += 2;
        if (!send(0, &bank, true)) return false;
        if ((script.size() - at) / 2 < count) return false;
        for (std::size_t i = 0; i < count; ++i, at += 2) {
            const int reg = script[at];
            std::uint8_t value = script[at + 1];
            if (reg < kScriptCommand) {
                // For example, F0 02 makes the next two register writes OR their value into the
                // register's current value.
                if (readModifyWrite > 0) {
                    std::uint8_t current = 0;
                    if (!send(reg, &current, false)) return false;
                    value = static_cast<std::uint8_t>(value | current);
                    --readModifyWrite;
                }
                if (!send(reg, &value, true)) return false;
            } else if (reg == kScriptReadModifyWrite) {
                readModifyWrite = value;
            } else if (reg >= kScriptParameterFirst && reg <= kScriptParameterLast) {
                if (reg == kScriptWaitUs) board::SleepUs(value);
                // The value counts seconds: 3 waits 3000 ms.
                if (reg == kScriptWaitS) board::SleepMs(std::uint64_t{value} * 1000);
            }
        }
    }
    return true;
}

}  // namespace

int ZORx_VIOC_UserScript_set(int index, const char* dataFile, const char* indexFile) {
    if (index < 0 || index > 0xFF) return 0;
    std::vector<std::uint8_t> entry;
    if (!ReadScriptFile(indexFile, static_cast<long>(index) * kScriptEntrySize, kScriptEntrySize, entry)) return 0;
    // Byte 3 of the entry must repeat the index. For example, entry bytes 10 02 00 05 give offset
    // 0x000210 for index 5.
    if (entry[3] != index) return 0;
    const std::uint32_t offset = Word(entry, 0) & 0xFFFFFF;
    const std::uint32_t length = Word(entry, 4);
    std::vector<std::uint8_t> script;
    if (!ReadScriptFile(dataFile, static_cast<long>(offset), length, script)) return 0;

    auto& board = board::Current();
    const int fd = board.OpenNode(board::kChipNode);
    if (fd < 0) return 0;
    const bool ran = PlayScript(fd, script);
    board.CloseNode(fd);
    // The script selected banks behind the bank cache's back: select the
    // cached bank again, or the next access in that bank would land in
    // whichever bank the script left selected.
    if (ZORx_fd >= 0) Set_ZORx_Bank_Backup(ZORx_Bank_Backup);
    return ran ? 1 : 0;
}

int ZORx_VIOC_Init() {
    auto& board = board::Current();
    // Any open node is closed first so that repeated calls keep one descriptor. The bank cache is
    // kept as it was.
    board.CloseNode(ZORx_fd);
    ZORx_fd = board.OpenNode(board::kChipNode);
    // The result reports only the GPIO node; whether the chip node opened shows in ZORx_fd alone.
    return ZORX_CPU_GPIO_Init();
}

// Unlike SelectBank, this always sends the select, even when the cache already holds the bank; the
// cache changes only when the send succeeds.
void Set_ZORx_Bank_Backup(unsigned char bank) {
    std::uint8_t select = bank;
    if (ChipSend(board::kChipRegisterRequest, 0, &select, 1, true)) ZORx_Bank_Backup = bank;
}

unsigned char Get_ZORx_Bank_Backup() { return ZORx_Bank_Backup; }

// ---------------------------------------------------------------- chip GPIO

void ZORVA_GPIO_Set_Type(int kind, std::uint64_t mask) {
    // Kind 2 only sets the pin-kind bits. Kinds 0 and 1 clear them, then clear (kind 0) or set
    // (kind 1) the direction bits.
    if (kind < 0 || kind > 2) return;
    for (int g = 0; g < kGpioGroups; ++g) {
        const int bits = GroupBits(mask, g);
        if (bits == 0) continue;
        if (kind == 2) {
            ChangeGpioRegister(kGpioPinKind + g, bits, 0);
            continue;
        }
        ChangeGpioRegister(kGpioPinKind + g, 0, bits);
        ChangeGpioRegister(kGpioDirection + g, kind == 1 ? bits : 0, kind == 1 ? 0 : bits);
    }
}

// Only the lowest group that has a pin in the mask changes. For example, low 0x100 sets bit 0x01
// of group 1, and pins in higher groups are ignored.
void ZORVA_GPIO_SetBits(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t mask = PinMask(low, high);
    const int g = LowestGroup(mask);
    if (g >= 0) ChangeGpioRegister(kGpioOutputLevel + g, GroupBits(mask, g), 0);
}

void ZORVA_GPIO_ResetBits(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t mask = PinMask(low, high);
    const int g = LowestGroup(mask);
    if (g >= 0) ChangeGpioRegister(kGpioOutputLevel + g, 0, GroupBits(mask, g));
}

// Returns 1 when any masked pin of that group reads high.
int ZORVA_GPIO_ReadInputDataBit(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t mask = PinMask(low, high);
    const int g = LowestGroup(mask);
    if (g < 0) return 0;
    return (ZORx_VIOC_Reg_Read(kGpioBank, kGpioInputLevel + g, 1) & GroupBits(mask, g)) != 0 ? 1 : 0;
}

// Set clears the pins' bits in the pull-down registers; Reset_Pulldown sets them.
void ZORVA_GPIO_Set_Pulldown(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t mask = PinMask(low, high);
    for (int g = 0; g < kGpioGroups; ++g) {
        if (GroupBits(mask, g) != 0) ChangeGpioRegister(kGpioPulldown + g, 0, GroupBits(mask, g));
    }
}

void ZORVA_GPIO_Reset_Pulldown(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t mask = PinMask(low, high);
    for (int g = 0; g < kGpioGroups; ++g) {
        if (GroupBits(mask, g) != 0) ChangeGpioRegister(kGpioPulldown + g, GroupBits(mask, g), 0);
    }
}

void GPIO_Init() { ZORVA_GPIO_Set_Type(1, Pin(20)); }

void Set_TEST_1() {
    // The state is recorded before the pin is driven, so it changes even when the write fails.
    Test_IO_State = 1;
    ZORVA_GPIO_SetBits(static_cast<std::uint32_t>(Pin(20)), 0);
}

void Reset_TEST_1() {
    Test_IO_State = 0;
    ZORVA_GPIO_ResetBits(static_cast<std::uint32_t>(Pin(20)), 0);
}

unsigned char Get_TEST_1_State() { return Test_IO_State; }

// ---------------------------------------------------------------- processor GPIO

int ZORX_CPU_GPIO_Init() {
    auto& board = board::Current();
    board.CloseNode(GPIO_fd);
    GPIO_fd = board.OpenNode(board::kGpioNode);
    return GPIO_fd >= 0 ? 1 : 0;
}

int ZORX_CPU_GPIO_Option(int pin, int option1, int option2) {
    // Record layout: pin in byte 0, options in bytes 2 and 4, level in byte 3.
    std::uint8_t record[board::kGpioRecordSize] = {};
    record[0] = static_cast<std::uint8_t>(pin);
    record[2] = static_cast<std::uint8_t>(option1);
    record[4] = static_cast<std::uint8_t>(option2);
    return GpioSend(board::kGpioOptionRequest, record) ? 1 : 0;
}

int ZORX_CPU_GPIO_Write(int pin, int level) {
    // Every write first sets options 1, 1; the result of that request is ignored.
    ZORX_CPU_GPIO_Option(pin, 1, 1);
    std::uint8_t record[board::kGpioRecordSize] = {};
    record[0] = static_cast<std::uint8_t>(pin);
    record[3] = static_cast<std::uint8_t>(level);
    return GpioSend(board::kGpioWriteRequest, record) ? 1 : 0;
}

int ZORX_CPU_GPIO_Read(int pin) {
    std::uint8_t record[board::kGpioRecordSize] = {};
    record[0] = static_cast<std::uint8_t>(pin);
    // The driver returns the level in byte 3 of the record; a failed request reads as 0.
    return GpioSend(board::kGpioReadRequest, record) ? record[3] : 0;
}

// ---------------------------------------------------------------- frame-memory byte port

void ZORV_Write_DDR(int address, int length, const unsigned char* data) {
    // Sets the address through one register, then streams the bytes one at a time through the data
    // register, always on channel 0. A null buffer only sets the address.
    write_ZORV(kFrameMemoryWriteAddress, address, 0);
    if (data == nullptr) return;
    for (int i = 0; i < length; ++i) write_ZORV(kFrameMemoryData, data[i], 0);
}

void ZORV_Read_DDR(int address, int length, unsigned char* buffer) {
    write_ZORV(kFrameMemoryReadAddress, address, 0);
    if (buffer == nullptr) return;
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(read_ZORV(kFrameMemoryData, 0));
}

// ---------------------------------------------------------------- ADG794 clock switch

void ADG794_IO_Init() {
    // Pin 32 is group 4, bit 0x01, reached through the high word (Pin(32) >> 32 = 1). Pin 31 is
    // group 3, bit 0x80.
    ZORVA_GPIO_Set_Type(1, Pin(32));
    ZORVA_GPIO_Set_Type(1, Pin(31));
    ZORVA_GPIO_ResetBits(0, static_cast<std::uint32_t>(Pin(32) >> 32));
    ZORVA_GPIO_SetBits(static_cast<std::uint32_t>(Pin(31)), 0);
}

void ADG794_Select_Internal_POCLK() {
    ZORVA_GPIO_ResetBits(0, static_cast<std::uint32_t>(Pin(32) >> 32));
    ZORVA_GPIO_SetBits(static_cast<std::uint32_t>(Pin(31)), 0);
}

// Pins 31 and 32 both low select genlock; 31 high with 32 low selects internal, the state
// ADG794_IO_Init also leaves.
void ADG794_Select_Genlock_POCLK() {
    ZORVA_GPIO_ResetBits(0, static_cast<std::uint32_t>(Pin(32) >> 32));
    ZORVA_GPIO_ResetBits(static_cast<std::uint32_t>(Pin(31)), 0);
}

// Clears the test-pin state and the bank cache, so the next access to any bank other than 0 sends
// a select.
void ZORxioctl_Reset() {
    auto& board = board::Current();
    board.CloseNode(ZORx_fd);
    board.CloseNode(GPIO_fd);
    ZORx_fd = -1;
    GPIO_fd = -1;
    ZORx_Bank_Backup = 0;
    Test_IO_State = 0;
}

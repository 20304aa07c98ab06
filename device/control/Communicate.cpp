/*
 * Serves the device's text console. Each call to Communicate_Device_RW either advances a firmware
 * update under way or takes one received line and acts on it. Lines with "read" or "write" are
 * parsed for a device word, a hex register, data, and for the ZORVA chip a bank and width. They
 * then go to the matching chip driver, with an echo or an error line printed. Lines carrying the
 * colon frame prefix are copied into the shared frame buffer, decoded by Get_CMD into
 * Communicate_CMD and handed to TaskCommand. Each path past the firmware step clears the receive
 * buffer before returning.
 */
#include "device/control/Communicate.h"

#include <cstring>
#include <string_view>

#include "device/control/Firmware_Update.h"
#include "device/control/Function.h"
#include "device/control/Task_Command.h"
#include "device/video/Front_FPGA.h"
#include "device/video/IT6605.h"
#include "device/video/IT6613.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORxioctl.h"
#include "device/video/i2c_manager.h"

namespace {

// The prefix is nine characters long, which is why Get_CMD reads the frame's hex pairs from
// position 9 on.
constexpr const char* kFramePrefix = ":TOVC0200";

// A console line with reads that never go past its end: a character beyond
// it reads as 0, which ASCII_2_INT also takes as 0.
class Line {
public:
    // The length is capped at kConsoleLineMax + 1, so a buffer without a terminator is never
    // scanned past that bound.
    explicit Line(const char* text) : text_(text, strnlen(text, kConsoleLineMax + 1)) {}

    bool Contains(const char* word) const { return text_.find(word) != std::string_view::npos; }
    // Position just after the first occurrence of `word`, or -1.
    int After(const char* word) const {
        const std::size_t at = text_.find(word);
        return at == std::string_view::npos ? -1 : static_cast<int>(at + std::strlen(word));
    }
    char At(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < text_.size() ? text_[index] : '\0';
    }
    int Hex(int index) const { return ASCII_2_INT(At(index)); }
    // Two hex digits at index and index + 1, high digit first: "3F" gives 3*16 + 15 = 63.
    int HexByte(int index) const { return Hex(index) * 16 + Hex(index + 1); }
    char Last() const { return text_.empty() ? '\0' : text_.back(); }

private:
    std::string_view text_;
};

enum class Device { Receiver1, Receiver2, Transmitter1, Transmitter2, FrontFpga, Chip, None };

// The first device word found, in this order.
Device findDevice(const Line& line) {
    // Matching is case-sensitive and the first word found in this list wins. A line naming both
    // "IT6605_1" and "IT6613_1" selects Receiver1, and only "front FPGA" in lower case selects the
    // front FPGA.
    if (line.Contains("IT6605_1")) return Device::Receiver1;
    if (line.Contains("IT6605_2")) return Device::Receiver2;
    if (line.Contains("IT6613_1")) return Device::Transmitter1;
    if (line.Contains("IT6613_2")) return Device::Transmitter2;
    if (line.Contains("front FPGA")) return Device::FrontFpga;
    if (line.Contains("ZORVA")) return Device::Chip;
    return Device::None;
}

// Position of the register address: after " 0x", else after " 0X", else -1.
int addressPosition(const Line& line) {
    // " 0x" also occurs inside "= 0x", and the first occurrence is taken, so the register address
    // has to come before the data in the line.
    const int at = line.After(" 0x");
    return at >= 0 ? at : line.After(" 0X");
}

int dataPosition(const Line& line) {
    const int at = line.After("= 0x");
    return at >= 0 ? at : line.After("= 0X");
}

int readDevice(Device device, int reg) {
    switch (device) {
        case Device::Receiver1: return IT6605_readb(kIT6605_1.bus, kIT6605_1.address, reg);
        case Device::Receiver2: return IT6605_readb(kIT6605_2.bus, kIT6605_2.address, reg);
        case Device::Transmitter1: return IT6613_OUT_1_Read_Byte(reg);
        case Device::Transmitter2: return IT6613_OUT_2_Read_Byte(reg);
        case Device::FrontFpga: return Front_FPGA_Read(reg);
        // Chip and None have no single-register driver here and read as 0.
        default: return 0;
    }
}

// 1 done, 0 failed.
int writeDevice(Device device, int reg, int value) {
    switch (device) {
        case Device::Receiver1: return IT6605_writeb(kIT6605_1.bus, kIT6605_1.address, reg, value);
        case Device::Receiver2: return IT6605_writeb(kIT6605_2.bus, kIT6605_2.address, reg, value);
        case Device::Transmitter1: return IT6613_OUT_1_Write_Byte(reg, value);
        case Device::Transmitter2: return IT6613_OUT_2_Write_Byte(reg, value);
        case Device::FrontFpga: return Front_FPGA_Write(reg, value);
        default: return 0;
    }
}

// The device's name in the console's echo lines.
const char* deviceName(Device device) {
    switch (device) {
        case Device::Receiver1: return "IT6605_1";
        case Device::Receiver2: return "IT6605_2";
        case Device::Transmitter1: return "IT6613_1";
        case Device::Transmitter2: return "IT6613_2";
        case Device::FrontFpga: return "Front FPGA";
        default: return "";
    }
}

void printEcho(Device device, int reg, int value) {
    Console_Printf("%s REG 0x%X = 0x%X\r\n", deviceName(device), reg, value);
}

// Every register of an I2C device, one line each. A device that does not
// answer would hold the console a second for each register, so the dump ends
// at the first read that fails.
void dumpDevice(Device device) {
    // ZORx_i2c_Dump returns how many registers it printed, so a count below the total is the index
    // of the failed read, and the message names that register.
    const int count = device == Device::FrontFpga ? kFrontFpgaRegisterCount : kI2cChipRegisterCount;
    const int shown = ZORx_i2c_Dump(
        count, [device](int reg) { return readDevice(device, reg); },
        [device](int reg, int value) { printEcho(device, reg, value); });
    if (shown < count) Console_Printf("%s REG 0x%X read fail, dump stopped\r\n", deviceName(device), shown);
}

void readCommand(const Line& line) {
    const bool all = line.Contains(" ALL") || line.Contains(" all");
    const int at = addressPosition(line);
    // A ZORVA read needs no register address, since it goes by bank.
    if (!all && at < 0 && !line.Contains("ZORVA")) {
        Console_Puts("Input format error,no read register address !");
        return;
    }
    const int reg = line.HexByte(at);
    const Device device = findDevice(line);
    switch (device) {
        case Device::Receiver1:
        case Device::Receiver2:
        case Device::Transmitter1:
        case Device::Transmitter2:
        case Device::FrontFpga: {
            if (all) {
                dumpDevice(device);
            } else {
                printEcho(device, reg, readDevice(device, reg));
            }
            return;
        }
        case Device::Chip: {
            if (all) {
                // An "all" read of the chip prints banks 0 through 27, each one as an 8-by-16
                // table.
                for (int bank = 0; bank <= 27; ++bank) Read_ZORVA_BANK(bank);
                return;
            }
            const int b = line.After(" BANK");
            if (b < 0) {
                Console_Puts("Input format error,no read BANK !");
                return;
            }
            int bank = line.Hex(b);
            // A second character from '0' upward makes the bank two decimal digits. " BANK12"
            // gives 1*10 + 2 = 12, while " BANK3 " stops at the space (0x20) and gives 3.
            if (static_cast<unsigned char>(line.At(b + 1)) > 0x2F) bank = bank * 10 + line.Hex(b + 1);
            Read_ZORVA_BANK(bank);
            return;
        }
        case Device::None: Console_Puts("Input format error,no read device !"); return;
    }
}

void writeCommand(const Line& line) {
    const int at = addressPosition(line);
    if (at < 0) {
        Console_Puts("Input format error,no write regsiter address !");
        return;
    }
    const int dp = dataPosition(line);
    if (dp < 0) {
        Console_Puts("Input format error,no write data !");
        return;
    }
    const int reg = line.HexByte(at);
    const Device device = findDevice(line);
    if (device == Device::None) {
        Console_Puts("Input format error,no device !");
        return;
    }
    if (device != Device::Chip) {
        const int value = line.HexByte(dp);
        if (writeDevice(device, reg, value) != 0) {
            printEcho(device, reg, value);
        } else {
            Console_Printf("%s REG 0x%X write fail\r\n", deviceName(device), reg);
        }
        return;
    }
    const int b = line.After(" BANK");
    if (b < 0) {
        Console_Puts("Input format error,no BANK !");
        return;
    }
    int bank = line.Hex(b);
    // Here only a space ends a one-digit bank, so the bank number must be followed by a space.
    if (line.At(b + 1) != ' ') bank = bank * 10 + line.Hex(b + 1);
    int value;
    // A space right after two data digits means a one-byte value. Otherwise four digits are read
    // as two bytes, so "= 0x1234" gives 0x12*256 + 0x34 = 0x1234.
    if (line.At(dp + 2) == ' ') {
        value = line.HexByte(dp);
    } else {
        value = line.HexByte(dp) * 256 + line.HexByte(dp + 2);
    }
    // The width is the line's last character read as a hex digit, so a line ending in "2" requests
    // two bytes.
    const int width = ASCII_2_INT(line.Last());
    // The width is the length of the driver request; only 1 to 4 bytes of
    // the value exist.
    if (width < 1 || width > 4) {
        Console_Puts("Input format error,no write width !");
        return;
    }
    // A write of register 0 selects a bank; the banked access keeps its
    // bank cache in step with it.
    ZORx_VIOC_Reg_Write(bank, reg, width, value);
    Console_Printf("ZORVA REG BANK%d 0x%X = 0x%X %d\r\n", bank, reg, value, width);
}

}  // namespace

int Get_CMD(const char* line) {
    const Line text(line);
    // Pair i is read from positions 9 + 2i and 10 + 2i, just past the frame prefix. A short line
    // yields 0 for the missing bytes, and the result is always 1.
    for (int i = 0; i < 8; ++i) Communicate_CMD[i] = static_cast<std::uint8_t>(text.HexByte(9 + 2 * i));
    return 1;
}

void Read_ZORVA_BANK(int bank) {
    Console_Printf("\r\nBANK%d\r\n", bank);
    Console_Puts("REG  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F \r");
    // Eight rows of sixteen one-byte reads cover registers 0x00 to 0x7F of the bank.
    for (int row = 0; row < 8; ++row) {
        Console_Printf("%X0", row);
        for (int column = 0; column < 16; ++column) {
            Console_Printf("  %2X", ZORx_VIOC_Reg_Read(bank, row * 16 + column, 1));
        }
        Console_Printf(" \r\n");
    }
    Console_Puts("\r");
}

void Communicate_Device_RW() {
    // While a firmware update is under way, each call only advances it. Console lines wait, and
    // the receive buffer is left as it is.
    if (Firmware_Update_State.Firmware_ZORVA_Update != 0) {
        Firmware_Update_Chunk_Loop();
        return;
    }
    if (!Rs232_Receive_Line(Console_Idle_Wait_Ms) || Command_Receive[0] == '\0') {
        Rs232_Receive_Command_Clr();
        return;
    }
    const Line line(Command_Receive);
    // "read" is checked first, so a line holding both words is handled as a read. Either way the
    // line still goes on to the quit and frame checks below.
    if (line.Contains("read")) {
        readCommand(line);
    } else if (line.Contains("write")) {
        writeCommand(line);
    }
    if (line.Contains("quit") || line.Contains("QUIT")) {
        Console_Puts("quit");
        std::fflush(Console_Out);
        // Quit returns before the frame check, so a quit line is never dispatched as a frame.
        Console_State.Quit = 1;
        Rs232_Receive_Command_Clr();
        return;
    }
    if (String_Search(Command_Receive, kFramePrefix) == 1) {
        // The frame is parsed from a copy because the receive buffer is cleared at the end of this
        // call, while the copy stays for the command handlers.
        std::memcpy(Communicate_Rec_CMD, Command_Receive, sizeof Communicate_Rec_CMD);
        Get_CMD(Communicate_Rec_CMD);
        TaskCommand();
    }
    std::fflush(Console_Out);
    Rs232_Receive_Command_Clr();
}

void Communicate_Reset() {
    // Both frame buffers and the update state are cleared together, so no earlier frame or update
    // carries over a reset.
    std::memset(Communicate_Rec_CMD, 0, sizeof Communicate_Rec_CMD);
    std::memset(Communicate_CMD, 0, sizeof Communicate_CMD);
    Firmware_Update_Variable_Init();
}

// The text debug console: "read" and "write" of the HDMI chips, the front
// FPGA and the video chip, checked against what the simulated board saw.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/control/Communicate.h"
#include "device/control/MAIN.h"
#include "device/video/ZORxioctl.h"
#include "tests/device/control/ControlFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Two receivers sit at the same address 0x90 on different buses, so the bus number is the only
// thing that tells them apart; both transmitters share bus 1.
struct I2cDevice {
    int bus;
    std::uint16_t address;
};
constexpr I2cDevice kReceiver1{0, 0x90};
constexpr I2cDevice kReceiver2{1, 0x90};
constexpr I2cDevice kTransmitter1{1, 0x98};
constexpr I2cDevice kTransmitter2{1, 0x9A};
constexpr I2cDevice kFrontFpga{0, 0xA6};

class TextConsoleTest : public ControlFixture {
protected:
    // The five devices must be added before ZORx_VIOC_Init runs. The logs are cleared afterwards
    // so that each test sees only the accesses its own console lines cause.
    void SetUp() override {
        ControlFixture::SetUp();
        for (const I2cDevice& d : {kReceiver1, kReceiver2, kTransmitter1, kTransmitter2, kFrontFpga}) {
            sim->AddI2cDevice(d.bus, d.address);
        }
        ZORx_VIOC_Init();
        sim->ClearLogs();
    }

    // One console command takes a full round: the line with its CR LF is typed in,
    // Communicate_Device_RW handles it once, and every line it printed is taken back.
    Lines Run(const std::string& line) {
        Type(line + "\r\n");
        Communicate_Device_RW();
        return TakeLines();
    }

    // Bank-select writes are left out so that a test can count only the register writes a command
    // asked for, whichever bank was selected before.
    std::vector<board::ChipAccess> ChipWritesBesidesSelects() const {
        std::vector<board::ChipAccess> writes;
        for (const auto& w : sim->ChipWrites()) {
            if (!w.IsBankSelect()) writes.push_back(w);
        }
        return writes;
    }
};

// The first entries leave out the register, the bank, the device or the data. The last five check
// the width: 0, 5 and 9, a missing width and a letter are all refused, while 1, 2 and 4 are taken
// in the next tests.
TEST_F(TextConsoleTest, BadLinesAreRefusedWithTheirMessageAndTouchNothing) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"read IT6605_1", "Input format error,no read register address !"},
        {"read ZORVA", "Input format error,no read BANK !"},
        {"read ZORVA 0x10", "Input format error,no read BANK !"},
        {"read nothing 0x10", "Input format error,no read device !"},
        {"write IT6605_1", "Input format error,no write regsiter address !"},
        {"write IT6605_1 0x10", "Input format error,no write data !"},
        {"write ZORVA 0x10 = 0x20 1", "Input format error,no BANK !"},
        {"write nothing 0x10 = 0x20", "Input format error,no device !"},
        {"write ZORVA BANK3 0x20 = 0x7F 0", "Input format error,no write width !"},
        {"write ZORVA BANK3 0x20 = 0x7F 5", "Input format error,no write width !"},
        {"write ZORVA BANK3 0x20 = 0x7F 9", "Input format error,no write width !"},
        {"write ZORVA BANK3 0x20 = 0x7F", "Input format error,no write width !"},
        {"write ZORVA BANK3 0x20 = 0x7F x", "Input format error,no write width !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.line), Lines{c.message});
        // Refusing a line must touch nothing. There are no chip writes, and any I2C traffic there
        // is holds only reads.
        EXPECT_TRUE(sim->ChipWrites().empty());
        for (const auto& access : sim->I2cLog()) EXPECT_TRUE(access.read);
        // Clearing the logs per case keeps each case's checks from seeing accesses left by the
        // previous one.
        sim->ClearLogs();
    }
}

// The registers set here are on three different chips, so a read that went to the wrong chip or
// bus shows the wrong value.
TEST_F(TextConsoleTest, DeviceReadsAndWritesGoToTheNamedChipOnItsBus) {
    sim->SetI2cRegister(0, 0x90, 0x1A, 0x5C);
    sim->SetI2cRegister(1, 0x90, 0x10, 0x21);
    sim->SetI2cRegister(1, 0x98, 0x22, 0x7E);
    const struct {
        const char* line;
        Lines output;
        I2cDevice device;
        std::uint8_t reg;
        std::uint8_t written;  // value expected in the register afterwards
    } cases[] = {
        {"read IT6605_1 0x1a", {"IT6605_1 REG 0x1A = 0x5C"}, kReceiver1, 0x1A, 0x5C},
        {"read IT6605_2 0x10", {"IT6605_2 REG 0x10 = 0x21"}, kReceiver2, 0x10, 0x21},
        {"read IT6613_1 0X22", {"IT6613_1 REG 0x22 = 0x7E"}, kTransmitter1, 0x22, 0x7E},
        {"write IT6613_2 0x10 = 0x5", {"IT6613_2 REG 0x10 = 0x50"}, kTransmitter2, 0x10, 0x50},
        {"write front FPGA 0x04 = 0x31", {"Front FPGA REG 0x4 = 0x31"}, kFrontFpga, 0x04, 0x31},
        {"write IT6605_1 0x1b = 0X3c and IT6605_2", {"IT6605_1 REG 0x1B = 0x3C"}, kReceiver1, 0x1B, 0x3C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        sim->ClearLogs();
        EXPECT_EQ(Run(c.line), c.output);
        EXPECT_EQ(sim->I2cRegister(c.device.bus, c.device.address, c.reg), c.written);
        // The first I2C access of a command goes to the named chip's bus node and address. Its
        // first data byte is the register index.
        ASSERT_FALSE(sim->I2cLog().empty());
        const board::I2cAccess& first = sim->I2cLog().front();
        EXPECT_EQ(first.node, c.device.bus == 1 ? "/dev/i2c-1" : "/dev/i2c-0");
        EXPECT_EQ(first.address, c.device.address);
        ASSERT_FALSE(first.data.empty());
        EXPECT_EQ(first.data[0], c.reg);
    }
}

// Leading zeros in the value are dropped: "0x007F" is written and echoed as 0x7F. A two-digit bank
// such as BANK23 is taken whole. Width 4 is echoed with the value as given, "0xAB 4".
TEST_F(TextConsoleTest, ChipWritesTakeBankRegisterValueAndWidthFromTheLine) {
    const struct {
        const char* line;
        const char* echo;
        std::uint8_t bank;
        std::uint8_t reg;
        std::uint8_t width;
        std::uint32_t value;
    } cases[] = {
        {"write ZORVA BANK3 0x20 = 0x7F 1", "ZORVA REG BANK3 0x20 = 0x7F 1", 3, 0x20, 1, 0x7F},
        {"write ZORVA BANK3 0x20 = 0x007F 1", "ZORVA REG BANK3 0x20 = 0x7F 1", 3, 0x20, 1, 0x7F},
        {"write ZORVA BANK23 0x41 = 0x1234 2", "ZORVA REG BANK23 0x41 = 0x1234 2", 23, 0x41, 2, 0x1234},
        {"write ZORVA BANK7 0X09 = 0Xab 4", "ZORVA REG BANK7 0x9 = 0xAB 4", 7, 0x09, 4, 0xAB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        sim->ClearLogs();
        EXPECT_EQ(Run(c.line), Lines{c.echo});
        const auto writes = ChipWritesBesidesSelects();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].bank, c.bank);
        EXPECT_EQ(writes[0].reg, c.reg);
        EXPECT_EQ(writes[0].width, c.width);
        EXPECT_EQ(writes[0].value, c.value);
    }
}

// Writing register 0x00 goes through the same path as any other register. Because that register is
// the bank select, the cached bank has to follow the value written (5). Otherwise later reads
// would skip or repeat selects wrongly.
TEST_F(TextConsoleTest, WritingTheBankSelectRegisterKeepsTheBankCacheInStep) {
    Run("write ZORVA BANK3 0x00 = 0x05 1");
    EXPECT_EQ(ZORx_Bank_Backup, 5);
    sim->ClearLogs();
    // Bank 5 is selected on the chip now, so a read of it needs no select,
    // and a read of bank 3 selects bank 3 again.
    ZORx_VIOC_Reg_Read(5, 0x10, 1);
    EXPECT_TRUE(sim->ChipWrites().empty());
    ZORx_VIOC_Reg_Read(3, 0x10, 1);
    ASSERT_EQ(sim->ChipWrites().size(), 1u);
    EXPECT_EQ(sim->ChipWrites()[0].value, 3u);
}

// Twelve lines are expected: a blank line, the heading, the column header, eight rows for 0x00 to
// 0x70 and a closing blank line. So lines[4] is row 0x10 and lines[10] is row 0x70. A dump reads
// byte by byte, so every non-select chip access has width 1.
TEST_F(TextConsoleTest, BankDumpPrintsRegisters0To7FOfTheBank) {
    ZORx_VIOC_Reg_Write(5, 0x11, 1, 0xAB);
    ZORx_VIOC_Reg_Write(5, 0x7F, 1, 0x0C);
    const Lines lines = Run("read ZORVA BANK5");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "BANK5");
    EXPECT_EQ(lines[2], "REG  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F ");
    EXPECT_EQ(lines[4], "10   0  AB   0   0   0   0   0   0   0   0   0   0   0   0   0   0 ");
    EXPECT_EQ(lines[10], "70   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   C ");
    EXPECT_EQ(lines[11], "");
    for (const auto& access : sim->ChipLog()) {
        if (!access.IsBankSelect()) {
            EXPECT_EQ(access.width, 1);
        }
    }
}

// A bank digit followed by a space ends the number. Even when a register follows the bank, the
// second output line is the bank heading.
TEST_F(TextConsoleTest, BankNumberOfAReadTakesASecondDigitWhenOneFollows) {
    const struct {
        const char* line;
        const char* heading;
    } cases[] = {
        {"read ZORVA BANK5", "BANK5"},
        {"read ZORVA BANK23", "BANK23"},
        {"read ZORVA BANK5 0x10", "BANK5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Lines lines = Run(c.line);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.heading);
    }
}

// The counts follow from the register ranges. The front FPGA dump covers 0x00 to 0x8A, which is
// 139 lines. A receiver dump covers 0x00 to 0xFF, which is 256 lines. The chip dump gives 28 banks
// (0 to 27) of 12 lines each, so bank 27's heading is at 27*12+1.
TEST_F(TextConsoleTest, FullDumps) {
    const Lines fpga = Run("read front FPGA ALL");
    ASSERT_EQ(fpga.size(), 139u);
    EXPECT_EQ(fpga.front(), "Front FPGA REG 0x0 = 0x0");
    EXPECT_EQ(fpga.back(), "Front FPGA REG 0x8A = 0x0");

    const Lines receiver = Run("read IT6605_2 all");
    ASSERT_EQ(receiver.size(), 256u);
    EXPECT_EQ(receiver.back(), "IT6605_2 REG 0xFF = 0x0");

    const Lines chip = Run("read ZORVA ALL");
    ASSERT_EQ(chip.size(), 28u * 12u);
    EXPECT_EQ(chip[1], "BANK0");
    EXPECT_EQ(chip[27 * 12 + 1], "BANK27");
}

// Console_State.Quit is set only after the read on the same line has run and printed its result.
TEST_F(TextConsoleTest, ALineWithReadAndQuitReadsAndThenQuits) {
    sim->SetI2cRegister(0, 0x90, 0x1A, 0x5C);
    EXPECT_EQ(Run("read IT6605_1 0x1a quit"), (Lines{"IT6605_1 REG 0x1A = 0x5C", "quit"}));
    EXPECT_EQ(Console_State.Quit, 1);
}

}  // namespace

// A chip that does not answer: a read shows 0 (not the register number), a
// write says it failed, and a full dump stops at the first failed read
// instead of holding the console a second per register.
class TextConsoleAbsentChipTest : public ControlFixture {
protected:
    // Only receiver 1 is added, so reads and writes of every other device fail on the simulated
    // bus.
    void SetUp() override {
        ControlFixture::SetUp();
        sim->AddI2cDevice(kReceiver1.bus, kReceiver1.address);  // only receiver 1 answers
        sim->SetI2cRegister(kReceiver1.bus, kReceiver1.address, 0x3C, 0x77);
        ZORx_VIOC_Init();
    }

    Lines Run(const std::string& line) {
        Type(line + "\r\n");
        Communicate_Device_RW();
        return TakeLines();
    }
};

// pausedUs is measured on the fixture's clock. A failed read costs one second there, and a failed
// dump stops after that one pause. A write failure and any answered access cost no time. A read of
// an absent chip prints 0, as the first case shows.
TEST_F(TextConsoleAbsentChipTest, FailuresAreShownAsFailures) {
    const struct {
        const char* line;
        Lines expected;
        std::uint64_t pausedUs;
    } cases[] = {
        {"read IT6605_2 0x3C", {"IT6605_2 REG 0x3C = 0x0"}, 1000000},
        {"read IT6605_1 0x3C", {"IT6605_1 REG 0x3C = 0x77"}, 0},
        {"write IT6613_1 0x10 = 0x55", {"IT6613_1 REG 0x10 write fail"}, 0},
        {"write IT6605_1 0x10 = 0x55", {"IT6605_1 REG 0x10 = 0x55"}, 0},
        {"read front FPGA ALL", {"Front FPGA REG 0x0 read fail, dump stopped"}, 1000000},
        {"read IT6613_2 all", {"IT6613_2 REG 0x0 read fail, dump stopped"}, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::uint64_t start = clock.NowUs();
        EXPECT_EQ(Run(c.line), c.expected);
        EXPECT_EQ(clock.NowUs() - start, c.pausedUs);
    }
}

TEST_F(TextConsoleAbsentChipTest, ADumpShowsWhatWasReadBeforeAFailure) {
    // FailRequest counts requests from this call on. Registers 0 to 2 are read before the failure,
    // so they are still printed ahead of the failure line.
    sim->FailRequest(board::I2cNode(kReceiver1.bus), 7);  // the read of register 3
    const Lines lines = Run("read IT6605_1 ALL");
    EXPECT_EQ(lines, (Lines{"IT6605_1 REG 0x0 = 0x0", "IT6605_1 REG 0x1 = 0x0", "IT6605_1 REG 0x2 = 0x0",
                            "IT6605_1 REG 0x3 read fail, dump stopped"}));
}

// The I2C layer and the chips on it, against the simulated board's I2C
// devices: which node and address each access uses, what a chip that does
// not answer gives, and the set-up scripts of the receivers and the front
// FPGA.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/video/Front_FPGA.h"
#include "device/video/IT6605.h"
#include "device/video/IT6613.h"
#include "device/video/i2c_manager.h"
#include "tests/device/video/SimulatedBoardFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Resets the receiver module's state after the base set-up, as the receiver tests read HdmiCtrl
// and Talarm.
class I2cTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        IT6605_Reset();
    }
    // Without this the simulated buses have no device, so tests that want failing transfers leave
    // it out.
    void AddAllChips() {
        for (const I2cChip& chip : kI2cChips) {
            sim_->AddI2cDevice(chip.bus, static_cast<std::uint16_t>(chip.address));
        }
    }
    // Reads a chip's register straight from the simulation, without a bus transfer.
    std::uint8_t ChipReg(const I2cChip& chip, int reg) const {
        return sim_->I2cRegister(chip.bus, static_cast<std::uint16_t>(chip.address), static_cast<std::uint8_t>(reg));
    }
};

TEST_F(I2cTest, EachChipFunctionUsesItsBusAndAddress) {
    AddAllChips();
    // A read is two transfers, the register byte written and then one byte read, and returns that
    // byte; a write is one transfer of register and value and returns 1; bus 0 or 1 picks
    // /dev/i2c-0 or /dev/i2c-1.
    const struct {
        const char* name;
        std::function<int()> access;
        const char* node;
        std::uint16_t address;
        std::vector<Bytes> messages;  // the bytes of each transfer
        int result;
    } cases[] = {
        {"receiver 2 read", [] { return IT6605_readb(1, 0x90, 0x10); }, "/dev/i2c-1", 0x90, {{0x10}, {0x21}}, 0x21},
        {"receiver 1 write", [] { return IT6605_writeb(0, 0x90, 0x1B, 0x3C); }, "/dev/i2c-0", 0x90, {{0x1B, 0x3C}}, 1},
        {"transmitter 1 read", [] { return IT6613_OUT_1_Read_Byte(0x22); }, "/dev/i2c-1", 0x98, {{0x22}, {0x7E}}, 0x7E},
        {"transmitter 2 write", [] { return IT6613_OUT_2_Write_Byte(0x10, 0x50); }, "/dev/i2c-1", 0x9A,
         {{0x10, 0x50}}, 1},
        {"front FPGA write", [] { return Front_FPGA_Write(4, 0x31); }, "/dev/i2c-0", 0xA6, {{0x04, 0x31}}, 1},
        {"front FPGA read", [] { return Front_FPGA_Read(2); }, "/dev/i2c-0", 0xA6, {{0x02}, {0x03}}, 3},
        {"multi-byte write", [] {
             const unsigned char data[3] = {1, 2, 3};
             return ZORx_i2c_writel(1, 0x98, 0x40, data, 3);
         }, "/dev/i2c-1", 0x98, {{0x40, 1, 2, 3}}, 1},
    };
    // Preset values give each read case its answer.
    sim_->SetI2cRegister(1, 0x90, 0x10, 0x21);
    sim_->SetI2cRegister(1, 0x98, 0x22, 0x7E);
    sim_->SetI2cRegister(0, 0xA6, 0x02, 0x03);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->ClearLogs();
        EXPECT_EQ(c.access(), c.result);
        EXPECT_EQ(ZORx_i2c_Last_Done(), 1);
        ASSERT_EQ(sim_->I2cLog().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            const board::I2cAccess& access = sim_->I2cLog()[i];
            EXPECT_EQ(access.node, c.node);
            EXPECT_EQ(access.address, c.address);
            // Only the second transfer of a case is a read.
            EXPECT_EQ(access.read, i == 1);
            EXPECT_EQ(access.data, c.messages[i]);
        }
        // The node is opened and closed around the access.
        EXPECT_EQ(sim_->NodeLog().size(), 2u);
    }
}

TEST_F(I2cTest, AFailedReadGivesZeroAfterOnePause) {
    const struct {
        const char* name;
        bool nodeMissing;
    } cases[] = {{"chip does not answer", false}, {"no bus node", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case the node opens but no device answers; in the second the node itself
        // fails to open.
        sim_->FailOpen(board::I2cNode(0), c.nodeMissing);
        const std::uint64_t start = clock_.NowUs();
        // Not the register number: a chip that does not answer reads 0.
        EXPECT_EQ(IT6605_readb(0, 0x90, 0x3C), 0);
        EXPECT_EQ(ZORx_i2c_Last_Done(), 0);
        // Either way the read waits one second on the virtual clock before giving up.
        EXPECT_EQ(clock_.NowUs() - start, 1000000u);
        unsigned char buffer[4] = {9, 9, 9, 9};
        EXPECT_EQ(ZORx_i2c_readl(0, 0x90, 0x3C, buffer, 4), 0);
        // readl fills the whole buffer with zeros, overwriting the 9s.
        EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(4, 0));
    }
}

TEST_F(I2cTest, AFailedWriteSaysSo) {
    // No device has been added yet, so the write fails and is logged as one transfer.
    EXPECT_EQ(Front_FPGA_Write(4, 0x31), 0);
    EXPECT_EQ(ZORx_i2c_Last_Done(), 0);
    AddAllChips();
    const Bytes tooLong(256, 0);
    // A 256-byte payload is refused before reaching the bus, while 255 bytes go through.
    EXPECT_EQ(ZORx_I2C_WRITE(0, 0xA6, 0, tooLong.data(), 256), 0);
    EXPECT_TRUE(sim_->I2cLog().size() == 1u);  // only the first write reached the bus
    EXPECT_EQ(ZORx_I2C_WRITE(0, 0xA6, 0, tooLong.data(), 255), 1);
}

TEST_F(I2cTest, ADumpStopsAtTheFirstFailedRead) {
    AddAllChips();
    std::vector<int> shown;
    const auto read = [](int reg) { return IT6613_OUT_2_Read_Byte(reg); };
    // Dump reads registers from 0 up to the count, hands each value to the callback and returns
    // how many it showed.
    EXPECT_EQ(ZORx_i2c_Dump(4, read, [&](int reg, int) { shown.push_back(reg); }), 4);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));

    shown.clear();
    sim_->FailRequest(board::I2cNode(1), 5);  // the read of register 2
    const std::uint64_t start = clock_.NowUs();
    // The dump stops at the failed read, having shown registers 0 and 1, and spends the one-second
    // pause once.
    EXPECT_EQ(ZORx_i2c_Dump(256, read, [&](int reg, int) { shown.push_back(reg); }), 2);
    EXPECT_EQ(shown, (std::vector<int>{0, 1}));
    EXPECT_EQ(clock_.NowUs() - start, 1000000u);
}

TEST_F(I2cTest, ReceiverSetUpLeavesTheTerminatorsAndKeyRomAsTheyWere) {
    AddAllChips();
    // Init records receiver 2 on bus 1 at address 0x90 as present.
    IT6605_init();
    EXPECT_EQ(HdmiCtrl[1].bus, 1);
    EXPECT_EQ(HdmiCtrl[1].address, 0x90);
    EXPECT_EQ(HdmiCtrl[1].present, 1);
    // Running the first alarm's handler moves its state to 2 and leaves the second alarm's at 0.
    Talarm[0].handler();
    EXPECT_EQ(Talarm[0].state, 2);
    EXPECT_EQ(Talarm[1].state, 0);

    // Preset values in registers 0x07 and 0x9B must survive the set-up, which writes 0x05, 0x89
    // and 0x6E.
    sim_->SetI2cRegister(1, 0x90, 0x07, 0x41);
    sim_->SetI2cRegister(1, 0x90, 0x9B, 0x01);
    EXPECT_EQ(IT6605_InitSetting(1), 1);
    EXPECT_EQ(HdmiCtrl[1].initialised, 1);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x07), 0x41);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x9B), 0x01);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x05), 0x00);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x89), 0xFF);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x6E), 0x0C);
    // Receiver 1 was not touched after the reset pulse of IT6605_init.
    EXPECT_EQ(ChipReg(kIT6605_1, 0x89), 0x00);

    // Port 1 ORs 0x0C and 0x10 into 0x07 and sets bit 0 of 0x06; port 0 keeps 0x0C but clears
    // 0x10.
    EXPECT_EQ(IT6605_PortSetting(1, 1), 1);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x07), 0x41 | 0x0C | 0x10);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x06) & 0x01, 0x01);
    EXPECT_EQ(HdmiCtrl[1].port, 1);
    EXPECT_EQ(IT6605_PortSetting(1, 0), 1);
    EXPECT_EQ(ChipReg(kIT6605_2, 0x07), 0x41 | 0x0C);
    // Receiver index 2 is refused with 0.
    EXPECT_EQ(IT6605_InitSetting(2), 0);
}

TEST_F(I2cTest, FrontFpgaStartsAfterItsHandshake) {
    AddAllChips();
    const std::uint64_t start = clock_.NowUs();
    // Init takes at least 101 ms on the virtual clock.
    Front_FPGA_Init();
    EXPECT_EQ(ChipReg(kFrontFpga, 2), 3);
    EXPECT_EQ(ChipReg(kFrontFpga, 4), 49);
    EXPECT_EQ(ChipReg(kFrontFpga, 10), 63);
    EXPECT_EQ(ChipReg(kFrontFpga, 129), 16);
    EXPECT_EQ(ChipReg(kFrontFpga, 138), 255);
    EXPECT_GE(clock_.NowUs() - start, 101000u);
    // One handshake: start, write, read back, then the set-up values.
    const auto& log = sim_->I2cLog();
    ASSERT_GE(log.size(), 4u);
    // log[2] and log[3] are the read back of register 2, a write of the register byte and a read,
    // so log[4] begins the set-up values.
    EXPECT_EQ(log[0].data, (Bytes{0, 0}));
    EXPECT_EQ(log[1].data, (Bytes{2, 3}));
    EXPECT_EQ(log[4].data, (Bytes{4, 49}));
}

}  // namespace

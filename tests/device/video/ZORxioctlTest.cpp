/*
 * Tests the chip register layer on the simulated board: how write_ZORV and read_ZORV turn an
 * address into a bank select and a register access, how the bank cache ZORx_Bank_Backup saves
 * selects, widths, failures that close the node, serial and frame-memory writes, the chip's and
 * the processor's GPIO, and the script player. Addresses read as bank << 16 | register << 8 |
 * width, so 0x050804 is four bytes at register 0x08 of bank 0x05. Every test starts from
 * SimulatedBoardTest's SetUp with both nodes open, bank 0 cached and the logs empty; tests that
 * change that state reset or reinitialise first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SimulatedBoardFixture.h"

namespace {

using board::ChipAccess;

using RegisterAccess = SimulatedBoardTest;

// Counts the bank selects in a chip log, ignoring register accesses.
int BankSelects(const board::SimulatedBoard::Log<ChipAccess>& log) {
    int selects = 0;
    for (const auto& access : log) selects += access.IsBankSelect() ? 1 : 0;
    return selects;
}

TEST_F(RegisterAccess, ChannelOneMovesTheBankByEleven) {
    struct Case {
        int address;
        int channel;
        std::uint8_t bank;
    };
    // Channel 1 adds 11 to the bank byte, kept to eight bits: 0x1A becomes 0x25, 0x07 becomes
    // 0x12, and 0xFA + 0x0B = 0x105 wraps to 0x05; channels 0, 2 and -1 keep the address's own
    // bank.
    const Case cases[] = {
        {0x1A0802, 1, 0x25}, {0x1A0802, 2, 0x1A}, {0x1A0802, 0, 0x1A}, {0x070801, 1, 0x12},
        {0x0B0804, 1, 0x16}, {0xFA0801, 1, 0x05}, {0x1A0802, -1, 0x1A},
    };
    for (const auto& c : cases) {
        // The cache is put back to bank 0 for each case, so every case needs exactly one select
        // before its register write.
        Set_ZORx_Bank_Backup(0);
        sim_->ClearLogs();
        ASSERT_EQ(write_ZORV(c.address, 0x1234, c.channel), 1);
        const auto writes = sim_->ChipWrites();
        ASSERT_EQ(writes.size(), 2u) << std::hex << c.address << " ch " << c.channel;
        EXPECT_EQ(writes[0].value, c.bank);
        // The register write goes to the selected bank with the address's register and width bytes
        // unchanged.
        EXPECT_EQ(writes[1].Address(), (std::uint32_t{c.bank} << 16) | (c.address & 0xFFFF));
        EXPECT_EQ(ZORx_Bank_Backup, c.bank);
    }
}

TEST_F(RegisterAccess, BankSelectIsWrittenOncePerChange) {
    struct Case {
        const char* name;
        std::vector<int> addresses;
        int selects;
    };
    // Selects happen only when the bank differs from the cached one: alternating banks cost one
    // each time, while bank 0x30 never costs one and does not disturb the cache, so the bank 7
    // writes around it share one select.
    const Case cases[] = {
        {"one bank", {0x070801, 0x070901, 0x070A02}, 1},
        {"back and forth", {0x070801, 0x080801, 0x070801}, 3},
        {"bank 0x30 needs none", {0x300801, 0x300901}, 0},
        {"bank 0x30 between", {0x070801, 0x300801, 0x070901}, 1},
        {"bank already selected", {0x000402}, 0},
    };
    for (const auto& c : cases) {
        Set_ZORx_Bank_Backup(0);
        sim_->ClearLogs();
        for (int address : c.addresses) write_ZORV(address, 1, 0);
        EXPECT_EQ(BankSelects(sim_->ChipLog()), c.selects) << c.name;
    }
    // Bank 0x30 leaves the cache alone.
    write_ZORV(0x070801, 1, 0);
    read_ZORV(0x300801, 0);
    EXPECT_EQ(ZORx_Bank_Backup, 0x07);
}

TEST_F(RegisterAccess, WidthsOneToFourTravelLittleEndian) {
    for (int width = 1; width <= 4; ++width) {
        // The register is filled with ones before each width so the bytes the write does not reach
        // stay visible.
        sim_->SetRegister(0x050804, 0xFFFFFFFF);
        ASSERT_EQ(ZORx_VIOC_Reg_Write(0x05, 0x08, width, 0x44332211), 1);
        // For width 2, kept is 0xFFFF0000 and written is 0x2211, so the register must read
        // 0xFFFF2211; width 4 replaces all of it.
        const std::uint32_t kept = width == 4 ? 0 : 0xFFFFFFFFu << (8 * width);
        const std::uint32_t written = width == 4 ? 0x44332211u : 0x44332211u & ~(0xFFFFFFFFu << (8 * width));
        EXPECT_EQ(sim_->Register(0x050804), kept | written) << width;
        EXPECT_EQ(sim_->Register(0x050801), 0x11u) << "lowest byte first, width " << width;
        // A read of the same width returns only the low width bytes, which for width 2 is 0x2211.
        EXPECT_EQ(static_cast<std::uint32_t>(ZORx_VIOC_Reg_Read(0x05, 0x08, width)),
                  width == 4 ? 0x44332211u : (kept | written) & ~(0xFFFFFFFFu << (8 * width)))
            << width;
    }
    sim_->SetRegister(0x050804, 0xAABBCCDD);
    // read_ZORV takes the width from the address's low byte, so 0x050802 returns the two lowest
    // bytes, 0xCCDD.
    EXPECT_EQ(read_ZORV(0x050801, 0), 0xDD);
    EXPECT_EQ(read_ZORV(0x050802, 0), 0xCCDD);
    EXPECT_EQ(read_ZORV(0x050803, 0), 0xBBCCDD);
    EXPECT_EQ(static_cast<std::uint32_t>(read_ZORV(0x050804, 0)), 0xAABBCCDDu);
}

TEST_F(RegisterAccess, WidthOutsideOneToFourIsRefusedWithoutARequest) {
    for (int width : {0, 5, 9, -1, 255}) {
        // Width 0, widths above 4 and negative widths are refused with 0; a write_ZORV address
        // whose width byte is 0 is refused the same way.
        EXPECT_EQ(ZORx_VIOC_Reg_Write(0x05, 0x08, width, 1), 0) << width;
        EXPECT_EQ(ZORx_VIOC_Reg_Read(0x05, 0x08, width), 0) << width;
    }
    EXPECT_EQ(write_ZORV(0x050800, 1, 0), 0);
    // Nothing reaches the chip and the node stays open, so a refused width is not handled as a
    // failed request.
    EXPECT_TRUE(sim_->ChipLog().empty());
    EXPECT_GE(ZORx_fd, 0);
}

TEST_F(RegisterAccess, WritingTheSelectRegisterKeepsTheCacheInStep) {
    // A one-byte write to register 0x00 is the bank select itself, and the cache follows it to
    // 0x09.
    ZORx_VIOC_Reg_Write(0x05, 0x00, 1, 0x09);
    EXPECT_EQ(ZORx_Bank_Backup, 0x09);
    EXPECT_EQ(sim_->SelectedBank(), 0x09);
    sim_->ClearLogs();
    write_ZORV(0x090801, 1, 0);
    write_ZORV(0x050801, 2, 0);
    const auto writes = sim_->ChipWrites();
    // The bank 9 write needs no select because the cache already says 9; only the switch to bank 5
    // adds one.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].Address(), 0x090801u);
    EXPECT_TRUE(writes[1].IsBankSelect());
    EXPECT_EQ(writes[2].Address(), 0x050801u);
}

TEST_F(RegisterAccess, FailedRequestIsPrintedOnceWithItsReasonAndClosesTheNode) {
    const struct {
        const char* name;
        int failingRequest;  // counted from the first access's bank select
        bool read;
        const char* printed;
        unsigned char cache;  // the bank the chip has selected
    } cases[] = {
        {"a write", 2, false,
         "Chip access stopped: writing register 0x070801 through /dev/ZORVVOD failed: Input/output error\n", 0x07},
        {"a read", 2, true,
         "Chip access stopped: reading register 0x070801 through /dev/ZORVVOD failed: Input/output error\n", 0x07},
        {"a bank select", 1, false,
         "Chip access stopped: selecting bank 0x07 through /dev/ZORVVOD failed: Input/output error\n", 0x00},
    };
    // Each case reopens the node, since the previous case left it closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZORxioctl_Reset();
        ZORx_VIOC_Init();
        Set_ZORx_Bank_Backup(0);
        sim_->ClearLogs();
        // Request 1 is the bank select to 0x07 and request 2 the register access, so a failing
        // select leaves the cache at 0x00 and a failing access leaves it at 0x07.
        sim_->FailRequest(board::kChipNode, c.failingRequest);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.read ? read_ZORV(0x070801, 0) : write_ZORV(0x070801, 1, 0), 0);
        EXPECT_LT(ZORx_fd, 0);
        EXPECT_EQ(sim_->OpenNodeCount(), 1);  // only the GPIO node is still open
        const auto logged = sim_->ChipLog().size();

        // Every later access fails at once, without another line.
        sim_->SetRegister(0x070901, 0x55);
        EXPECT_EQ(write_ZORV(0x070901, 1, 0), 0);
        EXPECT_EQ(read_ZORV(0x070901, 0), 0);
        EXPECT_EQ(write_ZORV(0x080901, 1, 0), 0);
        // Setting the cache while the node is closed has no effect: the cache must still show the
        // bank from before the failure.
        Set_ZORx_Bank_Backup(0x09);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // The log length is unchanged, so none of the later calls sent a request.
        EXPECT_EQ(sim_->ChipLog().size(), logged);
        EXPECT_EQ(ZORx_Bank_Backup, c.cache);
    }
}

TEST_F(RegisterAccess, NodeThatDoesNotOpenAnswersZero) {
    ZORxioctl_Reset();
    // The chip node fails to open during init.
    sim_->FailOpen(board::kChipNode);
    ZORx_VIOC_Init();
    EXPECT_LT(ZORx_fd, 0);
    EXPECT_GE(GPIO_fd, 0);  // the GPIO node is opened whatever happened
    EXPECT_EQ(write_ZORV(0x070801, 1, 0), 0);
    EXPECT_EQ(read_ZORV(0x070801, 0), 0);
    // With no descriptor, accesses answer 0 and send nothing.
    EXPECT_TRUE(sim_->ChipLog().empty());
}

TEST_F(RegisterAccess, SerialWriteUsesItsOwnDescriptor) {
    // This write caches bank 7 and opens the shared descriptor whose number is kept for
    // comparison.
    write_ZORV(0x070801, 1, 0);
    const int fd = ZORx_fd;
    sim_->ClearLogs();
    unsigned char data[2] = {0x34, 0x12};
    // The two data bytes go lowest first, giving 0x1234, in one serial access through a node it
    // opens and closes itself; the shared descriptor and the cached bank 7 stay as they were.
    EXPECT_EQ(ZORx_VIOC_SerialWriteReg(0x10, data, 2), 1);
    ASSERT_EQ(sim_->ChipLog().size(), 1u);
    const auto& access = sim_->ChipLog()[0];
    EXPECT_TRUE(access.serial);
    EXPECT_EQ(access.value, 0x1234u);
    ASSERT_EQ(sim_->NodeLog().size(), 2u);
    EXPECT_TRUE(sim_->NodeLog()[0].open);
    EXPECT_FALSE(sim_->NodeLog()[1].open);
    EXPECT_EQ(ZORx_fd, fd);
    EXPECT_EQ(ZORx_Bank_Backup, 0x07);
}

TEST_F(RegisterAccess, ResetClosesTheNodes) {
    ZORxioctl_Reset();
    EXPECT_EQ(sim_->OpenNodeCount(), 0);
    EXPECT_LT(ZORx_fd, 0);
    EXPECT_LT(GPIO_fd, 0);
    // The reset also clears the cached bank to 0.
    EXPECT_EQ(ZORx_Bank_Backup, 0);
}

TEST_F(RegisterAccess, FrameMemoryPortWritesAddressThenBytes) {
    const unsigned char bytes[3] = {1, 2, 3};
    // Bank 0 is cached, so no select precedes the writes: the memory address goes as four bytes to
    // register 0x26, then each data byte one at a time to register 0x2A.
    ZORV_Write_DDR(0xE000000, 3, bytes);
    const auto writes = sim_->ChipWrites();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].Address(), 0x002604u);
    EXPECT_EQ(writes[0].value, 0xE000000u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(writes[1 + i].Address(), 0x002A01u);
        EXPECT_EQ(writes[1 + i].value, bytes[i]);
    }
}

// ---------------------------------------------------------------- chip GPIO

using ChipGpio = SimulatedBoardTest;

// A 64-bit mask, since the chip's pins reach beyond 31.
constexpr std::uint64_t Pin(int pin) { return std::uint64_t{1} << pin; }

TEST_F(ChipGpio, SetTypeTouchesOnlyTheGroupsOfTheMask) {
    // Pin 32 is bit 0 of group 4, so only bank 0x17's group-4 registers 0x14 and 0x29 may be
    // written.
    ZORVA_GPIO_Set_Type(1, Pin(32));
    for (const auto& access : sim_->ChipWrites()) {
        if (access.IsBankSelect()) continue;
        EXPECT_TRUE(access.Address() == 0x171401 || access.Address() == 0x172901) << std::hex << access.Address();
    }
    EXPECT_TRUE(sim_->ChipPinIsOutput(32));

    struct Case {
        int kind;
        bool output;
        bool kind2;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};  // kind 2 leaves the direction
    for (const auto& c : cases) {
        ZORVA_GPIO_Set_Type(c.kind, Pin(20) | Pin(40));
        for (int pin : {20, 40}) {
            EXPECT_EQ(sim_->ChipPinIsOutput(pin), c.output) << c.kind << " pin " << pin;
            // The kind-2 bit lives in register 0x25 plus the group, at the pin's bit within the
            // group: pin 20 is bit 4 of 0x172701, pin 40 bit 0 of 0x172A01.
            EXPECT_EQ(((sim_->Register(0x172501 + ((pin / 8) << 8)) >> (pin % 8)) & 1) != 0, c.kind2) << c.kind;
        }
    }
    sim_->ClearLogs();
    // Kind 3 writes nothing to the chip.
    ZORVA_GPIO_Set_Type(3, Pin(20));
    EXPECT_TRUE(sim_->ChipLog().empty());
}

TEST_F(ChipGpio, LevelChangesActOnTheLowestGroupOnly) {
    // Pins 23 and 24 fall in groups 2 and 3; with both in the mask only pin 23, in the lower
    // group, goes high.
    ZORVA_GPIO_SetBits(static_cast<std::uint32_t>(Pin(23) | Pin(24)), 0);
    EXPECT_TRUE(sim_->ChipPinLevel(23));
    EXPECT_FALSE(sim_->ChipPinLevel(24));
    ZORVA_GPIO_SetBits(static_cast<std::uint32_t>(Pin(24)), 0);
    ZORVA_GPIO_ResetBits(static_cast<std::uint32_t>(Pin(23)), 0);
    EXPECT_FALSE(sim_->ChipPinLevel(23));
    EXPECT_TRUE(sim_->ChipPinLevel(24));

    sim_->SetChipPinInput(38, true);
    // The second argument carries pins 32 to 63, so pin 38 is bit 6 of it; an empty mask reads 0.
    EXPECT_EQ(ZORVA_GPIO_ReadInputDataBit(0, static_cast<std::uint32_t>(Pin(38) >> 32)), 1);
    EXPECT_EQ(ZORVA_GPIO_ReadInputDataBit(0, static_cast<std::uint32_t>(Pin(39) >> 32)), 0);
    EXPECT_EQ(ZORVA_GPIO_ReadInputDataBit(0, 0), 0);
}

TEST_F(ChipGpio, PulldownActsOnEveryGroup) {
    // A pull-down is turned on by clearing the pin's bit in register 0x2C plus the group: pin 20
    // is bit 4 of 0x2E, so 0xFF becomes 0xEF, and pin 38 is bit 6 of 0x30, so 0xFF becomes 0xBF.
    sim_->SetRegister(0x172C04, 0xFFFFFFFF);  // groups 0 to 3
    sim_->SetRegister(0x173001, 0xFF);
    ZORVA_GPIO_Set_Pulldown(static_cast<std::uint32_t>(Pin(20)), static_cast<std::uint32_t>(Pin(38) >> 32));
    EXPECT_EQ(sim_->Register(0x172E01), 0xEFu);  // group 2: pin 20 on
    EXPECT_EQ(sim_->Register(0x173001), 0xBFu);  // group 4: pin 38 on
    // Group 1 had no pin in either mask and keeps all its bits.
    EXPECT_EQ(sim_->Register(0x172D01), 0xFFu);
}

TEST_F(ChipGpio, ClockSwitchPins) {
    // Pins 31 and 32 are made outputs, starting high and low.
    ADG794_IO_Init();
    EXPECT_TRUE(sim_->ChipPinIsOutput(31));
    EXPECT_TRUE(sim_->ChipPinIsOutput(32));
    EXPECT_TRUE(sim_->ChipPinLevel(31));
    EXPECT_FALSE(sim_->ChipPinLevel(32));
    // Genlock drives both pins low; the internal clock restores 31 high and 32 low.
    ADG794_Select_Genlock_POCLK();
    EXPECT_FALSE(sim_->ChipPinLevel(31));
    EXPECT_FALSE(sim_->ChipPinLevel(32));
    ADG794_Select_Internal_POCLK();
    EXPECT_TRUE(sim_->ChipPinLevel(31));
    EXPECT_FALSE(sim_->ChipPinLevel(32));
}

// ---------------------------------------------------------------- processor GPIO

using ProcessorGpio = SimulatedBoardTest;

TEST_F(ProcessorGpio, WriteSendsOptionThenLevelThroughTheModule) {
    // A write sends two eight-byte records: request 0xB0 with the pin in byte 0 and option values
    // 1 and 1 in bytes 2 and 4, as ZORX_CPU_GPIO_Option(pin, 1, 1) would, then 0xB2 with the level
    // in byte 3.
    EXPECT_EQ(ZORX_CPU_GPIO_Write(47, 1), 1);
    const auto& log = sim_->GpioLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].request, 0xB0u);
    EXPECT_EQ(log[0].record, (std::array<std::uint8_t, 8>{47, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(log[1].request, 0xB2u);
    EXPECT_EQ(log[1].record, (std::array<std::uint8_t, 8>{47, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(sim_->CpuPinLevel(47), 1);

    EXPECT_EQ(ZORX_CPU_GPIO_Option(44, 2, 3), 1);
    EXPECT_EQ(log.back().record, (std::array<std::uint8_t, 8>{44, 0, 2, 0, 3, 0, 0, 0}));

    sim_->SetCpuPinInput(45, 1);
    // Reads use request 0xB1 and return the simulated pin's level.
    EXPECT_EQ(ZORX_CPU_GPIO_Read(45), 1);
    EXPECT_EQ(log.back().request, 0xB1u);
}

TEST_F(ProcessorGpio, FailedRequestClosesTheModuleNode) {
    // The second request on the GPIO node, the level of the first write, fails.
    sim_->FailRequest(board::kGpioNode, 2);
    EXPECT_EQ(ZORX_CPU_GPIO_Write(43, 1), 0);
    EXPECT_LT(GPIO_fd, 0);
    EXPECT_EQ(ZORX_CPU_GPIO_Write(43, 1), 0);
    EXPECT_EQ(ZORX_CPU_GPIO_Read(43), 0);
    // Only the option request got through; the pin's level was never set, which the board reports
    // as -1.
    EXPECT_EQ(sim_->GpioLog().size(), 1u);
    EXPECT_EQ(sim_->CpuPinLevel(43), -1);
    EXPECT_GE(ZORx_fd, 0);  // the chip node is another node
}

TEST_F(ProcessorGpio, InitReportsWhetherTheNodeOpened) {
    ZORxioctl_Reset();
    sim_->FailOpen(board::kGpioNode);
    // Init returns 0 when the node cannot open and later writes answer 0; once the failure is
    // cleared Init opens it and returns 1.
    EXPECT_EQ(ZORX_CPU_GPIO_Init(), 0);
    EXPECT_EQ(ZORX_CPU_GPIO_Write(47, 1), 0);
    sim_->FailOpen(board::kGpioNode, false);
    EXPECT_EQ(ZORX_CPU_GPIO_Init(), 1);
}

class ScriptPlayer : public SimulatedBoardTest {
protected:
    ScriptPlayer() : SimulatedBoardTest(Options()) {}
    static board::SimulatedBoard::Options Options() {
        board::SimulatedBoard::Options options;
        // Each test process gets its own board root in the temp directory, with the Scrptab
        // directory the script files are written to.
        options.root = (std::filesystem::temp_directory_path() / ("zorva-script-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(options.root + "/Scrptab");
        return options;
    }
    void TearDown() override {
        SimulatedBoardTest::TearDown();
        // The directory is removed after the base TearDown has closed the nodes.
        std::filesystem::remove_all(sim_->Root());
    }

    void WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(sim_->Root() + "/Scrptab/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // An index whose entry `index` points at `length` bytes at `offset`.
    void WriteIndex(int index, std::uint32_t offset, std::uint32_t length, int mark) {
        // Entries before index stay zero; each entry is eight bytes: a three-byte little-endian
        // offset, the mark byte, then a four-byte little-endian length.
        std::vector<std::uint8_t> entries(8 * (index + 1), 0);
        std::uint8_t* e = &entries[8 * index];
        e[0] = offset & 0xFF;
        e[1] = (offset >> 8) & 0xFF;
        e[2] = (offset >> 16) & 0xFF;
        e[3] = static_cast<std::uint8_t>(mark);
        for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        WriteFile("idx.bin", entries);
    }

    // Register writes (bank selects left out) as bank << 8 | register, value.
    std::vector<std::array<std::uint32_t, 2>> Writes() const {
        std::vector<std::array<std::uint32_t, 2>> writes;
        for (const auto& w : sim_->ChipWrites()) {
            // Bank and register are packed so an expected write reads as 0x0710 for register 0x10
            // of bank 7.
            if (!w.IsBankSelect()) writes.push_back({std::uint32_t{w.bank} << 8 | w.reg, w.value});
        }
        return writes;
    }
};

TEST_F(ScriptPlayer, PlaysGroupsWithReadModifyWriteAndWaitsAndKeepsTheBankCacheRight) {
    // Three bytes of another script come first.
    const std::vector<std::uint8_t> data = {
        0xAA, 0xBB, 0xCC,
        0x07, 3, 0x10, 0x11, 0xE3, 250, 0x12, 0x13,                   // bank 7: two writes, 250 us
        0x0B, 5, 0xF0, 2, 0x20, 0x01, 0x21, 0x02, 0xE7, 2, 0x22, 0x04,  // bank 0x0B: two ORs, 2 s, a write
    };
    WriteFile("data.bin", data);
    // Entry 2, marked 2, starts at offset 3 to skip the other script's bytes and runs to the end
    // of the file.
    WriteIndex(2, 3, static_cast<std::uint32_t>(data.size() - 3), 2);
    // Preset values show the OR items: 0x80 | 0x01 = 0x81 and 0x40 | 0x02 = 0x42, while the plain
    // write replaces 0x80 with 0x04.
    sim_->SetRegister(0x0B2001, 0x80);
    sim_->SetRegister(0x0B2101, 0x40);
    sim_->SetRegister(0x0B2201, 0x80);
    write_ZORV(0x050101, 1, 0);  // bank 5 cached
    sim_->ClearLogs();

    const int openNodes = sim_->OpenNodeCount();
    const std::uint64_t start = clock_.NowUs();
    ASSERT_EQ(ZORx_VIOC_UserScript_set(2, "data.bin", "idx.bin"), 1);
    // The waits add up on the virtual clock: 250 us plus 2 s gives 2,000,250 us.
    EXPECT_EQ(clock_.NowUs() - start, 2'000'250u);
    using W = std::array<std::uint32_t, 2>;
    EXPECT_EQ(Writes(), (std::vector<W>{{0x0710, 0x11}, {0x0712, 0x13}, {0x0B20, 0x81}, {0x0B21, 0x42},
                                        {0x0B22, 0x04}}));
    EXPECT_EQ(sim_->OpenNodeCount(), openNodes);  // its own descriptor closed again
    // The bank cache still says bank 5, and the chip agrees.
    write_ZORV(0x050101, 9, 0);
    EXPECT_EQ(sim_->Register(0x050101), 9u);
}

TEST_F(ScriptPlayer, RefusesAMissingFileAWrongEntryAndAScriptBeyondItsFile) {
    const std::vector<std::uint8_t> data = {0x07, 2, 0x10, 0x11, 0x12, 0x13};
    WriteFile("data.bin", data);
    // The six-byte script is one group, bank 7 with count 2 and two register pairs, so a length of
    // 5 stops inside it and 7 runs past the file; index 3 has no entry in a two-entry index, and
    // mark 2 does not match index 1.
    const struct {
        const char* name;
        int index, mark;
        std::uint32_t length;
        const char* dataFile;
        int result;
    } cases[] = {
        {"whole script", 1, 1, 6, "data.bin", 1},
        {"no data file", 1, 1, 6, "none.bin", 0},
        {"entry marked for another index", 1, 2, 6, "data.bin", 0},
        {"length beyond the file", 1, 1, 7, "data.bin", 0},
        {"ends inside a group", 1, 1, 5, "data.bin", 0},
        {"no such entry", 3, 3, 6, "data.bin", 0},
    };
    for (const auto& c : cases) {
        WriteIndex(1, 0, c.length, c.mark);
        EXPECT_EQ(ZORx_VIOC_UserScript_set(c.index, c.dataFile, "idx.bin"), c.result) << c.name;
    }
    // A missing index file is refused too.
    EXPECT_EQ(ZORx_VIOC_UserScript_set(1, "data.bin", "none.bin"), 0);
    sim_->FailOpen(board::kChipNode);
    WriteIndex(1, 0, 6, 1);
    // The player needs the chip node: when it cannot open, the call returns 0.
    EXPECT_EQ(ZORx_VIOC_UserScript_set(1, "data.bin", "idx.bin"), 0);
}

}  // namespace

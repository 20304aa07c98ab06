#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/board/LinuxBoard.h"
#include "platform/board/SimulatedBoard.h"

namespace {

namespace fs = std::filesystem;
using board::SimulatedBoard;

// The process id in the name keeps parallel test processes from sharing a root. The destructor
// removes the whole tree, including files the board created.
class TempRoot {
public:
    TempRoot() : path_(fs::path(testing::TempDir()) / ("board-" + std::to_string(::getpid()))) {
        fs::create_directories(path_ / "home");
    }
    ~TempRoot() { fs::remove_all(path_); }
    std::string str() const { return path_.string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

SimulatedBoard::Options Rooted(const std::string& root) {
    SimulatedBoard::Options options;
    options.root = root;
    return options;
}

// A path that climbs above the root through "..", even after first going down into home, maps to
// an empty string, and so does an empty path. "./" is kept as written rather than being
// normalised.
TEST(SimulatedBoardFiles, ProgramPathsLieUnderTheRoot) {
    SimulatedBoard sim(Rooted("/srv/zorva/"));
    struct Case {
        const char* path;
        const char* real;
    };
    const Case cases[] = {
        {"/home/ZORV_LOGO.bmp", "/srv/zorva/home/ZORV_LOGO.bmp"},
        {"TELVARO_SigModeTBL.csv", "/srv/zorva/TELVARO_SigModeTBL.csv"},
        {"./ZORX_GPIO_Driver.ko", "/srv/zorva/./ZORX_GPIO_Driver.ko"},
        {"../etc/passwd", ""},
        {"/home/../../etc/passwd", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sim.MapPath(c.path), c.real) << c.path;
}

// With the variable unset, the root falls back to the working directory. Unsetting it at the end
// also keeps later tests from inheriting this root.
TEST(SimulatedBoardFiles, RootComesFromTheEnvironmentByDefault) {
    ::setenv("ZORVA_ROOT", "/tmp/zorva-root", 1);
    EXPECT_EQ(SimulatedBoard().Root(), "/tmp/zorva-root");
    ::unsetenv("ZORVA_ROOT");
    EXPECT_EQ(SimulatedBoard().Root(), ".");
}

TEST(SimulatedBoardFiles, CommandsAreRecordedAndOnlyFileOperationsTakeEffect) {
    TempRoot root;
    std::ofstream(root.path() / "ZORVA_1") << "new";
    std::ofstream(root.path() / "ZORVA") << "old";
    std::ofstream(root.path() / "home" / "ZORV_LOGO.bmp") << "logo";
    SimulatedBoard sim(Rooted(root.str()));

    struct Case {
        const char* line;
        int status;
    };
    // mknod, chmod and insmod report success but do nothing. rm of a missing file, rm outside the
    // root and mv with one operand give 1. An unknown command gives 127.
    const Case cases[] = {
        {"mknod /home/ZORX_GPIO_Driver c 219 0", 0},
        {"chmod 777 ZORX_GPIO_Driver.ko", 0},
        {"insmod ./ZORX_GPIO_Driver.ko", 0},
        {"rm ZORVA", 0},
        {"mv ZORVA_1 ZORVA", 0},
        {"rm /home/ZORV_LOGO.bmp", 0},
        {"rm netrun_1.sh", 1},
        {"rm ../outside", 1},
        {"mv ZORVA", 1},
        {"reboot", 127},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        EXPECT_EQ(sim.RunCommand(c.line), c.status) << c.line;
        lines.push_back(c.line);
    }
    // Every line is recorded in order, including the ones that failed.
    EXPECT_EQ(sim.Commands(), lines);
    EXPECT_FALSE(fs::exists(root.path() / "home" / "ZORX_GPIO_Driver"));
    EXPECT_FALSE(fs::exists(root.path() / "ZORVA_1"));
    EXPECT_FALSE(fs::exists(root.path() / "home" / "ZORV_LOGO.bmp"));
    // ZORVA holds "new" because "rm ZORVA" ran before "mv ZORVA_1 ZORVA".
    std::ifstream in(root.path() / "ZORVA");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
}

TEST(SimulatedBoardDevices, UnknownOrFailingNodesDoNotOpen) {
    SimulatedBoard sim;
    EXPECT_EQ(sim.OpenNode("/dev/mem"), -1);
    sim.FailOpen(board::I2cNode(0));
    EXPECT_EQ(sim.OpenNode("/dev/i2c-0"), -1);
    EXPECT_GE(sim.OpenNode("/dev/i2c-1"), 0);
    // Only the node that opened counts: /dev/mem is unknown, and the failed open of /dev/i2c-0 is
    // not counted.
    EXPECT_EQ(sim.OpenNodeCount(), 1);
}

TEST(SimulatedBoardDevices, I2cRegisterReadAndWrite) {
    SimulatedBoard sim;
    sim.AddI2cDevice(1, 0x90);
    sim.SetI2cRegister(1, 0x90, 0x10, 0x5A);

    // A register read: the index as a write message, then a read message.
    const int fd = sim.OpenNode(board::I2cNode(1));
    // The same one-byte buffer first carries the register index 0x10 out and then receives the
    // value 0x5A.
    std::uint8_t buffer[1] = {0x10};
    ASSERT_TRUE(sim.I2cTransfer(fd, 0x90, false, buffer, 1));
    ASSERT_TRUE(sim.I2cTransfer(fd, 0x90, true, buffer, 1));
    sim.CloseNode(fd);
    EXPECT_EQ(buffer[0], 0x5A);
    ASSERT_EQ(sim.I2cLog().size(), 2u);
    EXPECT_EQ(sim.I2cLog()[0].node, "/dev/i2c-1");
    EXPECT_EQ(sim.I2cLog()[0].data, std::vector<std::uint8_t>{0x10});
    EXPECT_TRUE(sim.I2cLog()[1].read);

    // A write to a device that is not there fails; a failed read is zeroed.
    const int bus0 = sim.OpenNode(board::I2cNode(0));
    std::uint8_t write[2] = {0x04, 0x31};
    // A write fails until the device exists. Once it does, the first byte is taken as the register
    // index and the rest as data, so register 0x04 becomes 0x31.
    EXPECT_FALSE(sim.I2cTransfer(bus0, 0xA6, false, write, 2));
    sim.AddI2cDevice(0, 0xA6);
    EXPECT_TRUE(sim.I2cTransfer(bus0, 0xA6, false, write, 2));
    EXPECT_EQ(sim.I2cRegister(0, 0xA6, 0x04), 0x31);
    std::uint8_t read[2] = {7, 7};
    // A read from an absent address fails and zeroes the whole buffer, so stale bytes (7, 7) never
    // look like data.
    EXPECT_FALSE(sim.I2cTransfer(bus0, 0x98, true, read, 2));
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], 0);
    sim.CloseNode(bus0);
    EXPECT_EQ(sim.OpenNodeCount(), 0);
}

TEST(SimulatedBoardChip, ScriptedSelfClearingAndWriteOneToClearRegisters) {
    SimulatedBoard sim;
    const int fd = sim.OpenNode(board::kChipNode);
    // The value is packed little-endian and only `width` bytes are transferred. The read lambda
    // puts the bytes back together the same way.
    auto write = [&](std::uint8_t reg, std::uint8_t width, std::uint32_t value) {
        std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                 std::uint8_t(value >> 24)};
        return sim.ChipRequest(fd, board::kChipRegisterRequest, reg, bytes, width, true);
    };
    auto read = [&](std::uint8_t reg, std::uint8_t width) {
        std::uint8_t bytes[4] = {};
        sim.ChipRequest(fd, board::kChipRegisterRequest, reg, bytes, width, false);
        return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
               std::uint32_t{bytes[3]} << 24;
    };

    write(0, 1, 0x12);  // bank select
    // The keys line up as bank, register and width in one number: 0x126201 is bank 0x12, register
    // 0x62, width 1. Bit 0x20 survives two reads and is gone on the third, so 0xA1 & ~0x20 gives
    // 0x81.
    sim.SetSelfClearing(0x126201, 0x20, 2);
    write(0x62, 1, 0xA1);
    EXPECT_EQ(read(0x62, 1), 0xA1u);
    EXPECT_EQ(read(0x62, 1), 0xA1u);
    EXPECT_EQ(read(0x62, 1), 0x81u);

    // Scripted values are returned once each, in order. When they run out, the register file's
    // value (never written, so 0) comes back.
    sim.ScriptReads(0x122101, {0, 1, 2});
    EXPECT_EQ(read(0x21, 1), 0u);
    EXPECT_EQ(read(0x21, 1), 1u);
    EXPECT_EQ(read(0x21, 1), 2u);
    EXPECT_EQ(read(0x21, 1), 0u);  // the register file again

    // The hook answers only the one register. Returning nullopt falls through to the register
    // file, so register 0x0A still reads 0.
    sim.SetReadHook([](std::uint8_t bank, std::uint8_t reg, std::uint8_t) -> std::optional<std::uint32_t> {
        if (bank == 0x12 && reg == 0x08) return 2843;
        return std::nullopt;
    });
    EXPECT_EQ(read(0x08, 2), 2843u);
    EXPECT_EQ(read(0x0A, 2), 0u);

    write(0, 1, 0x17);
    sim.SetRegister(0x177C04, 0xF7);
    // Writing 0x50 to 0x78 clears those bits in 0x7C: 0xF7 & ~0x50 = 0xA7.
    write(0x78, 4, 0x50);  // input-change flags
    EXPECT_EQ(sim.Register(0x177C04), 0xA7u);
    // Of the value 0xF4 written to 0x74, only bit 0x04 clears a bit in 0x7C (0xA7 to 0xA3).
    // Register 0x74 itself keeps 0xF4.
    write(0x74, 4, 0xF4);  // frame-sync flags only
    EXPECT_EQ(sim.Register(0x177C04), 0xA3u);
    EXPECT_EQ(sim.Register(0x177404), 0xF4u);
}

TEST(SimulatedBoardChip, BusyBitsThatThePartsPollClearByThemselves) {
    SimulatedBoard sim;
    const int fd = sim.OpenNode(board::kChipNode);
    struct Case {
        std::uint8_t bank, reg, value, cleared;
    };
    // These busy bits clear with no setup: the first read returns the written value and the second
    // the cleared one. Bank 0's bit 0x01 at 0x2C is cleared the same way as bit 0x20 at 0x62.
    const Case cases[] = {{0x08, 0x62, 0xA1, 0x81}, {0x13, 0x62, 0xA1, 0x81}, {0x00, 0x2C, 0x01, 0x00}};
    for (const auto& c : cases) {
        std::uint8_t byte = c.bank;
        // Register 0 is written first each time to select the case's bank, so the same register
        // number reaches a different bank per case.
        sim.ChipRequest(fd, board::kChipRegisterRequest, 0, &byte, 1, true);
        byte = c.value;
        sim.ChipRequest(fd, board::kChipRegisterRequest, c.reg, &byte, 1, true);
        sim.ChipRequest(fd, board::kChipRegisterRequest, c.reg, &byte, 1, false);
        EXPECT_EQ(byte, c.value);
        sim.ChipRequest(fd, board::kChipRegisterRequest, c.reg, &byte, 1, false);
        EXPECT_EQ(byte, c.cleared) << int{c.bank};
    }
}

TEST(SimulatedBoardChip, FailureInjectionCountsRequestsFromNow) {
    SimulatedBoard sim;
    const int fd = sim.OpenNode(board::kChipNode);
    std::uint8_t byte = 1;
    // Only the third request from now fails, and the fourth succeeds again. The log keeps only the
    // three register requests that succeeded, leaving out the injected failure and the unknown
    // request code 0x103.
    sim.FailRequest(board::kChipNode, 3);
    EXPECT_TRUE(sim.ChipRequest(fd, board::kChipRegisterRequest, 1, &byte, 1, true));
    EXPECT_TRUE(sim.ChipRequest(fd, board::kChipRegisterRequest, 1, &byte, 1, true));
    EXPECT_FALSE(sim.ChipRequest(fd, board::kChipRegisterRequest, 1, &byte, 1, true));
    EXPECT_TRUE(sim.ChipRequest(fd, board::kChipRegisterRequest, 1, &byte, 1, true));
    EXPECT_FALSE(sim.ChipRequest(fd, 0x103, 1, &byte, 1, true));
    EXPECT_EQ(sim.ChipLog().size(), 3u);
}

// The handler is a plain function taking the signal number, so the count has to live in a global.
// It is reset before each use.
int timerFired = 0;
void CountTimer(int signal) {
    if (signal == SIGALRM) ++timerFired;
}

TEST(SimulatedBoardTimer, IntervalTimerFollowsTheVirtualClock) {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    SimulatedBoard sim;
    // AdvanceTimer runs on every clock advance, so the timer fires as virtual time crosses each
    // due point. With a 2000 ms start and a 2000 ms interval it fires at 2000, 4000 and 6000 ms.
    clock.SetOnAdvance([&](std::uint64_t) { sim.AdvanceTimer(); });
    timerFired = 0;

    ASSERT_TRUE(sim.StartIntervalTimer(CountTimer, 2000, 2000));
    clock.AdvanceMs(1999);
    EXPECT_EQ(timerFired, 0);
    clock.AdvanceMs(1);
    EXPECT_EQ(timerFired, 1);
    clock.AdvanceMs(4000);
    EXPECT_EQ(timerFired, 3);
    sim.FireTimer();
    EXPECT_EQ(timerFired, 4);
    sim.StopIntervalTimer();
    clock.AdvanceMs(10000);
    EXPECT_EQ(timerFired, 4);
    EXPECT_FALSE(sim.TimerRunning());
    // The hook captures sim, which is destroyed before clock. Clearing it keeps the clock from
    // calling into a dead board.
    clock.SetOnAdvance(nullptr);
}

TEST(BoardInstall, DefaultBoardHasNoDevicesAndInstallHandsBackThePrevious) {
    // Install returns the board it replaces. Installing nullptr leaves a default board that has no
    // device nodes, maps paths unchanged and cannot start a timer.
    auto previous = board::Install(nullptr);
    EXPECT_EQ(board::Current().OpenNode(board::kChipNode), -1);
    EXPECT_EQ(board::MapPath("/home/x"), "/home/x");
    EXPECT_FALSE(board::Current().StartIntervalTimer(CountTimer, 1, 1));

    auto* sim = new SimulatedBoard(Rooted("/r"));
    {
        // ScopedBoard takes ownership of sim through the unique_ptr and puts the previous board
        // back when it leaves scope, as the check after the block shows.
        board::ScopedBoard scoped{std::unique_ptr<board::Board>(sim)};
        EXPECT_EQ(&board::Current(), sim);
        EXPECT_EQ(board::MapPath("/home/x"), "/r/home/x");
    }
    EXPECT_EQ(board::MapPath("/home/x"), "/home/x");
    // Reinstalling the saved board leaves later tests with the board they had before.
    board::Install(std::move(previous));
}

TEST(LinuxBoard, UsesThePathsAndShellAsGiven) {
    auto real = board::MakeLinuxBoard();
    EXPECT_EQ(real->MapPath("TELVARO_SigModeTBL.csv"), "TELVARO_SigModeTBL.csv");
    EXPECT_EQ(real->OpenNode("/nonexistent/ZORVVOD"), -1);
    std::uint8_t data[2] = {9, 9};
    // Like the simulated board, a failed transfer zeroes the buffer.
    EXPECT_FALSE(real->I2cTransfer(-1, 0x90, true, data, 2));
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 0);
    EXPECT_FALSE(real->ChipRequest(-1, board::kChipRegisterRequest, 0, data, 1, true));
    // RunCommand returns the raw wait status of the shell, so the exit code has to be unpacked
    // with WIFEXITED and WEXITSTATUS.
    const int status = real->RunCommand("exit 3");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace

// One pass of the poll loop at a time: timer ticks and input-change locks,
// the input-change flags with their re-test, and what a handled change
// rebuilds. The input detection and picture build are the stand-ins, which
// report the calls they see.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>

#include "device/control/MAIN.h"
#include "device/control/Pending_Video.h"
#include "device/control/Timer.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "tests/device/control/ControlFixture.h"

namespace {

using Calls = std::vector<std::string>;

constexpr std::uint32_t kFlags = 0x177C04;
constexpr std::uint32_t kSyncControlCh0 = 0x070901;
constexpr std::uint32_t kSyncControlCh1 = 0x120901;  // bank 0x07 + 11

class MainLoopTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        ZORx_VIOC_Init();
        sim->ClearLogs();
        // A quiet start: no tick pending, no change pending.
        Time_Up = 0;
    }

    // Values written to the interrupt clear register, in order.
    std::vector<std::uint32_t> FlagClears() const {
        std::vector<std::uint32_t> values;
        for (const auto& w : sim->ChipWrites()) {
            if (w.bank == 0x17 && w.reg == 0x78) values.push_back(w.value);
        }
        return values;
    }

    int FlagReads() const {
        return static_cast<int>(std::count_if(sim->ChipLog().begin(), sim->ChipLog().end(), [](const auto& a) {
            return !a.write && a.bank == 0x17 && a.reg == 0x7C;
        }));
    }

    // Calls from the stand-ins since the last call of this function.
    Calls TakeCalls() {
        Calls calls = Pending_Video.calls;
        Pending_Video.calls.clear();
        return calls;
    }

    void RaiseFlags(std::uint32_t bits) { sim->SetRegister(kFlags, sim->Register(kFlags) | bits); }
};

TEST_F(MainLoopTest, TickClearsTheFlagsOfLockedChannelsReleasesTheLocksAndReTestsBothInputs) {
    Time_Up = 1;
    Lock_Check_Input_1 = 1;
    Lock_Check_Input_2 = 1;
    RaiseFlags(0xF0);
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_EQ(Time_Up, 0);
    EXPECT_EQ(Lock_Check_Input_1, 0);
    EXPECT_EQ(Lock_Check_Input_2, 0);
    EXPECT_EQ(FlagClears(), (std::vector<std::uint32_t>{0x40, 0x10, 0x20, 0x80}));
    EXPECT_EQ(TakeCalls(), (Calls{"check_input(0)", "check_input(1)"}));
    EXPECT_EQ(sim->Register(kFlags) & 0xF0, 0u);
}

TEST_F(MainLoopTest, TickWithoutLocksOnlyReTestsTheInputs) {
    Time_Up = 1;
    Pending_Video.checkInputResult[1] = 1;
    Pending_Video.getInputRow[1] = 7;
    PM_DISPLAY_MODE = 1;
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_TRUE(FlagClears().empty());
    EXPECT_EQ(TakeCalls(), (Calls{"check_input(0)", "check_input(1)", "get_input(1)", "calc_input_window_init(1)",
                                  "build_picture(1)"}));
    EXPECT_EQ(PM_SIGMODE[1], 7);
}

TEST_F(MainLoopTest, RaisedFlagIsReTestedAfter200MsAndAFalseAlarmResetsTheSync) {
    const struct {
        const char* name;
        int channel;
        std::uint32_t flags;
        int recheck;
        std::vector<std::uint32_t> clears;
        std::uint64_t waitedMs;
        bool rebuilt;
    } cases[] = {
        {"ch0 first flag, no change", 0, 0x40, 0, {0x40, 0x40}, 300, false},
        {"ch0 second flag, no change", 0, 0x10, 0, {0x10, 0x10}, 300, false},
        {"ch0 both flags, change", 0, 0x50, 1, {0x40, 0x10}, 200, true},
        {"ch0 second flag, change", 0, 0x10, 1, {0x10}, 200, true},
        {"ch1 first flag, no change", 1, 0x80, 0, {0x80, 0x80}, 300, false},
        {"ch1 both flags, change", 1, 0xA0, 1, {0x80, 0x20}, 200, true},
        {"ch1 second flag, no change", 1, 0x20, 0, {0x20, 0x20}, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZORVA_Reset_All();
        ConnectConsole();
        ZORx_VIOC_Init();
        Time_Up = 0;
        PM_DISPLAY_MODE = 1;
        Pending_Video.checkInputResult[c.channel] = c.recheck;
        Pending_Video.getInputRow[c.channel] = 3;
        sim->ClearLogs();
        RaiseFlags(c.flags);
        const std::uint64_t before = platform::NowMs();

        EXPECT_EQ(Main_Loop_Pass(), 0);

        EXPECT_EQ(FlagClears(), c.clears);
        EXPECT_EQ(platform::NowMs() - before, c.waitedMs);
        // A false alarm and a handled change both count once.
        EXPECT_EQ(AnomalyDetection[c.channel], 1);
        EXPECT_EQ(AnomalyDetection[1 - c.channel], 0);
        const Calls calls = TakeCalls();
        const std::string ch = "(" + std::to_string(c.channel) + ")";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Reset_Input_Pol" + ch), c.rebuilt ? 0 : 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "build_picture" + ch), c.rebuilt ? 1 : 0);
        EXPECT_EQ(PM_SIGMODE[c.channel], c.rebuilt ? 3 : 0);
        EXPECT_EQ(sim->Register(kFlags) & 0xF0, 0u);
    }
}

TEST_F(MainLoopTest, NoFlagMeansNothingForTheChannel) {
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_TRUE(FlagClears().empty());
    EXPECT_TRUE(TakeCalls().empty());
    // Both channels read the flags twice (first flag, then second flag).
    EXPECT_EQ(FlagReads(), 4);
}

TEST_F(MainLoopTest, ChangedChannel1IsBuiltOnlyInMultiWindowModes) {
    const struct {
        int mode;
        Calls calls;
    } cases[] = {
        {0, {"get_input(1)"}},
        {1, {"get_input(1)", "calc_input_window_init(1)", "build_picture(1)"}},
        {4, {"get_input(1)", "calc_input_window_init(1)", "build_picture(1)"}},
        {5, {"get_input(1)", "calc_input_window_init(1)", "calc_display_window_p2(0)", "build_picture(1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Loop_Last_Built_Row[1] = -1;
        Lock_Check_Input_1 = Lock_Check_Input_2 = 1;  // no flag polling here
        PM_DISPLAY_MODE = c.mode;
        Pending_Video.getInputRow[1] = 9;
        input_CH2_Status = 1;
        TakeCalls();
        EXPECT_EQ(Main_Loop_Pass(), 0);
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_EQ(PM_SIGMODE[1], 9);
        // The row is remembered even when nothing was built.
        EXPECT_EQ(Loop_Last_Built_Row[1], 9);
        EXPECT_EQ(input_CH2_Status, 0);
    }
}

TEST_F(MainLoopTest, SameRowIsNotRebuiltAndARowFoundInSingleWindowModeStaysRemembered) {
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    Pending_Video.getInputRow[0] = 2;
    Pending_Video.getInputRow[1] = 4;
    PM_DISPLAY_MODE = 0;
    input_CH1_Status = input_CH2_Status = 1;
    Main_Loop_Pass();
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(0)", "calc_input_window_init(0)", "build_picture(0)", "get_input(1)"}));

    PM_DISPLAY_MODE = 1;
    input_CH1_Status = input_CH2_Status = 1;
    Main_Loop_Pass();
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(0)", "get_input(1)"}));
    EXPECT_EQ(AnomalyDetection[0], 2);
    EXPECT_EQ(AnomalyDetection[1], 2);
}

TEST_F(MainLoopTest, LogoChannelStaysOnTheLogoRowAndIsNeverRebuilt) {
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    PM_DIS_LOGO[0] = 1;
    PM_SIGMODE[0] = 4;
    Main_Loop_Pass();
    EXPECT_EQ(PM_SIGMODE[0], 11);

    Pending_Video.getInputRow[0] = 6;
    input_CH1_Status = 1;
    TakeCalls();
    Main_Loop_Pass();
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(0)"}));
    EXPECT_EQ(PM_SIGMODE[0], 11);
    EXPECT_EQ(Loop_Last_Built_Row[0], 11);
}

TEST_F(MainLoopTest, LockedChannelsFlagsWaitForTheTimerTick) {
    System_Init_Timer();
    Set_Check_Input_Source(1);  // PM_CHANNEL 0: builds channel 0 and locks it
    EXPECT_EQ(Lock_Check_Input_1, 1);
    Lock_Check_Input_2 = 1;
    RaiseFlags(0x40);
    sim->ClearLogs();
    TakeCalls();

    clock.AdvanceMs(1999);
    EXPECT_EQ(sim->AdvanceTimer(), 0);
    Main_Loop_Pass();
    EXPECT_EQ(FlagReads(), 0);
    EXPECT_TRUE(FlagClears().empty());
    EXPECT_EQ(Lock_Check_Input_1, 1);

    clock.AdvanceMs(1);
    EXPECT_EQ(sim->AdvanceTimer(), 1);
    EXPECT_EQ(Time_Up, 1);
    Main_Loop_Pass();
    EXPECT_EQ(Lock_Check_Input_1, 0);
    EXPECT_EQ(Lock_Check_Input_2, 0);
    // The flag raised meanwhile is cleared without being looked at.
    EXPECT_EQ(FlagClears(), (std::vector<std::uint32_t>{0x40, 0x10, 0x20, 0x80}));
    EXPECT_EQ(TakeCalls(), (Calls{"check_input(0)", "check_input(1)"}));
    EXPECT_EQ(AnomalyDetection[0], 0);
}

TEST_F(MainLoopTest, RestartingTheTimerPeriodDelaysTheNextTick) {
    System_Init_Timer();
    EXPECT_TRUE(sim->TimerRunning());
    EXPECT_EQ(sim->TimerPeriodUs(), 2000000u);
    clock.AdvanceMs(1500);
    EXPECT_EQ(sim->AdvanceTimer(), 0);
    Time_Up = 1;
    Reset_Timer_Sign();
    EXPECT_EQ(Time_Up, 0);
    clock.AdvanceMs(1000);
    EXPECT_EQ(sim->AdvanceTimer(), 0);
    clock.AdvanceMs(1000);
    EXPECT_EQ(sim->AdvanceTimer(), 1);
    EXPECT_EQ(Time_Up, 1);
}

TEST_F(MainLoopTest, ReTestSourceRebuildsTheCurrentChannelAndLocksIt) {
    const struct {
        int channel;
        int source;
        Calls calls;
        int lock1;
        int lock2;
    } cases[] = {
        {0, 1, {"check_input(0)", "check_input(1)", "get_input(0)", "calc_input_window_init(0)", "build_picture(0)"}, 1, 0},
        {1, 1, {"check_input(0)", "check_input(1)", "get_input(1)", "calc_input_window_init(1)", "build_picture(1)"}, 0, 1},
        {0, 0, {"check_input(0)", "check_input(1)"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel * 10 + c.source);
        Lock_Check_Input_1 = Lock_Check_Input_2 = 0;
        PM_DISPLAY_MODE = 1;
        PM_CHANNEL = c.channel;
        Pending_Video.checkInputResult[0] = Pending_Video.checkInputResult[1] = 1;
        TakeCalls();
        Set_Check_Input_Source(c.source);
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_EQ(Lock_Check_Input_1, c.lock1);
        EXPECT_EQ(Lock_Check_Input_2, c.lock2);
        // The rebuilt channel's change is taken; the other stays pending.
        EXPECT_EQ(input_CH1_Status, c.source == 1 && c.channel == 0 ? 0 : 1);
        EXPECT_EQ(input_CH2_Status, c.source == 1 && c.channel == 1 ? 0 : 1);
    }
}

TEST_F(MainLoopTest, ColourRegionStepRunsForTheCurrentChannelWhileAChangeIsUnderWay) {
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    Main_Loop_Pass();
    EXPECT_TRUE(TakeCalls().empty());
    PM_CNT_CLRM[1] = 5;
    PM_CHANNEL = 0;
    Main_Loop_Pass();
    EXPECT_EQ(TakeCalls(), (Calls{"set_clrm(0)"}));
}

TEST_F(MainLoopTest, SyncResetSetsModeAndPolarityAndFollowsGenlockOnChannel1) {
    const struct {
        const char* name;
        int channel;
        int scanMode;
        int syncPol;
        int genlockOn;
        unsigned char genlockType;
        std::uint32_t before0, before1;
        std::uint32_t after0, after1;
    } cases[] = {
        {"ch0 progressive", 0, 0, 0, 0, 0, 0xE7, 0x00, 0xE5, 0x00},
        {"ch0 interlaced, inverted sync", 0, 1, 1, 0, 0, 0x00, 0x00, 0x1A, 0x00},
        {"ch1 progressive", 1, 0, 1, 0, 0, 0x00, 0x42, 0x00, 0x59},
        {"genlock type 1, interlaced ch0", 0, 1, 0, 1, 1, 0x00, 0x03, 0x02, 0x02},
        {"genlock type 1, progressive ch0", 0, 0, 0, 1, 1, 0x00, 0x00, 0x01, 0x03},
        {"genlock type 0 leaves ch1", 0, 0, 0, 1, 0, 0x00, 0x00, 0x01, 0x00},
        {"genlock off leaves ch1", 0, 0, 0, 0, 1, 0x00, 0x00, 0x01, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->SetRegister(kSyncControlCh0, c.before0);
        sim->SetRegister(kSyncControlCh1, c.before1);
        PI_SCAN_MODE[c.channel] = c.scanMode;
        PI_SYNC_POL[c.channel] = c.syncPol;
        PM_GENLOCK_ON_OFF = c.genlockOn;
        GENLOCK_Type = c.genlockType;
        TakeCalls();
        reset_ISYCT(c.channel);
        EXPECT_EQ(sim->Register(kSyncControlCh0), c.after0);
        EXPECT_EQ(sim->Register(kSyncControlCh1), c.after1);
        EXPECT_EQ(TakeCalls(), Calls{"Reset_Input_Pol(" + std::to_string(c.channel) + ")"});
    }
}

TEST_F(MainLoopTest, QuitEndsTheLoopWithEchoBackOn) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
    Console_In_Fd = slave;
    Console_Idle_Wait_Ms = 1000;  // the line is there; no test waits this long

    const std::string line = "QUIT\r";
    ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(Main_Loop_Pass(), 1);
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    Console_In_Fd = 0;
    close(slave);
    close(master);
}

TEST_F(MainLoopTest, QuitOnAConsoleWithoutTerminalSettingsStillEnds) {
    Type("quit\n");
    EXPECT_EQ(Main_Loop_Pass(), 1);
}

TEST_F(MainLoopTest, ResetAllReturnsTheControlStateToItsStart) {
    Time_Up = 0;
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    input_CH1_Status = 1;
    AnomalyDetection[1] = 4;
    Quit = 1;
    Loop_Last_Built_Row[0] = 3;
    PM_DISPLAY_MODE = 5;
    Pending_Video.calls.push_back("x");
    ZORVA_Reset_All();
    EXPECT_EQ(Time_Up, 1);
    EXPECT_EQ(Lock_Check_Input_1 + Lock_Check_Input_2 + input_CH1_Status + Quit, 0);
    EXPECT_EQ(AnomalyDetection[1], 0);
    EXPECT_EQ(Loop_Last_Built_Row[0], -1);
    EXPECT_EQ(PM_DISPLAY_MODE, 0);
    EXPECT_TRUE(Pending_Video.calls.empty());
    EXPECT_EQ(Console_In_Fd, 0);
    EXPECT_EQ(Console_Out, stdout);
    EXPECT_EQ(ZORx_fd, -1);
}

}  // namespace

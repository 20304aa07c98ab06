// One pass of the poll loop at a time on the simulated board: timer ticks
// and input-change locks, the input-change flags with their re-test, and
// what a handled change identifies and rebuilds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>

#include "device/control/MAIN.h"
#include "tests/device/StepRecord.h"
#include "device/control/Timer.h"
#include "device/control/ZORVA_Func.h"
#include "device/video/Check_input.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"
#include "tests/device/control/ControlFixture.h"
#include "tests/device/control/PseudoTerminal.h"

namespace {

using Calls = std::vector<std::string>;

// Packs bank 0x17 and register 0x7C, the register FlagReads counts reads of. Its bits 0xF0 are the
// four input-change flags: 0x40 and 0x10 are channel 0's first and second flag, and 0x80 and 0x20
// are channel 1's.
constexpr std::uint32_t kFlags = 0x177C04;
// Channel 0's sync control, bank 0x07 register 0x09. These are the writes that isSyncWrite and the
// last test count.
constexpr std::uint32_t kSyncControlCh0 = 0x070901;
// Same register 0x09 in bank 0x12, which the trace hook also maps to channel 1.
constexpr std::uint32_t kSyncControlCh1 = 0x120901;  // bank 0x07 + 11

// Helpers that put the poll loop's globals into a known state and read back the simulated board's
// access log, so each pass can be checked access by access.
class MainLoopTest : public ControlFixture {
protected:
    void SetUp() override {
        // The base set-up runs first because everything below uses sim.
        ControlFixture::SetUp();
        // Both inputs without signal: both channels start on no row.
        StartOnShippedTable();
        // Settling after the shipped table is loaded keeps the start-up accesses and steps out of
        // every test's logs.
        Settle();
    }

    // A quiet loop: no tick, lock, change or flag pending; logs empty.
    void Settle() {
        Time_Up = 0;
        // With both locks released, the next pass polls the flag register for both channels.
        Lock_Check_Input_1 = Lock_Check_Input_2 = 0;
        input_CH1_Status = input_CH2_Status = 0;
        // Clears only the four input-change bits and keeps the rest of the register as it is.
        sim->SetRegister(kFlags, sim->Register(kFlags) & ~0xF0u);
        // Empties the chip log so FlagClears, FlagReads and FirstAt see only what follows.
        sim->ClearLogs();
        TakeCalls();
        TakeOutput();
    }

    // Both inputs back to no signal, both channels on no row, nothing built.
    void NoInputs() {
        sim->SetInput(0, board::SimulatedBoard::InputSignal{});
        sim->SetInput(1, board::SimulatedBoard::InputSignal{});
        // -1 means no row, the same state SetUp leaves both channels in.
        PM_SIGMODE[0] = PM_SIGMODE[1] = -1;
        // With no row remembered, any row the next identification finds counts as new and can be
        // built.
        Loop_Last_Built_Row[0] = Loop_Last_Built_Row[1] = -1;
        // Zeroed because several cases check the exact count of handled events.
        AnomalyDetection[0] = AnomalyDetection[1] = 0;
        // Clears the identification module's own state too, so one case's input does not carry
        // into the next.
        Check_input_Reset();
        Settle();
    }

    // A new input that raises no input-change flag.
    void SetInputQuietly(int channel, const char* name) {
        // SetInput returns false for a name it does not know, and the name is printed. The ASSERT
        // leaves only this helper.
        ASSERT_TRUE(sim->SetInput(channel, name)) << name;
        // Clears both channels' flags, not only this channel's, so the change can then be found
        // only by a status flag or by a tick's re-test.
        sim->SetRegister(kFlags, sim->Register(kFlags) & ~0xF0u);
    }

    // Values written to the interrupt clear register, in order.
    std::vector<std::uint32_t> FlagClears() const {
        // Example: a tick with both channels locked yields {0x40, 0x10, 0x20, 0x80}.
        std::vector<std::uint32_t> values;
        for (const auto& w : sim->ChipWrites()) {
            if (w.bank == 0x17 && w.reg == 0x78) values.push_back(w.value);
        }
        return values;
    }

    // Counts reads of the flag register. Zero means a pass never polled for input changes.
    int FlagReads() const {
        return static_cast<int>(std::count_if(sim->ChipLog().begin(), sim->ChipLog().end(), [](const auto& a) {
            return !a.write && a.bank == 0x17 && a.reg == 0x7C;
        }));
    }

    // Time of the first access that matches, or 0.
    template <typename Match>
    std::uint64_t FirstAt(Match match) const {
        // The log is in time order, so the first match is also the earliest one.
        for (const auto& a : sim->ChipLog()) {
            if (match(a)) return a.timeUs;
        }
        return 0;
    }

    // Loop steps since the last call of this function.
    Calls TakeCalls() {
        // Copies the steps and then clears them, so the next call returns only steps recorded
        // after this one. Settle calls it only to throw the steps away.
        Calls calls = Loop_Steps.calls;
        Loop_Steps.calls.clear();
        return calls;
    }

    // ORs the bits in, so flags that are already raised stay raised.
    void RaiseFlags(std::uint32_t bits) { sim->SetRegister(kFlags, sim->Register(kFlags) | bits); }
};

TEST_F(MainLoopTest, TickClearsTheFlagsOfLockedChannelsReleasesTheLocksAndReTestsBothInputs) {
    Time_Up = 1;
    Lock_Check_Input_1 = 1;
    Lock_Check_Input_2 = 1;
    // Mode 1 is needed for channel 1 to be built. In mode 0 a changed channel 1 is identified but
    // not built.
    PM_DISPLAY_MODE = 1;
    ASSERT_TRUE(sim->SetInput(1, "720p50"));  // raises channel 1's flags
    // Raises channel 0's two flags, 0x40 | 0x10, on top of the flags that channel 1's new input
    // raised.
    RaiseFlags(0x50);
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_EQ(Time_Up, 0);
    EXPECT_EQ(Lock_Check_Input_1, 0);
    EXPECT_EQ(Lock_Check_Input_2, 0);
    // All four flags are cleared in this order while the locks are released, before any of them is
    // polled.
    EXPECT_EQ(FlagClears(), (std::vector<std::uint32_t>{0x40, 0x10, 0x20, 0x80}));
    // The flags were cleared unseen, but the tick's re-test found the change.
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(1)", "build_picture(1)"}));
    // Channel 0 still has no signal, so its re-test finds nothing and it keeps no row. 720p50 is
    // row 4.
    EXPECT_EQ(PM_SIGMODE[0], -1);
    EXPECT_EQ(PM_SIGMODE[1], 4);
    EXPECT_EQ(sim->Register(kFlags) & 0xF0, 0u);
}

TEST_F(MainLoopTest, TickWithoutLocksOnlyReTestsTheInputs) {
    Time_Up = 1;
    // No flag is left raised, so only the tick's re-test of both inputs can find this change.
    SetInputQuietly(1, "720p50");
    PM_DISPLAY_MODE = 1;
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_TRUE(FlagClears().empty());
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(1)", "build_picture(1)"}));
    EXPECT_EQ(PM_SIGMODE[1], 4);
}

TEST_F(MainLoopTest, RaisedFlagIsReTestedAfter200MsAndAFalseAlarmResetsTheSync) {
    const struct {
        const char* name;
        int channel;
        std::uint32_t flags;
        const char* input;  // nullptr: the input did not change
        // A false alarm clears the seen flag twice: once when it is seen and again after the sync
        // reset. A real change clears each raised flag once, and only one identification follows.
        std::vector<std::uint32_t> clears;
        // Expected row afterwards: -1 when nothing changed, 0 for 1080p60, 4 for 720p50.
        int row;
    } cases[] = {
        {"ch0 first flag, no change", 0, 0x40, nullptr, {0x40, 0x40}, -1},
        {"ch0 second flag, no change", 0, 0x10, nullptr, {0x10, 0x10}, -1},
        {"ch0 both flags, change", 0, 0x50, "1080p60", {0x40, 0x10}, 0},
        {"ch0 second flag, change", 0, 0x10, "1080p60", {0x10}, 0},
        {"ch1 first flag, no change", 1, 0x80, nullptr, {0x80, 0x80}, -1},
        {"ch1 both flags, change", 1, 0xA0, "720p50", {0x80, 0x20}, 4},
        {"ch1 second flag, no change", 1, 0x20, nullptr, {0x20, 0x20}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from no signal, no rows, zero counters and empty logs.
        NoInputs();
        PM_DISPLAY_MODE = 1;
        if (c.input != nullptr) SetInputQuietly(c.channel, c.input);
        RaiseFlags(c.flags);

        EXPECT_EQ(Main_Loop_Pass(), 0);

        EXPECT_EQ(FlagClears(), c.clears);
        // The re-test measures the input 200 ms after the flag was seen.
        const std::uint8_t hCount = c.channel == 0 ? 0x08 : 0x0E;
        // The first read of the flag register, which is when the flag was seen.
        const std::uint64_t seen = FirstAt([](const auto& a) { return !a.write && a.bank == 0x17 && a.reg == 0x7C; });
        const std::uint64_t measured =
            FirstAt([&](const auto& a) { return !a.write && a.bank == 0x1A && a.reg == hCount; });
        EXPECT_EQ(measured - seen, 200000u);
        // A false alarm and a handled change both count once.
        EXPECT_EQ(AnomalyDetection[c.channel], 1);
        // Handling one channel must leave the other channel's counter untouched.
        EXPECT_EQ(AnomalyDetection[1 - c.channel], 0);
        // The same sync control registers as kSyncControlCh0 and kSyncControlCh1.
        const std::uint8_t syncBank = c.channel == 0 ? 0x07 : 0x12;
        auto isSyncWrite = [&](const auto& a) { return a.write && a.bank == syncBank && a.reg == 0x09; };
        const Calls calls = TakeCalls();
        const std::string ch = "(" + std::to_string(c.channel) + ")";
        if (c.input == nullptr) {
            // The sync is reset, and 100 ms later the flag is cleared again.
            EXPECT_EQ(std::count_if(sim->ChipLog().begin(), sim->ChipLog().end(), isSyncWrite), 1);
            // Keeps the time of the last clear write, which in a false alarm is the second clear
            // of the pair.
            std::uint64_t lastClear = 0;
            for (const auto& a : sim->ChipLog()) {
                if (a.write && a.bank == 0x17 && a.reg == 0x78) lastClear = a.timeUs;
            }
            EXPECT_EQ(lastClear - FirstAt(isSyncWrite), 100000u);
            EXPECT_TRUE(calls.empty());
        } else {
            EXPECT_EQ(calls, (Calls{"get_input" + ch, "build_picture" + ch}));
        }
        // Also checks that a false alarm leaves the channel on no row.
        EXPECT_EQ(PM_SIGMODE[c.channel], c.row);
        EXPECT_EQ(sim->Register(kFlags) & 0xF0, 0u);
    }
}

TEST_F(MainLoopTest, NoFlagMeansNothingForTheChannel) {
    // After Settle there is no tick, no lock, no status and no flag, so the pass only polls.
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_TRUE(FlagClears().empty());
    EXPECT_TRUE(TakeCalls().empty());
    // Both channels read the flags twice (first flag, then second flag), and
    // nothing is measured.
    EXPECT_EQ(FlagReads(), 4);
    // Bank 0x1A is where the re-test measures. No access there means no re-test was started.
    EXPECT_TRUE(std::none_of(sim->ChipLog().begin(), sim->ChipLog().end(),
                             [](const auto& a) { return a.bank == 0x1A; }));
}

TEST_F(MainLoopTest, ChangedChannel1IsBuiltOnlyInMultiWindowModes) {
    const struct {
        int mode;
        Calls calls;
    } cases[] = {
        {0, {"get_input(1)"}},
        {1, {"get_input(1)", "build_picture(1)"}},
        {4, {"get_input(1)", "build_picture(1)"}},
        {5, {"get_input(1)", "build_picture(1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        NoInputs();
        // The locks stop flag polling, so the change reaches the loop only through
        // input_CH2_Status.
        Lock_Check_Input_1 = Lock_Check_Input_2 = 1;  // no flag polling here
        PM_DISPLAY_MODE = c.mode;
        // 1080i50 is identified as row 39 in every mode.
        SetInputQuietly(1, "1080i50");
        input_CH2_Status = 1;
        EXPECT_EQ(Main_Loop_Pass(), 0);
        EXPECT_EQ(TakeCalls(), c.calls);
        if (c.mode != 0) {
            // The input window follows the new input; in dual output channel
            // 1's output window is the whole of output 2.
            EXPECT_EQ(PM_IWIN_HW[1], 1920);
            EXPECT_EQ(PM_IWIN_VW[1], 540);
            // Mode 5 uses the second panel's active width. Modes 1 and 4 give 640.
            EXPECT_EQ(PM_OWIN_HW[1], c.mode == 5 ? P2_PANEL_ACT_HW : 640);
        }
        EXPECT_EQ(PM_SIGMODE[1], 39);
        // The row is remembered even when nothing was built.
        EXPECT_EQ(Loop_Last_Built_Row[1], 39);
        // The pass consumes the status flag whether or not it builds.
        EXPECT_EQ(input_CH2_Status, 0);
    }
}

TEST_F(MainLoopTest, SameRowIsNotRebuiltAndARowFoundInSingleWindowModeStaysRemembered) {
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    SetInputQuietly(0, "720p60");
    SetInputQuietly(1, "576i50");
    PM_DISPLAY_MODE = 0;
    input_CH1_Status = input_CH2_Status = 1;
    Main_Loop_Pass();
    // Mode 0 builds channel 0 only. Channel 1 is identified, and row 37 is still remembered as if
    // it had been built.
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(0)", "build_picture(0)", "get_input(1)"}));
    EXPECT_EQ(PM_SIGMODE[0], 2);
    EXPECT_EQ(PM_SIGMODE[1], 37);

    PM_DISPLAY_MODE = 1;
    input_CH1_Status = input_CH2_Status = 1;
    // Both rows are unchanged and both are remembered, so neither channel is rebuilt. This
    // includes channel 1, which was never built.
    Main_Loop_Pass();
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(0)", "get_input(1)"}));
    // Each pass that takes a status change adds one per channel: 1 + 1 = 2.
    EXPECT_EQ(AnomalyDetection[0], 2);
    EXPECT_EQ(AnomalyDetection[1], 2);
}

TEST_F(MainLoopTest, LogoChannelStaysOnTheLogoRowAndIsNeverRebuilt) {
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    // With the logo shown, one pass moves channel 0 from row 4 to the logo row 11, even though no
    // input changed.
    PM_DIS_LOGO[0] = 1;
    PM_SIGMODE[0] = 4;
    Main_Loop_Pass();
    EXPECT_EQ(PM_SIGMODE[0], 11);

    SetInputQuietly(0, "1080p50");
    input_CH1_Status = 1;
    // Throws away the first pass's steps, so only the identification of the new input is checked.
    TakeCalls();
    Main_Loop_Pass();
    EXPECT_EQ(TakeCalls(), (Calls{"get_input(0)"}));
    EXPECT_EQ(PM_SIGMODE[0], 11);
    // The logo row also becomes the remembered row, so the real row 1080p50 would find is never
    // built.
    EXPECT_EQ(Loop_Last_Built_Row[0], 11);
}

TEST_F(MainLoopTest, LockedChannelsFlagsWaitForTheTimerTick) {
    // Channel 0 is built and locked here; channel 1 is locked two lines below.
    Set_Check_Input_Source(1);  // PM_CHANNEL 0: builds channel 0 and locks it
    EXPECT_EQ(Lock_Check_Input_1, 1);
    System_Init_Timer();
    Lock_Check_Input_2 = 1;
    RaiseFlags(0x40);
    sim->ClearLogs();
    TakeCalls();

    // 1999 ms is one ms short of the 2000 ms period, so no tick comes. Locked channels do not even
    // read the flags.
    clock.AdvanceMs(1999);
    EXPECT_EQ(sim->AdvanceTimer(), 0);
    Main_Loop_Pass();
    EXPECT_EQ(FlagReads(), 0);
    EXPECT_TRUE(FlagClears().empty());
    EXPECT_EQ(Lock_Check_Input_1, 1);

    clock.AdvanceMs(1);
    // The last ms completes the period: one tick is reported, and Time_Up is set.
    EXPECT_EQ(sim->AdvanceTimer(), 1);
    EXPECT_EQ(Time_Up, 1);
    Main_Loop_Pass();
    EXPECT_EQ(Lock_Check_Input_1, 0);
    EXPECT_EQ(Lock_Check_Input_2, 0);
    // The flag raised meanwhile is cleared without being looked at.
    EXPECT_EQ(FlagClears(), (std::vector<std::uint32_t>{0x40, 0x10, 0x20, 0x80}));
    // No channel is identified because no input was set, so the raised flag was a pure flag.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(AnomalyDetection[0], 0);
}

TEST_F(MainLoopTest, RestartingTheTimerPeriodDelaysTheNextTick) {
    System_Init_Timer();
    EXPECT_TRUE(sim->TimerRunning());
    // The period is 2 s, given in microseconds.
    EXPECT_EQ(sim->TimerPeriodUs(), 2000000u);
    clock.AdvanceMs(1500);
    EXPECT_EQ(sim->AdvanceTimer(), 0);
    Time_Up = 1;
    // The tick sign is cleared and the period restarts here, at 1500 ms. So at 2500 ms no tick
    // comes, and the tick arrives at 3500 ms, 2000 ms after the restart.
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
        {0, 1, {"get_input(0)", "build_picture(0)"}, 1, 0},
        {1, 1, {"get_input(1)", "build_picture(1)"}, 0, 1},
        {0, 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        // The label is channel * 10 + source, for example 11 for channel 1 with source 1.
        SCOPED_TRACE(c.channel * 10 + c.source);
        NoInputs();
        PM_DISPLAY_MODE = 1;
        PM_CHANNEL = c.channel;
        // Both inputs changed.
        SetInputQuietly(0, "1080p60");
        SetInputQuietly(1, "720p50");
        // Source 0 does nothing: no steps and no lock.
        Set_Check_Input_Source(c.source);
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_EQ(Lock_Check_Input_1, c.lock1);
        EXPECT_EQ(Lock_Check_Input_2, c.lock2);
        // The rebuilt channel's change is taken; the other stays pending.
        EXPECT_EQ(input_CH1_Status, c.source == 1 && c.channel == 0 ? 0 : 1);
        EXPECT_EQ(input_CH2_Status, c.source == 1 && c.channel == 1 ? 0 : 1);
    }
}

TEST_F(MainLoopTest, ColourRegionStepCarriesOnTheChangeUnderWay) {
    // Locked so the passes below do no flag polling and only the colour-region step shows in the
    // log.
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    const struct {
        const char* name;
        // Rows still to write per channel, as PM_CNT_CLRM holds them before the pass.
        int counts[2];
        int current;
        int bank;  // of the stepped channel's table; -1 none
        int row;
        // PM_CNT_CLRM after one pass. One row is written per pass, so the stepped channel's count
        // drops by one.
        int left[2];
    } cases[] = {
        {"no change under way", {0, 0}, 0, -1, 0, {0, 0}},
        {"the current channel's", {3, 0}, 0, 0x05, 40, {2, 0}},
        {"the current channel's first", {3, 5}, 1, 0x10, 38, {3, 4}},
        {"the other channel's, left when the layer changed", {0, 5}, 0, 0x10, 38, {0, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_CNT_CLRM[0] = c.counts[0];
        PM_CNT_CLRM[1] = c.counts[1];
        // The current channel is stepped first when it has rows left; otherwise the other channel
        // is stepped.
        PM_CHANNEL = c.current;
        sim->ClearLogs();
        Main_Loop_Pass();
        // One row of the blue window, its first entry's address low byte
        // first.
        std::vector<std::uint32_t> address;
        for (const auto& w : sim->ChipWrites()) {
            if ((w.bank == 0x05 || w.bank == 0x10) && w.reg == 0x4C) address.push_back(w.value);
            // Every register 0x4C write, in any bank, must go to the stepped channel's bank.
            if (w.reg == 0x4C && c.bank >= 0) {
                EXPECT_EQ(w.bank, c.bank);
            }
        }
        // Row times 64 plus column 29. Example: row 40 gives 2589, 0x0A1D, written as 0x1D and
        // then 0x0A.
        const std::uint32_t first = static_cast<std::uint32_t>(c.row * 64 + 29);
        std::vector<std::uint32_t> expected;
        if (c.bank >= 0) expected = {first & 0xFF, first >> 8};
        EXPECT_EQ(address, expected);
        EXPECT_EQ(PM_CNT_CLRM[0], c.left[0]);
        EXPECT_EQ(PM_CNT_CLRM[1], c.left[1]);
    }
}

TEST_F(MainLoopTest, SkinAndGreenChangesRunToTheEndOfTheirOwnWindows) {
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    const struct {
        const char* name;
        int type, level;
        // Types follow the labels: 2 is skin, 1 is green, 0 is blue. Each window has its own row
        // span and first column.
        int firstRow, lastRow, firstColumn;
    } cases[] = {
        {"skin level 5", 2, 5, 33, 53, 18},
        {"green level 3", 1, 3, 19, 34, 21},
        {"blue level 2", 0, 2, 18, 42, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PM_CHANNEL = 0;
        sim->ClearLogs();
        // The setter computes the first row; the loop's passes the rest.
        Set_Color_Correction(0, c.type, c.level);
        // At most 64 passes, so a counter that never reaches zero ends the loop instead of hanging
        // it.
        for (int pass = 0; pass < 64 && PM_CNT_CLRM[0] != 0; ++pass) Main_Loop_Pass();
        EXPECT_EQ(PM_CNT_CLRM[0], 0);
        std::vector<std::uint32_t> bytes;
        for (const auto& w : sim->ChipWrites()) {
            if (w.bank == 0x05 && w.reg == 0x4C) bytes.push_back(w.value);
        }
        std::vector<int> rows;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Low byte first. Example: skin row 33 at column 18 is 33 * 64 + 18 = 2130.
            const int address = static_cast<int>(bytes[i] | bytes[i + 1] << 8);
            EXPECT_EQ(address % 64, c.firstColumn) << address;
            rows.push_back(address / 64);
        }
        std::vector<int> expected;
        // Every row from first to last appears once and in order, for example 21 rows, 33 to 53,
        // for skin level 5.
        for (int row = c.firstRow; row <= c.lastRow; ++row) expected.push_back(row);
        EXPECT_EQ(rows, expected);
        // Zeroed so every case starts from the same colour state as the first.
        PM_CLRM1[0] = PM_CLRM2[0] = PM_CLRM3[0] = 0;
    }
}

TEST_F(MainLoopTest, SyncResetSetsModeAndPolarityAndFollowsGenlockOnChannel1) {
    const struct {
        const char* name;
        int channel;
        int scanMode;
        int syncPol;
        int genlockOn;
        unsigned char genlockType;
        int noSignalBlack;
        std::uint32_t before0, before1;
        std::uint32_t after0, after1;
    } cases[] = {
        {"ch0 progressive", 0, 0, 0, 0, 0, 1, 0xE7, 0x00, 0xE5, 0x00},
        {"ch0 interlaced, inverted sync", 0, 1, 1, 0, 0, 1, 0x00, 0x00, 0x1A, 0x00},
        {"ch1 progressive", 1, 0, 1, 0, 0, 1, 0x00, 0x42, 0x00, 0x59},
        {"polarity given by command wins", 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x01, 0x00},
        {"genlock type 1, interlaced ch0", 0, 1, 0, 1, 1, 1, 0x00, 0x03, 0x02, 0x02},
        {"genlock type 1, progressive ch0", 0, 0, 0, 1, 1, 1, 0x00, 0x00, 0x01, 0x03},
        {"genlock type 0 leaves ch1", 0, 0, 0, 1, 0, 1, 0x00, 0x00, 0x01, 0x00},
        {"genlock off leaves ch1", 0, 0, 0, 0, 1, 1, 0x00, 0x00, 0x01, 0x00},
    };
    // Held at 1 for every case. Only the per-case fields vary.
    PI_SYNC_HV_POL[0] = PI_SYNC_HV_POL[1] = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preloading both registers shows which bits the reset keeps. For example, 0xE7 becomes
        // 0xE5 on channel 0.
        sim->SetRegister(kSyncControlCh0, c.before0);
        sim->SetRegister(kSyncControlCh1, c.before1);
        PI_SCAN_MODE[c.channel] = c.scanMode;
        PI_SYNC_POL[c.channel] = c.syncPol;
        // Channel 1's register changes on a channel 0 reset only when genlock is on with type 1.
        // Every other case leaves it at its preloaded value.
        PM_GENLOCK_ON_OFF = c.genlockOn;
        GENLOCK_Type = c.genlockType;
        PM_NO_SIGNAL_BLACK[c.channel] = c.noSignalBlack;
        reset_ISYCT(c.channel);
        EXPECT_EQ(sim->Register(kSyncControlCh0), c.after0);
        EXPECT_EQ(sim->Register(kSyncControlCh1), c.after1);
    }
}

TEST_F(MainLoopTest, QuitEndsTheLoopWithEchoBackOn) {
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(OpenPseudoTerminal(master, slave));
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    // Echo is turned off first, so the check below shows that quitting turned it back on.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);
    Console_In_Fd = slave;
    Console_Idle_Wait_Ms = 1000;  // the line is there; no test waits this long

    const std::string line = "QUIT\r";
    ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // A return of 1 ends the loop, against 0 for an ordinary pass.
    EXPECT_EQ(Main_Loop_Pass(), 1);
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
    // Reset to 0 before the descriptors are closed, so no later pass reads a closed one.
    Console_In_Fd = 0;
    close(slave);
    close(master);
}

TEST_F(MainLoopTest, QuitOnAConsoleWithoutTerminalSettingsStillEnds) {
    // Lowercase input and a bare newline also end the loop.
    Type("quit\n");
    EXPECT_EQ(Main_Loop_Pass(), 1);
}

TEST_F(MainLoopTest, ResetAllReturnsTheControlStateToItsStart) {
    Time_Up = 0;
    // Every field is set away from its start value, so each check below shows that the reset
    // changed it.
    Lock_Check_Input_1 = Lock_Check_Input_2 = 1;
    input_CH1_Status = 1;
    AnomalyDetection[1] = 4;
    Console_State.Quit = 1;
    Loop_Last_Built_Row[0] = 3;
    PM_DISPLAY_MODE = 5;
    InputFormat_Changed[1] = 1;
    VFreq_Backup[0] = 6000;
    GENLOCK_Type = 1;
    Colour_Region_Change_Type[1] = 2;
    ZORVA_Reset_All();
    // The reset leaves a tick pending, so the first pass after it runs the tick step.
    EXPECT_EQ(Time_Up, 1);
    EXPECT_EQ(Lock_Check_Input_1 + Lock_Check_Input_2 + input_CH1_Status + Console_State.Quit, 0);
    EXPECT_EQ(AnomalyDetection[1], 0);
    EXPECT_EQ(Loop_Last_Built_Row[0], -1);
    EXPECT_EQ(PM_DISPLAY_MODE, 0);
    EXPECT_EQ(InputFormat_Changed[1] + VFreq_Backup[0] + GENLOCK_Type, 0);
    EXPECT_EQ(Colour_Region_Change_Type[1], 0);
    EXPECT_EQ(Console_In_Fd, 0);
    EXPECT_EQ(Console_Out, stdout);
    // -1 means no device is open.
    EXPECT_EQ(ZORx_fd, -1);
}

TEST_F(MainLoopTest, RealChangeIsRebuiltWhileAGlitchAndAnNtscRateStepAreFalseAlarms) {
    PM_DISPLAY_MODE = 1;
    // The first pass builds 1080p60 as row 0. The loop below counts its event as the first.
    SetInputQuietly(0, "1080p60");
    input_CH1_Status = 1;
    Main_Loop_Pass();
    ASSERT_EQ(PM_SIGMODE[0], 0);
    TakeCalls();

    const struct {
        const char* name;
        const char* input;  // nullptr: only the flags rise
        int row;
        Calls calls;
        // Per existing rule 3 + 1 = 4 for a new format; 1 alone for a false alarm.
        int syncWrites;  // the probe of an identification writes 3, a rebuild 1, a sync reset 1
    } steps[] = {
        {"new format", "720p60", 2, {"get_input(0)", "build_picture(0)"}, 4},
        {"glitch on the line", nullptr, 2, {}, 1},
        {"60 Hz becomes 59.94 Hz", "720p59.94", 2, {}, 1},
    };
    int events = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.input != nullptr) {
            // Unlike SetInputQuietly, this leaves the input-change flags raised for the pass to
            // see.
            ASSERT_TRUE(sim->SetInput(0, step.input));
        } else {
            // Only the flags rise; the input stays 720p60.
            sim->RaiseInputChangeFlags(0);
        }
        sim->ClearLogs();
        Main_Loop_Pass();
        // Row 2 stays after the glitch and after the 59.94 Hz step, so neither one is rebuilt.
        EXPECT_EQ(PM_SIGMODE[0], step.row);
        EXPECT_EQ(TakeCalls(), step.calls);
        const auto writes = sim->ChipWrites();
        EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                                [](const auto& w) { return w.bank == 0x07 && w.reg == 0x09; }),
                  step.syncWrites);
        // Every pass counts one event, whether it was a rebuild or a false alarm.
        EXPECT_EQ(AnomalyDetection[0], ++events);
        EXPECT_EQ(sim->Register(kFlags) & 0xF0, 0u);
    }
}

}  // namespace

// The start-up of the device program in-process on the simulated board:
// what it prints, which board commands it gives, which files it removes,
// and the state the loop starts from.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>

#include "device/control/MAIN.h"
#include "device/control/Rs232_Module.h"
#include "tests/device/StepRecord.h"
#include "device/control/Timer.h"
#include "device/video/Check_input.h"
#include "device/video/Fl_open.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/control/ControlFixture.h"
#include "tests/device/control/LoopTrace.h"
#include "tests/device/control/PseudoTerminal.h"

namespace {

using Lines = std::vector<std::string>;

class StartupTest : public ControlFixture {
protected:
    void PutFile(const std::string& name, const std::string& content = "left over") {
        std::ofstream(std::filesystem::path(Root()) / name) << content;
    }
    bool HasFile(const std::string& name) const { return std::filesystem::exists(std::filesystem::path(Root()) / name); }
};

TEST_F(StartupTest, StartOnATerminalPrintsItsLinesTurnsEchoOffAndAcknowledgesOnce) {
    int master = -1;
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(OpenPseudoTerminal(master, slave));
    Console_In_Fd = slave;
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    ZORVA_Start();

    EXPECT_EQ(TakeLines(), (Lines{"Video Processor Start...!", "System initial...", "Version : V 1.93",
                                  "Pending for 5 secone!", "set_evb: start", ":FRVC06"}));
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(settings.c_lflag & ECHO, 0u);
    // Every byte reaches the program as it is: none edits a line, signals
    // the program, stops its output or loses its eighth bit. Carriage
    // returns still end lines, and replies still leave as CR LF.
    EXPECT_EQ(settings.c_lflag & (ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | BRKINT | ISTRIP), 0u);
    EXPECT_NE(settings.c_iflag & ICRNL, 0u);
    EXPECT_EQ(settings.c_oflag, before.c_oflag);

    // "quit" puts the terminal back as it was, echo on.
    Console_Set_Echo(true);
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(settings.c_lflag, before.c_lflag | ECHO);
    EXPECT_EQ(settings.c_iflag, before.c_iflag);
    EXPECT_EQ(settings.c_cc[VMIN], before.c_cc[VMIN]);
    ConnectConsole();
    close(slave);
    close(master);
}

TEST_F(StartupTest, ConsoleWithoutTerminalSettingsStillStarts) {
    ZORVA_Start();
    EXPECT_EQ(TakeLines(), (Lines{"Video Processor Start...!", "System initial...", "Version : V 1.93",
                                  "set_evb: start", ":FRVC06"}));
}

TEST_F(StartupTest, BoardCommandsLoadTheModuleAndRemoveLeftOverUpdateFiles) {
    std::filesystem::create_directories(std::filesystem::path(Root()) / "home");
    for (const char* name : {"ZORVA_1", "TELVARO_SigModeTBL_1.csv", "ZORX_GPIO_Driver_1.ko", "netrun_1.sh",
                             "UPDATE_LOG_1.TXT", "home/ZORV_LOGO_1.bmp", "ZORVA", "ZORX_GPIO_Driver.ko"}) {
        PutFile(name);
    }
    ZORVA_Start();
    EXPECT_EQ(sim->Commands(), (Lines{"mknod /home/ZORX_GPIO_Driver c 219 0", "chmod 755 ZORX_GPIO_Driver.ko",
                                      "insmod ./ZORX_GPIO_Driver.ko", "rm ZORVA_1", "rm TELVARO_SigModeTBL_1.csv",
                                      "rm ZORX_GPIO_Driver_1.ko", "rm netrun_1.sh", "rm UPDATE_LOG_1.TXT",
                                      "rm /home/ZORV_LOGO_1.bmp"}));
    for (const char* gone : {"ZORVA_1", "TELVARO_SigModeTBL_1.csv", "ZORX_GPIO_Driver_1.ko", "netrun_1.sh",
                             "UPDATE_LOG_1.TXT", "home/ZORV_LOGO_1.bmp"}) {
        EXPECT_FALSE(HasFile(gone)) << gone;
    }
    EXPECT_TRUE(HasFile("ZORVA"));
    EXPECT_TRUE(HasFile("ZORX_GPIO_Driver.ko"));
    // The device node is only recorded, never created.
    EXPECT_FALSE(HasFile("home/ZORX_GPIO_Driver"));
}

TEST_F(StartupTest, BothChannelsAreDetectedChannel1FirstAndTheLoopStartsWithATick) {
    InstallShippedTable();
    ASSERT_TRUE(sim->SetInput(0, "1080p60"));
    InputFormat_Changed[0] = InputFormat_Changed[1] = 1;
    TraceLoopSteps(*sim);

    ZORVA_Start();

    EXPECT_GT(imode_p, 11);
    EXPECT_EQ(PM_DISPLAY_MODE, 1);
    EXPECT_EQ(PM_SEL_INPUT_SUB, 1);
    // The bring-up's memory control of both channels ends like a build.
    EXPECT_EQ(Loop_Steps.calls, (Lines{"build_picture(0)", "build_picture(1)", "get_input(1)", "build_picture(1)",
                                          "get_input(0)", "build_picture(0)"}));
    EXPECT_EQ(PM_CHANNEL, 0);
    EXPECT_EQ(PM_SIGMODE[0], 0);  // 1080p60
    EXPECT_EQ(PM_SIGMODE[1], -1);
    EXPECT_EQ(PI_ACT_HW[0], 1920);
    // Cleared at start; set again by the input that was identified.
    EXPECT_EQ(InputFormat_Changed[0], 1);
    EXPECT_EQ(InputFormat_Changed[1], 0);
    EXPECT_EQ(Lock_Check_Input_1, 1);
    EXPECT_EQ(Lock_Check_Input_2, 1);
    EXPECT_EQ(HDMI_IN_1_Change, 1);
    EXPECT_EQ(HDMI_IN_2_Change, 1);
    EXPECT_TRUE(sim->TimerRunning());
    EXPECT_EQ(sim->TimerPeriodUs(), 2000000u);

    // No 2 s have passed, yet the first pass takes a tick and frees both
    // channels' input-change polling; the inputs have not changed since.
    Loop_Steps.calls.clear();
    EXPECT_EQ(Time_Up, 1);
    EXPECT_EQ(Main_Loop_Pass(), 0);
    EXPECT_EQ(Lock_Check_Input_1, 0);
    EXPECT_EQ(Lock_Check_Input_2, 0);
    EXPECT_EQ(input_CH1_Status + input_CH2_Status, 0);
    EXPECT_TRUE(Loop_Steps.calls.empty());
}

}  // namespace

/*
 * Checks the parameter model that Set_ZORVA_System_Param, Set_ZORVA_P2_Param and MY_SET build: the
 * values where channels or outputs differ, channel 1's frame map, that none of them programs a
 * chip register, what each one prints, and that ZORVA_Param_Reset zeroes every kind of variable
 * again. ParameterDefaults runs the three setters in that order after the base fixture has reset
 * the globals and cleared the logs, so its tests read the defaults a started program has.
 */
#include <gtest/gtest.h>

#include <string>

#include "SimulatedBoardFixture.h"

namespace {

class ParameterDefaults : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        Set_ZORVA_System_Param();
        Set_ZORVA_P2_Param();
        MY_SET();
    }
};

// One checked value with the name to report when it is wrong, so the whole table can be checked in
// a single loop.
struct Expect {
    const char* name;
    int actual;
    int expected;
};

TEST_F(ParameterDefaults, ValuesThatDifferBetweenChannelsAndOutputs) {
    const Expect cases[] = {
        {"PM_ALPHA_OVERLAY[0]", PM_ALPHA_OVERLAY[0], 0},
        {"PM_ALPHA_OVERLAY[1]", PM_ALPHA_OVERLAY[1], 64},
        {"PM_FSYNRST[0]", PM_FSYNRST[0], 1},
        {"PM_FSYNRST[1]", PM_FSYNRST[1], 0},
        {"PM_OWIN_HST[1]", PM_OWIN_HST[1], 1280},
        {"PM_OWIN_HW[0]", PM_OWIN_HW[0], 1920},
        {"PM_OWIN_HW[1]", PM_OWIN_HW[1], 640},
        {"PM_OWIN_VST[1]", PM_OWIN_VST[1], 720},
        {"PM_OWIN_VW[0]", PM_OWIN_VW[0], 1080},
        {"PM_OWIN_VW[1]", PM_OWIN_VW[1], 360},
        {"PS_PANEL_ACT_VST", PS_PANEL_ACT_VST, 41},
        {"P2_PANEL_ACT_VST", P2_PANEL_ACT_VST, 25},
        {"PS_REG_POFBDIV", PS_REG_POFBDIV, 44},
        {"PS_REG_POODIV", PS_REG_POODIV, 1},
        {"P2_REG_POFBDIV", P2_REG_POFBDIV, 43},
        {"P2_REG_POODIV", P2_REG_POODIV, 0},
        {"PM_SIGMODE[0]", PM_SIGMODE[0], -1},
        {"PM_SIGMODE[1]", PM_SIGMODE[1], -1},
        {"PM_DISPLAY_MODE", PM_DISPLAY_MODE, 1},
        {"PM_SEL_INPUT_MAIN", PM_SEL_INPUT_MAIN, 0},
        {"PM_SEL_INPUT_SUB", PM_SEL_INPUT_SUB, 1},
        {"memOffsetAddress", memOffsetAddress, 0xE000000},
        {"PS_MCLKO", PS_MCLKO, 384000000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Every indexed frame buffer of channel 1 sits 0x8000000 above channel 0's; for example
// PS_MEM_SC[1][3] at 0x9E00000 puts channel 0's last scaler buffer at 0x1E00000.
TEST_F(ParameterDefaults, ChannelOneFrameMapLiesOneBlockAboveChannelZero) {
    constexpr int kOffset = 0x8000000;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PS_MEM_SC[1][i], PS_MEM_SC[0][i] + kOffset) << i;
        EXPECT_EQ(PS_MEM_RT[1][i], PS_MEM_RT[0][i] + kOffset) << i;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PS_MEM_IP[1][i], PS_MEM_IP[0][i] + kOffset) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PS_MEM_TNR[1][i], PS_MEM_TNR[0][i] + kOffset) << i;
    // The motion buffer is one address per channel, so channel 1's is checked as a fixed value
    // rather than against channel 0.
    EXPECT_EQ(PS_MEM_MV[1], 0xD000000);
    EXPECT_EQ(PS_MEM_SC[1][3], 0x9E00000);
}

TEST_F(ParameterDefaults, InputParametersStayZeroAndNoRegisterIsProgrammed) {
    EXPECT_EQ(PI_ASP[0], 0);  // the bring-up's set_frontend sets it, not the defaults
    EXPECT_EQ(PI_HTOTAL[1], 0);
    // SetUp cleared the logs after opening the node and selecting bank 0, so an empty chip log
    // means the three setters only assigned variables.
    EXPECT_TRUE(sim_->ChipLog().empty());
}

// Runs on the base fixture, so each setter is called once here and its own output is captured
// alone.
TEST_F(SimulatedBoardTest, DefaultFunctionsPrintTheirLinesAndUserSettingsPrintNothing) {
    struct Case {
        void (*function)();
        const char* output;
    };
    const Case cases[] = {
        {Set_ZORVA_System_Param, "Set System Param\r\n"},
        {Set_ZORVA_P2_Param, "Set P2 Param\r\n"},
        {MY_SET, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        c.function();
        // Flushes before reading the capture so output still buffered in stdout is counted.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    }
}

TEST_F(SimulatedBoardTest, ResetReturnsEveryKindOfVariableToZero) {
    Set_ZORVA_System_Param();
    Set_ZORVA_P2_Param();
    MY_SET();
    // Set by hand so the reset is also seen to clear a float, a negative value and an input
    // parameter, besides what the setters filled in.
    V_Rate_Buffer[1] = 59.94f;
    Sharpness_H_Compensate[0] = -3;
    PI_SYNC_HV_POL[1] = 1;

    ZORVA_Param_Reset();

    EXPECT_EQ(PM_SIGMODE[0], 0);
    EXPECT_EQ(PM_DISPLAY_MODE, 0);
    EXPECT_EQ(PS_MEM_SC[1][3], 0);
    EXPECT_EQ(P2_REG_POFBDIV, 0);
    EXPECT_EQ(PS_SFLFSIZ, 0);
    EXPECT_EQ(V_Rate_Buffer[1], 0.0f);
    EXPECT_EQ(Sharpness_H_Compensate[0], 0);
    EXPECT_EQ(PI_SYNC_HV_POL[1], 0);
}

}  // namespace

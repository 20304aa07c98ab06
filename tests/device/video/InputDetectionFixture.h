#pragma once
// The simulated board with the shipped signal-mode table loaded and the
// parameter defaults of the bring-up in force: what the input detection and
// the picture build find at the start of the running program.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SimulatedBoardFixture.h"
#include "device/video/Check_input.h"
#include "device/video/Fl_open.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/set_Genlock.h"

inline board::SimulatedBoard::Options ShippedTableRoot() {
    board::SimulatedBoard::Options options;
    options.root = ZORVA_DATA_DIR;
    return options;
}

class InputDetectionTest : public SimulatedBoardTest {
protected:
    InputDetectionTest() : SimulatedBoardTest(ShippedTableRoot()) {}

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        Check_input_Reset();
        set_Genlock_Reset();
        Set_ZORVA_System_Param();
        Set_ZORVA_P2_Param();
        Load_Imode_TBL();
        MY_SET();
        ASSERT_EQ(imode_p, 73);
        sim_->ClearLogs();
    }

    void TearDown() override {
        set_Genlock_Reset();
        Check_input_Reset();
        SimulatedBoardTest::TearDown();
    }

    void SetInput(int channel, const char* name) { ASSERT_TRUE(sim_->SetInput(channel, name)) << name; }

    static std::string RowName(int row) { return row >= 0 && row < imode_p ? imode[row].name : "(none)"; }

    // A signal that no row of the shipped table describes.
    static board::SimulatedBoard::InputSignal Unknown(int hCount = 2559, int vLines = 1000) {
        board::SimulatedBoard::InputSignal signal;
        signal.present = true;
        signal.hCount = hCount;
        signal.vLines = vLines;
        return signal;
    }
};

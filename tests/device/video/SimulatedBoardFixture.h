#pragma once
// A simulated board on a virtual clock with every video global at its start
// state and the chip node opened, bank 0 selected and the logs cleared.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "device/video/Fl_open.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/Clock.h"
#include "platform/board/SimulatedBoard.h"

class SimulatedBoardTest : public ::testing::Test {
protected:
    explicit SimulatedBoardTest(board::SimulatedBoard::Options options = {})
        : sim_(new board::SimulatedBoard(std::move(options))),
          scopedBoard_(std::unique_ptr<board::Board>(sim_)) {}

    void SetUp() override {
        ZORVA_Param_Reset();
        Fl_open_Reset();
        ZORxioctl_Reset();
        ZORx_VIOC_Init();
        Set_ZORx_Bank_Backup(0);
        sim_->ClearLogs();
    }

    void TearDown() override { ZORxioctl_Reset(); }

    // The parameter model as a started program has it: system, output 2
    // and setting defaults.
    static void ApplyDefaults() {
        Set_ZORVA_System_Param();
        Set_ZORVA_P2_Param();
        MY_SET();
    }

    // The absolute address of a register on channel ch's register set.
    static std::uint32_t OnChannel(std::uint32_t address, int ch) { return address + (ch == 1 ? 11u << 16 : 0u); }
    // A register's value on channel ch.
    std::uint32_t Reg(std::uint32_t address, int ch = 0) const { return sim_->Register(OnChannel(address, ch)); }
    // The writes of a register on channel ch, in order.
    std::vector<std::uint32_t> Writes(std::uint32_t address, int ch = 0) const {
        std::vector<std::uint32_t> values;
        for (const auto& w : sim_->ChipWrites()) {
            if (!w.IsBankSelect() && w.Address() == OnChannel(address, ch)) values.push_back(w.value);
        }
        return values;
    }

    platform::VirtualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    board::SimulatedBoard* sim_;  // owned by the installed board
    board::ScopedBoard scopedBoard_;
};

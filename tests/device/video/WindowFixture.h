#pragma once
// The simulated board with the bring-up's timing and picture defaults in
// force, for the window programming: register values and writes by channel,
// and a measured input to scale.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SimulatedBoardFixture.h"
#include "device/video/Display_Window.h"
#include "device/video/ZORVA_Param.h"

using Values = std::vector<std::uint32_t>;

class WindowProgramming : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        ApplyDefaults();
        sim_->ClearLogs();
    }

    static std::uint32_t On(std::uint32_t address, int ch) { return address + (ch == 1 ? 11u << 16 : 0u); }

    Values Writes(std::uint32_t address, int ch = 0) const {
        Values values;
        for (const auto& w : sim_->ChipWrites()) {
            if (!w.IsBankSelect() && w.Address() == On(address, ch)) values.push_back(w.value);
        }
        return values;
    }
    std::uint32_t Reg(std::uint32_t address, int ch = 0) const { return sim_->Register(On(address, ch)); }

    // The four frame addresses of a side (write or read) of a channel.
    Values Side(bool write, int ch) const {
        const std::uint32_t first = write ? 0x0B0804 : 0x0B1804;
        Values values;
        for (std::uint32_t i = 0; i < 4; ++i) values.push_back(Reg(first + i * 0x400, ch));
        return values;
    }

    // The writes of the named registers (absolute addresses, channel 1's
    // with their own bank), in order, as "name value" in hexadecimal.
    std::vector<std::string> Trace(const std::map<std::uint32_t, const char*>& names) const {
        std::vector<std::string> trace;
        for (const auto& w : sim_->ChipWrites()) {
            const auto name = names.find(w.Address());
            if (w.IsBankSelect() || name == names.end()) continue;
            char text[48];
            std::snprintf(text, sizeof text, "%s %X", name->second, w.value);
            trace.push_back(text);
        }
        return trace;
    }

    // The channel's stored input and output windows.
    static void Windows(int ch, const WindowRect& input, const WindowRect& output) {
        PM_IWIN_HST[ch] = input.hst;
        PM_IWIN_HW[ch] = input.hw;
        PM_IWIN_VST[ch] = input.vst;
        PM_IWIN_VW[ch] = input.vw;
        PM_OWIN_HST[ch] = output.hst;
        PM_OWIN_HW[ch] = output.hw;
        PM_OWIN_VST[ch] = output.vst;
        PM_OWIN_VW[ch] = output.vw;
    }
    static WindowRect OutputWindow(int ch) { return {PM_OWIN_HST[ch], PM_OWIN_HW[ch], PM_OWIN_VST[ch], PM_OWIN_VW[ch]}; }

    // A measured input on the channel, identified.
    static void Input(int ch, int width, int lines, bool interlaced) {
        PI_ACT_HW[ch] = width;
        PI_ACT_VW[ch] = lines;
        PI_SCAN_MODE[ch] = interlaced ? 1 : 0;
        PI_ACT_HST[ch] = 192;
        PI_ACT_VST[ch] = 41;
        PM_SIGMODE[ch] = 0;
        PM_IWIN_VW[ch] = lines;
    }
};

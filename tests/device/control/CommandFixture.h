#pragma once
// The control side started on the shipped signal-mode table (both inputs
// without signal, unless a test sets one), with helpers that send command
// frames through the console and read what they did: replies, chip writes,
// and the steps that the board hooks recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "device/control/Communicate.h"
#include "device/control/MAIN.h"
#include "tests/device/StepRecord.h"
#include "device/control/Timer.h"
#include "tests/device/control/ControlFixture.h"

class CommandFixture : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        StartOnShippedTable();
        Quiet();
    }

    // The program as just started.
    void Restart() {
        ZORVA_Reset_All();
        ConnectConsole();
        ZORVA_Start();
        Quiet();
    }

    // Logs and records emptied, no tick pending, a fresh 2 s period.
    void Quiet() {
        System_Init_Timer();
        Time_Up = 0;
        sim->ClearLogs();
        TakeOutput();
        Picture_Steps.calls.clear();
        Loop_Steps.calls.clear();
    }

    // A command line as the controller sends it (without its line end),
    // with a correct sum.
    static std::string Frame(int command, int sub, int p1 = 0, int p2 = 0, int p3 = 0) {
        const int bytes[7] = {0, 0, command, sub, p1, p2, p3};
        int sum = 0;
        char text[32];
        std::string line = ":TOVC0200";
        for (int b : bytes) {
            std::snprintf(text, sizeof text, "%02X", b & 0xFF);
            line += text;
            sum += b;
        }
        std::snprintf(text, sizeof text, "%02X", sum & 0xFF);
        return line + text;
    }

    // A long frame: the prefix of `command`, the channel, then the 16-bit
    // fields low byte first.
    static std::string LongFrame(int command, int channel, const std::vector<int>& fields) {
        std::string line = Frame(command, 0).substr(0, 23);
        char text[8];
        std::snprintf(text, sizeof text, "%02X", channel & 0xFF);
        line += text;
        for (int v : fields) {
            std::snprintf(text, sizeof text, "%02X%02X", v & 0xFF, (v >> 8) & 0xFF);
            line += text;
        }
        return line;
    }

    // Types the line (CR LF), lets the console take it once, and returns
    // what the program wrote.
    std::string Send(const std::string& line) {
        Type(line + "\r\n");
        Communicate_Device_RW();
        return TakeOutput();
    }

    // Values written to one register (absolute bank, as the chip sees it:
    // channel 1's copy of bank b is bank b + 11).
    std::vector<std::uint32_t> Written(int bank, int reg) const {
        std::vector<std::uint32_t> values;
        for (const auto& w : sim->ChipWrites()) {
            if (!w.IsBankSelect() && w.bank == bank && w.reg == reg) values.push_back(w.value);
        }
        return values;
    }

    // Chip writes other than bank selects, as "bank:reg=value" in hex.
    std::vector<std::string> WriteTrace() const {
        std::vector<std::string> trace;
        char text[32];
        for (const auto& w : sim->ChipWrites()) {
            if (w.IsBankSelect()) continue;
            std::snprintf(text, sizeof text, "%02X:%02X=%X", w.bank, w.reg, w.value);
            trace.push_back(text);
        }
        return trace;
    }

    // Picture builds begun since the logs were cleared (update bracket
    // opened).
    int Builds() const {
        const auto opens = Written(0x00, 0x04);
        return static_cast<int>(std::count(opens.begin(), opens.end(), 0x4924u));
    }

    // Output 1's timing was programmed again after the last picture build
    // closed its update bracket.
    bool OutputTimingAfterLastBuild() const {
        const auto trace = WriteTrace();
        std::ptrdiff_t closed = -1;
        std::ptrdiff_t timing = -1;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            if (trace[i] == "00:04=1D49") closed = static_cast<std::ptrdiff_t>(i);
            if (trace[i].rfind("01:0A=", 0) == 0) timing = static_cast<std::ptrdiff_t>(i);
        }
        return closed >= 0 && timing > closed;
    }

    // Whether a record (a step record or a board log) holds the entry.
    template <class Record>
    static bool Has(const Record& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

#pragma once
// In-process fixture of the device program's control side: a simulated
// board on a virtual clock, a pipe as the console's input and a temporary
// file as its output, and every global back at its start state around each
// test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "device/control/MAIN.h"
#include "device/control/Rs232_Module.h"
#include "platform/Clock.h"
#include "platform/board/SimulatedBoard.h"
#include "tests/device/control/LoopTrace.h"

class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh folder of this test's own, so parallel runs never meet.
        std::string pattern = ::testing::TempDir() + "zorva-control-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        board::SimulatedBoard::Options options;
        options.root = root_;
        auto simulated = std::make_unique<board::SimulatedBoard>(options);
        sim = simulated.get();
        scopedClock_.emplace(clock);
        scopedBoard_.emplace(std::move(simulated));
        ZORVA_Reset_All();
        ASSERT_EQ(pipe(input_), 0);
        output_ = std::tmpfile();
        ASSERT_NE(output_, nullptr);
        ConnectConsole();
    }

    // Points the console at the fixture's pipe and file (again after a
    // ZORVA_Reset_All, which returns it to standard input and output).
    void ConnectConsole() {
        Console_In_Fd = input_[0];
        Console_Out = output_;
        Console_Idle_Wait_Ms = 0;
    }

    void TearDown() override {
        ZORVA_Reset_All();
        scopedBoard_.reset();
        scopedClock_.reset();
        close(input_[0]);
        close(input_[1]);
        std::fclose(output_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Bytes arriving on the console.
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the console received since the last call.
    std::string TakeOutput() {
        std::fflush(output_);
        const long end = std::ftell(output_);
        std::string text(static_cast<std::size_t>(end - taken_), '\0');
        std::fseek(output_, taken_, SEEK_SET);
        const std::size_t got = std::fread(text.data(), 1, text.size(), output_);
        text.resize(got);
        std::fseek(output_, end, SEEK_SET);
        taken_ = end;
        return text;
    }

    // The output split into lines, line ends (CR, LF) removed.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> lines;
        std::string text = TakeOutput();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            while (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    const std::string& Root() const { return root_; }

    // Puts the shipped signal-mode table where the program reads it.
    void InstallShippedTable() {
        std::filesystem::copy_file(ZORVA_TABLE_FILE, std::filesystem::path(Root()) / "TELVARO_SigModeTBL.csv");
    }

    // The program started on the shipped table, its loop steps traced.
    void StartOnShippedTable() {
        InstallShippedTable();
        ZORVA_Start();
        TraceLoopSteps(*sim);
    }

    platform::VirtualClock clock;
    board::SimulatedBoard* sim = nullptr;

private:
    std::string root_;
    std::optional<platform::ScopedClock> scopedClock_;
    std::optional<board::ScopedBoard> scopedBoard_;
    int input_[2] = {-1, -1};
    std::FILE* output_ = nullptr;
    long taken_ = 0;
};

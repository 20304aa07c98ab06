#pragma once
// What the device program did, as the tests' board hooks write it down
// ("get_input(0)", "build_picture(1)", "set_sharpness(0)", ...), in order.
// Test-only: the program itself records nothing.

#include <string>
#include <vector>

struct StepRecord {
    std::vector<std::string> calls;
};
// Steps of the picture set-up, and steps of the poll loop.
inline StepRecord Picture_Steps;
inline StepRecord Loop_Steps;

inline void Step_Records_Reset() {
    Picture_Steps = StepRecord{};
    Loop_Steps = StepRecord{};
}

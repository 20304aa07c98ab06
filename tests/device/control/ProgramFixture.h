#pragma once
// What the tests of ZORVA-sim as a separate process share: its console on a
// pseudo-terminal, transcripts as lines, and the shipped files they hand it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/zorva_console/ZorvaConsole.h"

namespace program_test {

using Lines = std::vector<std::string>;
using zorva_test::ZorvaConsole;

// The whole content of the file at `path`; empty when it cannot be read.
inline std::string readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace program_test

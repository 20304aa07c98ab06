#pragma once
// The program's log lines as the tests compare them: without the time stamp
// each one begins with.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace link_test {

// The log lines without their time stamps; each must begin with one.
inline std::vector<std::string> WithoutTimeStamps(const std::vector<std::string>& log) {
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3})");
    std::vector<std::string> lines;
    for (const std::string& l : log) {
        EXPECT_TRUE(std::regex_search(l, stamp)) << l;
        lines.push_back(l.size() >= 23 ? l.substr(23) : l);
    }
    return lines;
}

}  // namespace link_test

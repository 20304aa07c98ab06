#pragma once
// A pseudo-terminal pair for the tests that need the console on a real
// terminal. Call under ASSERT_NO_FATAL_FAILURE: a step that fails ends the
// test there.

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>

inline void OpenPseudoTerminal(int& master, int& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
}

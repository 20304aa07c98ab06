#pragma once
// Short names in the engine tests' output: of a request to a personality that
// serves sub-commands, and of the link a parameterised test runs on.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/simfixtures/OwnerInfoRig.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace test_names {

// "a2/01#3" is sub-command 0xA2 with Param1 1 for block 3, "10/00" a plain
// command.
inline std::string Describe(const simdevice::Request& r) {
    char text[32];
    if (r.kind == simdevice::Request::Kind::Block) {
        std::snprintf(text, sizeof text, "%02x/%02x#%u", r.SubCommand(), r.Param1(), unsigned{r.Value16()});
    } else {
        std::snprintf(text, sizeof text, "%02x/%02x", r.SubCommand(), r.Param1());
    }
    return text;
}

inline std::string LinkName(const ::testing::TestParamInfo<simdevice::OwnerInfoLink>& info) {
    switch (info.param) {
    case simdevice::OwnerInfoLink::Colon: return "Colon";
    case simdevice::OwnerInfoLink::Angle: return "Angle";
    default: return "Usb";
    }
}

}  // namespace test_names

#pragma once
// What the simulated device's framing tests share: feeding it a byte stream
// whole or in pieces, and a table of streams with the answers and the number
// of requests each must give.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/simdevice/SimulatedDevice.h"

namespace stream_test {

inline std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Bytes from the host, in pieces of at most `piece`.
inline void Send(simdevice::SimulatedDevice& device, const std::string& bytes, std::size_t piece = SIZE_MAX) {
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        const std::string part = bytes.substr(i, piece);
        device.Receive(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
}

struct StreamCase {
    const char* name;
    std::string stream;
    std::string answers;
    std::size_t requests;
};

// Each stream, whole, a byte at a time and in pieces of 7, to the device with
// its stream and requests forgotten: what it answers and how many requests it
// reads.
inline void ExpectStreamCases(simdevice::SimulatedDevice& device, std::span<const StreamCase> cases) {
    for (const StreamCase& c : cases) {
        for (std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            device.ResetStream();
            device.ClearRequests();
            Send(device, c.stream, piece);
            EXPECT_EQ(Text(device.TakeOutput()), c.answers);
            EXPECT_EQ(device.Requests().size(), c.requests);
        }
    }
}

}  // namespace stream_test

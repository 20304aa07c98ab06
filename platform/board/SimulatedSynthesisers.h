#pragma once
// The board's three clock synthesisers as the simulated board sees them: each
// hangs on three chip GPIO pins (serial clock, data, strobe), shifts in the
// data line on every rising edge of its clock and takes the last 24 bits as
// its programming word when its strobe rises after at least 24 clocks since
// it fell. Synthesisers 0 and 1 share their clock and data lines and differ
// in their strobe.
//
// Word layout: bits 16-23 the output setting (0x33: output = VCO / 4), bits
// 7-15 the VCO divider word V, bits 0-6 the reference divider word R; the VCO
// runs at 2 x 14318180 x (V + 8) / (R + 2) Hz.

#include <array>
#include <cstdint>

namespace board {

class SimulatedSynthesisers {
public:
    static constexpr int kCount = 3;
    static constexpr double kCrystalHz = 14318180.0;

    struct Wiring {
        int clock;
        int data;
        int strobe;
    };
    static constexpr Wiring kWiring[kCount] = {{23, 24, 25}, {23, 24, 26}, {27, 28, 29}};

    // Takes the chip GPIO pin levels after a change (bit n: pin n is an
    // output driven high).
    void OnPins(std::uint64_t levels);

    // Words latched so far by synthesiser `s` (0 when none or no such one).
    int Programmings(int s) const;
    // The last word latched; 0 when none.
    std::uint32_t Word(int s) const;
    // The output frequency the last word gives; 0 before any word and for an
    // output setting other than 0x33.
    double FrequencyHz(int s) const;

private:
    struct State {
        bool clock = false;
        bool strobe = false;
        std::uint32_t shift = 0;
        int bitsSinceStrobeFell = 0;
        std::uint32_t word = 0;
        int programmings = 0;
    };
    std::array<State, kCount> states_{};
};

}  // namespace board

/*
 * Decodes the serial programming of the three synthesisers from chip GPIO levels. OnPins must see
 * every pin change in order. For each synthesiser it compares the new levels with the stored clock
 * and strobe levels to find edges, shifts in data bits and counts the clocks since the strobe
 * fell. Programmings, Word and FrequencyHz read the latched result.
 */
#include "platform/board/SimulatedSynthesisers.h"

namespace board {

namespace {

constexpr std::uint32_t kWordMask = 0xFFFFFF;
constexpr int kWordBits = 24;
constexpr std::uint32_t kOutputDivideBy4 = 0x33;
constexpr double kOutputDivide = 4.0;

bool Level(std::uint64_t levels, int pin) { return ((levels >> pin) & 1u) != 0; }

bool IsSynthesiser(int s) { return s >= 0 && s < SimulatedSynthesisers::kCount; }

}  // namespace

void SimulatedSynthesisers::OnPins(std::uint64_t levels) {
    for (int s = 0; s < kCount; ++s) {
        State& state = states_[s];
        const Wiring& wiring = kWiring[s];
        const bool clock = Level(levels, wiring.clock);
        const bool strobe = Level(levels, wiring.strobe);
        if (clock && !state.clock) {
            // Bits older than 32 fall off the top of the shift register, and only the low 24 are
            // latched.
            state.shift = (state.shift << 1) | (Level(levels, wiring.data) ? 1u : 0u);
            // Clocks that arrive while the strobe is high are shifted in but not counted.
            if (!strobe) ++state.bitsSinceStrobeFell;
        }
        // Bit shifted in by the same change that drops the strobe is then not counted.
        if (!strobe && state.strobe) state.bitsSinceStrobeFell = 0;
        // A strobe that rises after only 23 clocks latches nothing.
        if (strobe && !state.strobe && state.bitsSinceStrobeFell >= kWordBits) {
            state.word = state.shift & kWordMask;
            ++state.programmings;
        }
        // The stored levels let the next call find edges. Synthesisers 0 and 1 share clock and
        // data, so both shift the same bits.
        state.clock = clock;
        state.strobe = strobe;
    }
}

int SimulatedSynthesisers::Programmings(int s) const { return IsSynthesiser(s) ? states_[s].programmings : 0; }

std::uint32_t SimulatedSynthesisers::Word(int s) const { return IsSynthesiser(s) ? states_[s].word : 0; }

double SimulatedSynthesisers::FrequencyHz(int s) const {
    const std::uint32_t word = Word(s);
    if ((word >> 16) != kOutputDivideBy4) return 0.0;
    const double v = static_cast<double>((word >> 7) & 0x1FF);
    const double r = static_cast<double>(word & 0x7F);
    // V 92 and R 18 give 2 × 14318180 × 100 / 20 = 143181800 Hz, divided by 4 = 35795450 Hz.
    return 2.0 * kCrystalHz * (v + 8.0) / (r + 2.0) / kOutputDivide;
}

}  // namespace board

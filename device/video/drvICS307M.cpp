#include "device/video/drvICS307M.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "device/video/Chip_Pin.h"

namespace {

// Chip GPIO pins of each synthesiser's serial interface; 0 and 1 share their
// clock and data lines.
struct SynthesiserPins {
    int clock;
    int data;
    int strobe;
};
constexpr SynthesiserPins kPins[3] = {{23, 24, 25}, {23, 24, 26}, {27, 28, 29}};
// Held low while the synthesisers run.
constexpr int kHeldLowPin = 22;

constexpr long long kCrystalHz = 14318180;
constexpr int kLastReferenceDivider = 70;
// A pair must come closer than this to the wanted frequency.
constexpr long long kMaxErrorHz = 1000000;
constexpr long long kMinVcoHz = 55000001;
constexpr long long kMaxVcoHz = 399999999;
constexpr int kMinMultiplier = 12;  // V = 4
constexpr int kMaxMultiplier = 519;  // V = 511
constexpr unsigned int kWordFixedBits = 0x330000;
constexpr int kMinReferenceCount = 2;
constexpr int kMaxReferenceCount = 127;
constexpr int kReferenceStepHz = 200000;

struct Dividers {
    int r;
    int v;
};

const SynthesiserPins* pinsOf(int synthesiser) {
    return synthesiser >= 0 && synthesiser < 3 ? &kPins[synthesiser] : nullptr;
}

// The divider pair whose output (VCO / 4, the VCO as (V + 8) x
// floor(2 x reference / (R + 2))) comes closest to `frequency`, trying the
// reference divider i = R + 2 from 3 to `lastDivider`; ties keep the earlier
// candidate.
std::optional<Dividers> searchDividers(long long frequency, long long reference, int lastDivider) {
    if (reference <= 0) return std::nullopt;
    long long bestError = kMaxErrorHz;
    std::optional<Dividers> best;
    for (int i = 3; i <= lastDivider; ++i) {
        const long long e = (4 * frequency * i / reference) / 2;
        const long long step = 2 * reference / i;
        // The two multipliers around the ideal one: e and e + 1.
        for (long long multiplier : {e, e + 1}) {
            if (multiplier < kMinMultiplier || multiplier > kMaxMultiplier) continue;
            const long long vco = multiplier * step;
            if (vco < kMinVcoHz || vco > kMaxVcoHz) continue;
            const long long output = vco / 4;
            const long long error = output > frequency ? output - frequency : frequency - output;
            if (error < bestError) {
                bestError = error;
                best = Dividers{i - 2, static_cast<int>(multiplier - 8)};
            }
        }
    }
    return best;
}

void program(int synthesiser, const Dividers& dividers) {
    const unsigned int word =
        kWordFixedBits + static_cast<unsigned int>(dividers.v) * 128 + static_cast<unsigned int>(dividers.r);
    ProgramICS307M(synthesiser, word * 256);
}

}  // namespace

void SetClockICS307M(int synthesiser, int frequencyHz) {
    const auto dividers = searchDividers(frequencyHz, kCrystalHz, kLastReferenceDivider);
    if (!dividers) {
        std::printf("No Value Set To ICS307M\r\n");
        return;
    }
    program(synthesiser, *dividers);
}

int GetDivMulICS307M(int synthesiser, int referenceHz, int frequencyHz) {
    int count = referenceHz / kReferenceStepHz - 2;
    if (count > kMaxReferenceCount) count = kMaxReferenceCount;
    if (count < kMinReferenceCount) return 0;
    const auto dividers = searchDividers(frequencyHz, referenceHz, count + 1);
    if (!dividers) return 0;
    program(synthesiser, *dividers);
    return dividers->r * 65536 + dividers->v;
}

void ProgramICS307M(int synthesiser, unsigned int word) {
    const SynthesiserPins* pins = pinsOf(synthesiser);
    if (pins == nullptr) return;
    Drive_Chip_Pin(pins->strobe, false);
    // The set-up leaves the serial clock high; without a falling edge first
    // the synthesiser would not take the first bit of the word.
    Drive_Chip_Pin(pins->clock, false);
    SendByteICS307M(synthesiser, static_cast<int>((word >> 24) & 0xFF));
    SendByteICS307M(synthesiser, static_cast<int>((word >> 16) & 0xFF));
    SendByteICS307M(synthesiser, static_cast<int>((word >> 8) & 0xFF));
    Drive_Chip_Pin(pins->strobe, true);
    Drive_Chip_Pin(pins->strobe, false);
}

void SendByteICS307M(int synthesiser, int byte) {
    const SynthesiserPins* pins = pinsOf(synthesiser);
    if (pins == nullptr) return;
    for (int bit = 7; bit >= 0; --bit) {
        Drive_Chip_Pin(pins->data, ((byte >> bit) & 1) != 0);
        Drive_Chip_Pin(pins->clock, true);
        Drive_Chip_Pin(pins->clock, false);
    }
}

void InitICS307M() {
    constexpr int kOutputs[] = {24, 23, 25, 26, 28, 27, 29, kHeldLowPin};
    for (int pin : kOutputs) Set_Chip_Pin_Type(pin, 1);
    for (int pin : kOutputs) {
        if (pin != kHeldLowPin) Drive_Chip_Pin(pin, true);
    }
    Drive_Chip_Pin(kHeldLowPin, false);
}

void SET_ICS307_STROBE(int synthesiser) {
    if (const auto* pins = pinsOf(synthesiser)) Drive_Chip_Pin(pins->strobe, true);
}
void RESET_ICS307_STROBE(int synthesiser) {
    if (const auto* pins = pinsOf(synthesiser)) Drive_Chip_Pin(pins->strobe, false);
}
void SET_ICS307_SCLK(int synthesiser) {
    if (const auto* pins = pinsOf(synthesiser)) Drive_Chip_Pin(pins->clock, true);
}
void RESET_ICS307_SCLK(int synthesiser) {
    if (const auto* pins = pinsOf(synthesiser)) Drive_Chip_Pin(pins->clock, false);
}
void SET_ICS307_DATA(int synthesiser) {
    if (const auto* pins = pinsOf(synthesiser)) Drive_Chip_Pin(pins->data, true);
}
void RESET_ICS307_DATA(int synthesiser) {
    if (const auto* pins = pinsOf(synthesiser)) Drive_Chip_Pin(pins->data, false);
}

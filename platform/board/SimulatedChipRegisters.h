#pragma once
// The chip registers the simulated board models, each named once here in the
// chip's address form bank << 16 | register << 8 | width (absolute banks:
// channel 1's copies of a bank are banks of their own).
//
// These are deliberately not taken from the device program's register map.
// The simulator checks the program from outside, as the chip would: an
// address mistyped in the program's map must make its tests fail against the
// simulated chip, which it could not if both read the same wrong number.

#include <cstdint>

namespace board::simchip {

constexpr std::uint8_t BankOf(std::uint32_t address) { return static_cast<std::uint8_t>(address >> 16); }
constexpr std::uint8_t RegOf(std::uint32_t address) { return static_cast<std::uint8_t>(address >> 8); }
// 1 to 4 bytes; a width of 0 or above 4 is taken as 4.
constexpr std::uint8_t WidthOf(std::uint32_t address) {
    const auto width = static_cast<std::uint8_t>(address);
    return width == 0 || width > 4 ? 4 : width;
}

// ---- interrupts
// Status: bits 0 and 1 the input vertical syncs, bit 2 the output vertical
// sync, and each channel's input-change flags.
inline constexpr std::uint32_t kInterruptStatus = 0x177C04;
inline constexpr std::uint32_t kSyncFlags = 0x07;
inline constexpr std::uint32_t kInputChangeFlags[2] = {0x50, 0xA0};
// Writing ones here clears those of the sync flags in the status.
inline constexpr std::uint32_t kSyncFlagClear = 0x177404;
// Writing ones here clears those bits of the status, any of them.
inline constexpr std::uint32_t kInterruptClear = 0x177804;

// ---- input measurement, one set per channel, all in one bank
// Writing the restart bit restarts a channel's measurement; the chip clears it
// when the measurement is under way.
inline constexpr std::uint32_t kMeasurementRestart[2] = {0x086201, 0x136201};
inline constexpr std::uint32_t kMeasurementRestartBit = 0x20;
// Line period in measurement-clock ticks minus one, and lines of a field.
inline constexpr std::uint32_t kHorizontalCount[2] = {0x1A0802, 0x1A0E02};
inline constexpr std::uint32_t kVerticalCount[2] = {0x1A0A02, 0x1A1002};
// Read a count above 2 while the sync (as inverted by the sync control) is
// positive.
inline constexpr std::uint32_t kHorizontalPolarityProbe[2] = {0x1A1402, 0x1A1802};
inline constexpr std::uint32_t kVerticalPolarityProbe[2] = {0x1A1602, 0x1A1A02};
inline constexpr std::uint32_t kMeasurementState[2] = {0x1A2101, 0x1A2D01};
inline constexpr std::uint32_t kActiveHorizontalStart[2] = {0x1A2402, 0x1A3002};
inline constexpr std::uint32_t kActiveVerticalStart[2] = {0x1A2602, 0x1A3202};
// Sync inversion of each channel's input: horizontal and vertical bit.
inline constexpr std::uint32_t kInputSyncControl[2] = {0x070901, 0x120901};
inline constexpr std::uint8_t kInvertHorizontalSync = 0x08;
inline constexpr std::uint8_t kInvertVerticalSync = 0x10;

// ---- the byte port to frame memory
inline constexpr std::uint32_t kPortReadAddress = 0x002204;
inline constexpr std::uint32_t kPortWriteAddress = 0x002604;
inline constexpr std::uint32_t kPortData = 0x002A01;
inline constexpr std::uint32_t kPortReadControl = 0x002B01;

// ---- OSD engine: operation 1 of the control fills a rectangle of frame
// memory at the port's write address with the fill value, plane-width x 128
// bytes from line to line; the status's busy bit clears once polled.
inline constexpr std::uint32_t kOsdControl = 0x001E01;
inline constexpr std::uint32_t kOsdOperationMask = 0x07;
inline constexpr std::uint32_t kOsdFillOperation = 1;
inline constexpr std::uint32_t kOsdFillValue = 0x002003;
inline constexpr std::uint32_t kOsdPlaneWidth = 0x002E01;
inline constexpr std::uint32_t kOsdPlaneWidthUnit = 128;
inline constexpr std::uint32_t kOsdFillWidth = 0x003302;  // minus one
inline constexpr std::uint32_t kOsdFillHeight = 0x003502;  // minus one
inline constexpr std::uint32_t kOsdStatus = 0x002C01;
inline constexpr std::uint32_t kOsdBusyBit = 0x01;

// ---- chip GPIO pins 0 to 55, one bit each in seven consecutive registers
inline constexpr int kChipPinCount = 56;
inline constexpr std::uint32_t kPinDirection = 0x171001;  // 1: output
inline constexpr std::uint32_t kPinOutputLevel = 0x171701;
inline constexpr std::uint32_t kPinInputLevel = 0x171E01;
inline constexpr std::uint8_t kGpioBank = BankOf(kPinDirection);

}  // namespace board::simchip

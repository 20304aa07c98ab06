#pragma once
// Every register of the video processing chip that the device program uses,
// named once. Address form: bank << 16 | register << 8 | width in bytes.
// Registers marked "(ch)" are reached per channel: channel 1 moves the access
// to the second channel's copy of the bank (see ZORxioctl.h). Values written
// into the registers stay with the units that write them.
//
// Sections follow the units; add a unit's registers under its own heading.

// ============================================================ register access, GPIO

// Bank reached without a bank select (register 0 of every other bank
// selects the bank).
inline constexpr int kNoSelectBank = 0x30;

// Chip GPIO: seven groups of eight pins, one byte register per group g at
// the register number below + g, all in this bank.
inline constexpr int kGpioBank = 0x17;
inline constexpr int kGpioDirection = 0x10;    // bit set = output
inline constexpr int kGpioOutputLevel = 0x17;  // levels driven
inline constexpr int kGpioInputLevel = 0x1E;   // levels read
inline constexpr int kGpioPinKind = 0x25;      // bit set for a pin of kind 2
inline constexpr int kGpioPulldown = 0x2C;     // bit clear = pull-down on

// Frame-memory byte port; each data access moves to the next byte.
inline constexpr int kFrameMemoryWriteAddress = 0x002604;
inline constexpr int kFrameMemoryReadAddress = 0x002204;
inline constexpr int kFrameMemoryData = 0x002A01;

// ============================================================ bring-up

// (add this unit's registers here)

// ============================================================ input detection

// Horizontal period count and vertical line count of channel 0 / channel 1's
// input (read on channel 0).
inline constexpr int kHorizontalCount[2] = {0x1A0802, 0x1A0E02};
inline constexpr int kVerticalCount[2] = {0x1A0A02, 0x1A1002};
// The two sync measurements (horizontal, vertical) of the polarity probe,
// per channel.
inline constexpr int kPolarityProbe[2][2] = {{0x1A1402, 0x1A1602}, {0x1A1802, 0x1A1A02}};
// Measurement state per channel: 2 once the active-area start is measured.
inline constexpr int kMeasurementState[2] = {0x1A2101, 0x1A2D01};
// Measured horizontal and vertical start of the active area per channel,
// and the two registers read after them (not used).
inline constexpr int kMeasuredActiveStart[2][4] = {{0x1A2402, 0x1A2602, 0x1A2802, 0x1A2A02},
                                                   {0x1A3002, 0x1A3202, 0x1A3402, 0x1A3602}};
// (ch) Bit 7 cleared while the counts are read.
inline constexpr int kMeasurementControl = 0x071201;
// (ch) Input sync control: bit 0 set = no format identified; bits 0-1 the
// sync mode; bits 3-4 the sync polarity inversion.
inline constexpr int kInputSyncControl = 0x070901;
// (ch) Written 0x8000 at the start of a polarity probe; re-arms the input
// sync.
inline constexpr int kInputProbeStart = 0x070A02;
// (ch) Input format (0, 1 or 2); reset_input writes 0.
inline constexpr int kInputFormat = 0x070801;
// (ch) Measurement restart: mode, then the restart itself, whose bit 5 reads
// clear when the restart is done.
inline constexpr int kMeasurementRestartMode = 0x086B01;
inline constexpr int kMeasurementRestart = 0x086201;
// Inputs 2 and 3: bit 1 = signal present; bit 0 of the id register picks
// between the two fixed ids.
inline constexpr int kFixedPortSignal = 0x180A02;
inline constexpr int kFixedPortId = 0x180801;

// ============================================================ I2C and front FPGA

// (add this unit's registers here)

// ============================================================ clock synthesisers, LVDS, genlock

// (add this unit's registers here)

// ============================================================ picture build

// Update-control word: 0x4924 opens and 0x1D49 closes a group of register
// changes that take effect together; 0x8000 latches the input measurement
// counts for reading and 0 releases them.
inline constexpr int kUpdateControl = 0x000402;

// Interrupt flags: bit 0 / bit 1 channel 0 / 1 input vertical sync, bit 2
// output vertical sync; 0x40 and 0x10 channel 0's input-change flags, 0x80
// and 0x20 channel 1's.
inline constexpr int kInterruptFlags = 0x177C04;
// Interrupt-flag control of the frame waits: writing ones clears the
// vertical-sync flags; the bring-up writes 0.
inline constexpr int kInterruptFlagControl = 0x177404;
// Interrupt clear of the control loop: writing a flag's bit clears that flag.
inline constexpr int kInterruptClear = 0x177804;

// Layer-mixing control of output 1: bit 0 layers on, bits 2-3 colour-key mode.
inline constexpr int kLayerMix = 0x007201;
// Colour key: enable (bit 0), ranges (red, green, blue), blend weights.
inline constexpr int kColorKeyEnable = 0x006A01;
inline constexpr int kColorKeyRange[3] = {0x006B01, 0x006C01, 0x006D01};
inline constexpr int kColorKeyWeight[4] = {0x006E01, 0x006F01, 0x007001, 0x007101};

// Background colour (3 bytes) and background control (bit 7 always set,
// bit 0 shows the background instead of the picture).
inline constexpr int kBackgroundColor = 0x054003;
inline constexpr int kBackgroundControl = 0x054301;

// Memory-control mode: low byte channel 0's, high byte channel 1's.
inline constexpr int kMemoryControl = 0x000102;
// (ch) Input routing of the channel: 4 for inputs 2 and 3, else 0.
inline constexpr int kInputRouting = 0x072001;
// Front end of inputs 2 and 3, in the order they are programmed.
inline constexpr int kFrontEndInputs23[10] = {0x184101, 0x184A01, 0x193701, 0x193301, 0x176401,
                                              0x176501, 0x175F01, 0x172B01, 0x171601, 0x005501};

// ============================================================ windows and scaler

// (ch) Scaler frame-buffer write addresses; in this register order they hold
// the channel's buffers 3, 0, 1, 2.
inline constexpr int kScalerWrite[4] = {0x0B0804, 0x0B0C04, 0x0B1004, 0x0B1404};
inline constexpr int kScalerWriteBuffer[4] = {3, 0, 1, 2};
// (ch) Scaler frame-buffer read addresses of buffers 0, 1, 2, 3.
inline constexpr int kScalerRead[4] = {0x0B1804, 0x0B1C04, 0x0B2004, 0x0B2404};
// (ch) Scaler memory line width, write side and read side.
inline constexpr int kScalerWriteWidth = 0x0B2801;
inline constexpr int kScalerReadWidth = 0x0B2901;
// (ch) Width written to frame memory; 0 freezes the picture.
inline constexpr int kFrameWriteWidth = 0x071A02;

// ============================================================ output timing and clocks

// (ch) Output sync word and vertical total - 2 (channel 1: output 2's), and
// output 2's clock mode; the genlock steps also set and clear bits in them.
inline constexpr int kOutputSyncWord = 0x010802;
inline constexpr int kOutputVerticalTotal = 0x010C02;
inline constexpr int kOutput2ClockMode = 0x004F01;

// ============================================================ de-interlacer and noise reduction

// (add this unit's registers here)

// ============================================================ colour, gamma, sharpness, colour regions

// (ch) Bit 7 set inverts the colours.
inline constexpr int kColorInvert = 0x012001;

// ============================================================ rotation, flip, OSD planes

// (ch) Horizontal mirror: 1 on.
inline constexpr int kMirror = 0x012301;

// ============================================================ dual input and frame buffers

// (add this unit's registers here)

// ============================================================ control loop and setters

// Blend registers of the alpha functions: alpha outside both layers, each
// channel's full-area alpha (channel 0 low byte, channel 1 high byte), and
// the overlap alphas (low byte channel 0, high byte channel 1).
inline constexpr int kOutsideAlpha = 0x007402;
inline constexpr int kFullAreaAlpha[2] = {0x007602, 0x007802};
inline constexpr int kOverlapAlpha = 0x007A02;

// ============================================================ query replies and output formats

// (add this unit's registers here)

// ============================================================ logo capture

// (add this unit's registers here)

// ============================================================ histogram

// (add this unit's registers here)

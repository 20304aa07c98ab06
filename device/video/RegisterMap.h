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

// One register and the value it is given.
struct RegisterSetting {
    int address;
    int value;
};
// Chip reset: 1 holds the chip in reset, 0 releases it.
inline constexpr int kChipReset = 0x000701;
// (ch) Frame-memory map beside the scaler's: the de-interlacer's three field
// buffers, each field buffer's two halves (the second half first), the
// motion buffer and its line widths (motion x 32 | field), the two
// noise-reduction buffers and their line width.
inline constexpr int kFieldBuffer[3] = {0x0B2A04, 0x0B2E04, 0x0B3204};
inline constexpr int kFieldBufferHalves[3][2] = {{0x0B3604, 0x0B3A04}, {0x0B3E04, 0x0B4204}, {0x0B4604, 0x0B4A04}};
inline constexpr int kMotionBuffer = 0x0B4F04;
inline constexpr int kMotionFieldWidth = 0x0B4E01;
inline constexpr int kNoiseReductionBuffer[2] = {0x0B5404, 0x0B5804};
inline constexpr int kNoiseReductionWidth = 0x0B5301;
// DDR3 interface: its enable (0 while it is set up, 0x41 to run) and its
// start control, which steps through 0x80, 0xE0 and 0xF8.
inline constexpr int kDdr3Enable = 0x000601;
inline constexpr int kDdr3StartControl = 0x000301;
// DDR3 interface configuration, in the order written.
inline constexpr RegisterSetting kDdr3Configuration[] = {
    {kDdr3Enable, 0x0}, {kDdr3StartControl, 0x0}, {0x190801, 0x2}, {0x190903, 0xAE}, {0x190C01, 0x11},
    {0x190D01, 0x15}, {0x191101, 0xE}, {0x191201, 0xE}, {0x191301, 0x11}, {0x191401, 0x11}, {0x191501, 0x16},
    {0x191601, 0x16}, {0x191701, 0x19}, {0x191801, 0x19}, {0x191901, 0x1D}, {0x191A01, 0x1D}, {0x191B01, 0x21},
    {0x191C01, 0x21}, {0x191D01, 0x26}, {0x191E01, 0x26}, {0x191F01, 0x29}, {0x192001, 0x29}, {0x192101, 0x24},
    {0x192201, 0x24}, {0x192301, 0x27}, {0x192401, 0x27}, {0x192501, 0x2B}, {0x192601, 0x2B}, {0x192701, 0x2E},
    {0x192801, 0x2E}, {0x192904, 0x77777777}, {0x192D02, 0x5555}, {0x192F01, 0x0}, {0x193002, 0x0},
};
// DDR3 interface start sequence; each step is followed by a 10 ms wait.
inline constexpr RegisterSetting kDdr3StartSequence[] = {
    {kDdr3StartControl, 0x80}, {kDdr3StartControl, 0xE0}, {0x191001, 0x4}, {kDdr3StartControl, 0xF8},
    {kDdr3Enable, 0x41},
};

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
inline constexpr int kInputSyncInvert = 0x18;  // bits 3-4 of kInputSyncControl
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

// Registers of the chips on the I2C buses (one-byte register numbers, not
// the video chip's address form).
//
// HDMI receivers: reset and control (0x10 resets all registers, 1 resets,
// 0 runs), port control (bit 0), terminator control (bits 2-3 reset the
// terminators, bit 4 selects port 1), tri-state of audio and video outputs,
// HDCP key ROM control (bit 7 access, bit 6 reset).
inline constexpr int kIT6605Reset = 0x05;
inline constexpr int kIT6605PortControl = 0x06;
inline constexpr int kIT6605Terminator = 0x07;
inline constexpr int kIT6605TriState = 0x89;
inline constexpr int kIT6605HdcpRom = 0x9B;
// Receiver registers whose power-on values are replaced at set-up.
struct I2cRegisterValue {
    int reg;
    int value;
};
inline constexpr I2cRegisterValue kIT6605Defaults[] = {{0x6C, 0x03}, {0x6E, 0x0C}, {0x11, 0x11}};
// HDMI transmitters: the register that ends their set-up, written 0x01, then
// the other one 0, then 0x80.
inline constexpr int kIT6613SetupEnd = 0x0F;
inline constexpr int kIT6613SetupEndClear = 0x58;
// Front FPGA: start register, ready handshake (reads back what was written
// once the FPGA runs), and the set-up values.
inline constexpr int kFrontFpgaStart = 0;
inline constexpr int kFrontFpgaReady = 2;
inline constexpr I2cRegisterValue kFrontFpgaSetup[] = {
    {4, 49},   {5, 1},    {7, 0},    {8, 0},    {9, 0},    {10, 63},  {11, 0},   {12, 0},   {13, 3},
    {33, 2},   {128, 0},  {129, 16}, {130, 0},  {131, 16}, {132, 0},  {133, 0},  {135, 0},  {136, 0},
    {137, 0},  {138, 255},
};
// Registers the text console's full dump shows: 256 of an HDMI chip, 139 of
// the front FPGA.
inline constexpr int kI2cChipRegisterCount = 256;
inline constexpr int kFrontFpgaRegisterCount = 139;

// ============================================================ clock synthesisers, LVDS, genlock

// Genlock control of output 1: bit 0 locks to the reference, bit 6 the
// one-shot pulse.
inline constexpr int kGenlockControl = 0x010F01;
// Genlock mode of the multi-sync board: 3 locked, 0 free-running.
inline constexpr int kGenlockMode = 0x011202;
// Genlock input of the single-sync board: bit 4 on.
inline constexpr int kGenlockInput = 0x005001;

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
// (ch) Input capture: start x, start line and line count.
inline constexpr int kCaptureStartX = 0x071802;
inline constexpr int kCaptureStartLine = 0x071C02;
inline constexpr int kCaptureLineCount = 0x071E02;
// (ch) Output window on the raster: start x, width read from frame memory,
// start line and output line count.
inline constexpr int kOutputWindowStartX = 0x040802;
inline constexpr int kFrameReadWidth = 0x040A02;
inline constexpr int kOutputWindowStartLine = 0x040C02;
inline constexpr int kOutputLineCount = 0x040E02;
// (ch) Scale factors (16.16 fraction words), horizontal and vertical, up and
// down.
inline constexpr int kHorizontalUpScale = 0x044102;
inline constexpr int kVerticalUpScale = 0x044602;
inline constexpr int kHorizontalDownScale = 0x074702;
inline constexpr int kVerticalDownScale = 0x074C02;
// (ch) Scaler enables, horizontal and vertical, up and down.
inline constexpr int kHorizontalUpScalerEnable = 0x043E01;
inline constexpr int kHorizontalDownScalerEnable = 0x074401;
inline constexpr int kVerticalUpScalerEnable = 0x044301;
inline constexpr int kVerticalDownScalerEnable = 0x074901;
// Filter coefficient set number and its load command (written on channel 0;
// the command names the channel and the direction).
inline constexpr int kFilterCoefficientSet = 0x007C01;
inline constexpr int kFilterCoefficientLoad = 0x007D01;

// ============================================================ output timing and clocks

// (ch) Output sync word and vertical total - 2 (channel 1: output 2's), and
// output 2's clock mode; the genlock steps also set and clear bits in them.
inline constexpr int kOutputSyncWord = 0x010802;
inline constexpr int kOutputVerticalTotal = 0x010C02;
inline constexpr int kOutput2ClockMode = 0x004F01;
// (ch) The rest of an output's timing: horizontal total - 2, horizontal
// sync (width / 2 - 1, bit 7 negative), vertical sync (width - 1, bit 4
// negative; bit 7 genlock), first and end active pixel, first and end
// active line.
inline constexpr int kOutputHorizontalTotal = 0x010A02;
inline constexpr int kOutputHorizontalSync = 0x011001;
inline constexpr int kOutputVerticalSync = 0x011101;
inline constexpr int kOutputActiveHStart = 0x030802;
inline constexpr int kOutputActiveHEnd = 0x030A02;
inline constexpr int kOutputActiveVStart = 0x030C02;
inline constexpr int kOutputActiveVEnd = 0x030E02;
// (ch) Sync source select of an output (bit 0 and 1 also genlock).
inline constexpr int kOutputSyncSource = 0x011C01;
// (ch) Output enable and restart sequence.
inline constexpr int kOutputEnable = 0x015001;
// (ch) Field delay of a channel against its output, in units of 8 lines.
inline constexpr int kFieldDelay = 0x011E01;
// (ch) Interlace bits 0 and 3 of an output.
inline constexpr int kOutputInterlace = 0x012201;
// Output 1's pixel-clock PLL: reference, feedback and output dividers, then
// the start (1); the input PLL's reference and feedback dividers.
inline constexpr int kOutput1PllRefDiv = 0x004501;
inline constexpr int kOutput1PllFbDiv = 0x004601;
inline constexpr int kOutput1PllOutDiv = 0x004701;
inline constexpr int kOutput1PllStart = 0x004401;
inline constexpr int kInputPllRefDiv = 0x004201;
inline constexpr int kInputPllFbDiv = 0x004301;
// Output 2's pixel-clock PLL: control, then reference, feedback and output
// dividers.
inline constexpr int kOutput2PllControl = 0x004B01;
inline constexpr int kOutput2PllRefDiv = 0x004C01;
inline constexpr int kOutput2PllFbDiv = 0x004D01;
inline constexpr int kOutput2PllOutDiv = 0x004E01;

// ============================================================ de-interlacer and noise reduction

// (ch) De-interlacer line cycle (2 bytes).
inline constexpr int kIpLineCycle = 0x090802;
// (ch) Input width class of the de-interlacer: 0x20 above 1023 pixels, else
// 0x10.
inline constexpr int kIpWideInput = 0x090C01;
// (ch) Line width the de-interlacer works on: the smaller window width.
inline constexpr int kIpLineWidth = 0x090F02;
// (ch) Lines of a frame of the input.
inline constexpr int kIpFrameLines = 0x091302;
// (ch) Motion detection: enable (31 on), then the filter levels in the
// order they are written.
inline constexpr int kIpMotionEnable = 0x091501;
inline constexpr int kIpMotionFilter[8] = {0x091A01, 0x091E01, 0x091B01, 0x091F01,
                                           0x091C01, 0x092001, 0x091D01, 0x092101};
// (ch) Weight table of 64 words: address, data word (4 bytes) and commit
// (255 stores the data word at the address); the table base follows it.
inline constexpr int kIpWeightAddress = 0x092401;
inline constexpr int kIpWeightData = 0x092504;
inline constexpr int kIpWeightCommit = 0x092901;
inline constexpr int kIpWeightBase = 0x092A01;
// (ch) De-interlacer bypass: 0x81 bypassed, 0x80 in use.
inline constexpr int kIpBypass = 0x092B01;
// (ch) Pull-down control (bit 6 2:2, bit 7 2:3), 24sF control and the
// pull-down thresholds (2:2 high nibble, 2:3 low nibble).
inline constexpr int kIpPulldownControl = 0x092C01;
inline constexpr int kIp24sfControl = 0x092D01;
inline constexpr int kIpPulldownThreshold = 0x093001;
// (ch) Combing reduction: enable, then its two levels.
inline constexpr int kIpComb[3] = {0x093B01, 0x093C01, 0x093D01};
// (ch) Diagonal correction, 0x095001 to 0x096301.
inline constexpr int kIpDiagonal[20] = {
    0x095001, 0x095101, 0x095201, 0x095301, 0x095401, 0x095501, 0x095601, 0x095701,
    0x095801, 0x095901, 0x095A01, 0x095B01, 0x095C01, 0x095D01, 0x095E01, 0x095F01,
    0x096001, 0x096101, 0x096201, 0x096301};
// (ch) De-interlacer path control: 0 switches the path off.
inline constexpr int kIpPathControl = 0x096401;
// (ch) Pull-down and field-processing set of the rows that have one, in the
// order it is written.
inline constexpr int kIpFieldSet[29] = {
    0x092E01, 0x092F01, 0x093101, 0x093201, 0x093301, 0x093401, 0x093501, 0x093601,
    0x093701, 0x093801, 0x093901, 0x093A01, 0x094401, 0x094501, 0x094601, 0x094701,
    0x094801, 0x093E01, 0x093F01, 0x094001, 0x094101, 0x094201, kIpPathControl, 0x096501,
    0x096602, 0x096801, 0x096901, 0x096A01, 0x096B01};
// (ch) Input scan configuration: 0 progressive, 0x80 interlaced, 0x8C
// interlaced onto an interlaced output.
inline constexpr int kInputScanControl = 0x071001;
// (ch) De-interlacer frame memory: four field addresses.
inline constexpr int kIpFrameMemory[4] = {0x0B3604, 0x0B3A04, 0x0B3E04, 0x0B4204};
// De-interlacer memory enable, written 0x41 (channel 0 only).
inline constexpr int kIpMemoryEnable = 0x004101;
// (ch) Temporal noise reduction: mode, then its curve, 0x0A0801 to 0x0A1401.
inline constexpr int kNrTemporal[13] = {
    0x0A0801, 0x0A0901, 0x0A0A01, 0x0A0B01, 0x0A0C01, 0x0A0D01, 0x0A0E01, 0x0A0F01,
    0x0A1001, 0x0A1101, 0x0A1201, 0x0A1301, 0x0A1401};
// (ch) Mosquito noise reduction: enable, then its set, 0x0A1501 to 0x0A3B01.
inline constexpr int kNrMosquito[39] = {
    0x0A1501, 0x0A1601, 0x0A1701, 0x0A1801, 0x0A1901, 0x0A1A01, 0x0A1B01, 0x0A1C01,
    0x0A1D01, 0x0A1E01, 0x0A1F01, 0x0A2001, 0x0A2101, 0x0A2201, 0x0A2301, 0x0A2401,
    0x0A2501, 0x0A2601, 0x0A2701, 0x0A2801, 0x0A2901, 0x0A2A01, 0x0A2B01, 0x0A2C01,
    0x0A2D01, 0x0A2E01, 0x0A2F01, 0x0A3001, 0x0A3101, 0x0A3201, 0x0A3301, 0x0A3401,
    0x0A3501, 0x0A3601, 0x0A3701, 0x0A3801, 0x0A3901, 0x0A3A01, 0x0A3B01};
// (ch) Block noise reduction: mode word (0 interlaced off, 0x8000
// progressive off), then the block set in the order it is written.
inline constexpr int kNrBlockMode = 0x0A4502;
inline constexpr int kNrBlockSet[39] = {
    0x0A4701, 0x0A4801, 0x0A4901, 0x0A4A01, 0x0A4B01, 0x0A4C01, 0x0A4D01, 0x0A4E01,
    0x0A4F01, 0x0A5001, 0x0A5101, 0x0A5201, 0x0A5301, 0x0A5401, 0x0A5501, 0x0A5601,
    0x0A5701, 0x0A5801, 0x0A5902, 0x0A5B02, 0x0A5D01, 0x0A5E01, 0x0A5F01, 0x0A6002,
    0x0A6202, 0x0A6401, 0x0A6501, 0x0A6601, 0x0A6701, 0x0A6802, 0x0A6A02, 0x0A6C02,
    0x0A6E02, 0x0A7001, 0x0A7101, 0x0A7201, 0x0A7302, 0x0A7501, 0x0A7601};
// (ch) Horizontal and vertical noise reduction: enable (bit 4 vertical,
// bit 0 horizontal), then each direction's pair of levels.
inline constexpr int kNrHvEnable = 0x0A7B01;
inline constexpr int kNrVertical[2] = {0x0A7C01, 0x0A7D01};
inline constexpr int kNrHorizontal[2] = {0x0A7E01, 0x0A7F01};

// ============================================================ colour, gamma, sharpness, colour regions

// (ch) Bit 7 set inverts the colours.
inline constexpr int kColorInvert = 0x012001;
// (ch) Y, U and V gains (11 bits, 512 unity).
inline constexpr int kColorGainY = 0x072402;
inline constexpr int kColorGainU = 0x072202;
inline constexpr int kColorGainV = 0x072602;
// (ch) Brightness of R, G, B (12-bit two's complement).
inline constexpr int kBrightness[3] = {0x052202, 0x052402, 0x052602};
// (ch) Contrast gains of R, G, B (11 bits, 512 unity).
inline constexpr int kContrast[3] = {0x051C02, 0x051E02, 0x052002};
// (ch) Cleared by every colour set-up.
inline constexpr int kColorClear = 0x097401;
// (ch) Colour-format byte: 0xA0 for input format 0, else 0x20, with bit 0.
inline constexpr int kColorFormat = 0x072101;
// (ch) Colour-space matrix in units of 1/8192: Cr to R, Cb to B, the two
// G terms, then the hue terms; and the three colour-temperature gains.
inline constexpr int kColorMatrix[6] = {0x055802, 0x055A02, 0x055C02, 0x055E02, 0x056002, 0x056202};
inline constexpr int kColorMatrixGain[3] = {0x056402, 0x056602, 0x056802};
// (ch) Gamma tables 1 and 2: control (0x3C00 opens a load, 0x0301 ends it),
// address (written 0 twice) and the data port.
inline constexpr int kGamma1Control = 0x033B02;
inline constexpr int kGamma1Address = 0x033F01;
inline constexpr int kGamma1Data = 0x034001;
inline constexpr int kGamma2Control = 0x034102;
inline constexpr int kGamma2Address = 0x034501;
inline constexpr int kGamma2Data = 0x034601;
// Curve choice of each table, for channel 0 and channel 1 (0x40 no curve,
// else the curve number); channel 1's own copies of the first pair, reached
// through channel 0, in display modes 4 and 5.
inline constexpr int kGamma1Curve[2] = {0x033D01, 0x033E01};
inline constexpr int kGamma2Curve[2] = {0x034301, 0x034401};
inline constexpr int kGamma1CurveOfChannel1Set = 0x0E3D01;
inline constexpr int kGamma2CurveOfChannel1Set = 0x0E4301;
// (ch) Sharpness filters: mode (0 off, 1 softening, 2 sharpening), index
// and five coefficients, horizontal and vertical.
inline constexpr int kSharpnessHMode = 0x041001;
inline constexpr int kSharpnessHIndex = 0x041101;
inline constexpr int kSharpnessHCoefficient[5] = {0x041401, 0x041501, 0x041601, 0x041701, 0x041801};
inline constexpr int kSharpnessVMode = 0x041901;
inline constexpr int kSharpnessVIndex = 0x041A01;
inline constexpr int kSharpnessVCoefficient[5] = {0x041D01, 0x041E01, 0x041F01, 0x042001, 0x042101};
// (ch) Colour-region table: control, entry address (low byte, then high
// byte) and the data port (four bytes an entry).
inline constexpr int kColorRegionControl = 0x054B01;
inline constexpr int kColorRegionAddress = 0x054C01;
inline constexpr int kColorRegionData = 0x054D01;

// ============================================================ rotation, flip, OSD planes

// (ch) Horizontal mirror: 1 on.
inline constexpr int kMirror = 0x012301;

// (ch) Rotation engine: its four output buffers (rotation buffers 4 to 7),
// its four input buffers (rotation buffers 0 to 3), and its line widths
// (output side, input side). The bring-up loads them from PS_MEM_RT and
// PS_MWI_RT.
inline constexpr int kRotationOutputBuffer[4] = {0x0B5C04, 0x0B6004, 0x0B6404, 0x0B6804};
inline constexpr int kRotationInputBuffer[4] = {0x0B6C04, 0x0B7004, 0x0B7404, 0x0B7804};
inline constexpr int kRotationWidth[2] = {0x0B7C01, 0x0B7D01};
// (ch) Rotation mode: 0 off, bit 0 on (3 and 1 select the two layouts).
inline constexpr int kRotationMode = 0x016701;
// (ch) Rotation engine sizes: the lines it reads and the line length it
// writes.
inline constexpr int kRotationSize[2] = {0x016802, 0x016A02};
// (ch) Rotation engine set-up, always 16.
inline constexpr int kRotationSetup = 0x016C02;

// OSD engine (channel 0): set-up, control (bits 0-2 the operation: 1 fill,
// 2 copy, 3 characters; bit 5 used by the histogram), enable, fill value
// (3 bytes), destination address (the frame-memory write address), the
// line widths of the planes and of the read side, the fill size less one,
// and the status (bit 0 set while busy).
inline constexpr int kOsdSetup = 0x001D01;
inline constexpr int kOsdControl = 0x001E01;
inline constexpr int kOsdEnable = 0x001F01;
inline constexpr int kOsdFillValue = 0x002003;
inline constexpr int kOsdDestination = kFrameMemoryWriteAddress;
inline constexpr int kOsdPlaneWidth[2] = {0x002E01, 0x003001};
inline constexpr int kOsdReadWidth = 0x003101;
inline constexpr int kOsdFillWidth = 0x003302;
inline constexpr int kOsdFillHeight = 0x003502;
inline constexpr int kOsdStatus = 0x002C01;
// OSD mixer of each output (channel 0: output 1, channel 1: output 2): line
// width, the colour shown as transparent (four bytes), and its 24 one-byte
// blend registers from the first one up.
inline constexpr int kOsdMixerWidth = 0x021B01;
inline constexpr int kOsdTransparent[4] = {0x020B01, 0x020C01, 0x020D01, 0x020E01};
inline constexpr int kOsdMixerBlend = 0x022001;
inline constexpr int kOsdMixerBlendCount = 24;

// ============================================================ dual input and frame buffers

// Input split of dual-input mode, in the order they are programmed (written
// on channel 0).
inline constexpr int kInputSplit[6] = {0x005A01, 0x005B01, 0x005C02, 0x005E02, 0x006001, 0x006101};

// ============================================================ control loop and setters

// Blend registers of the alpha functions: alpha outside both layers, each
// channel's full-area alpha (channel 0 low byte, channel 1 high byte), and
// the overlap alphas (low byte channel 0, high byte channel 1).
inline constexpr int kOutsideAlpha = 0x007402;
inline constexpr int kFullAreaAlpha[2] = {0x007602, 0x007802};
inline constexpr int kOverlapAlpha = 0x007A02;

// ============================================================ query replies and output formats

// (ch) Wide output: 0x80 for an active width above 2176 pixels.
inline constexpr int kWideOutput = 0x017F01;

// ============================================================ logo capture

// Read burst of the frame-memory port (channel 0): 1 starts it, and reads of
// the data register then begin at the byte after the read address; bit 3
// reads 1 while the burst is being prepared; 0 ends it.
inline constexpr int kFrameMemoryReadControl = 0x002B01;

// ============================================================ histogram

// (ch) Count scale of the brightness histogram: 16 + a code of 0 to 10.
inline constexpr int kHistogramScale = 0x054701;
// The eight brightness-bin counts of channel 0 / channel 1, one byte each,
// all read on channel 0.
inline constexpr int kHistogramBins[2] = {0x1B0801, 0x1B1001};
// OSD palette of an output: index (written 0), data (768 bytes in turn, red,
// green, blue of each colour) and the load that follows them (0x40).
inline constexpr int kOsdPaletteIndex = 0x021C01;
inline constexpr int kOsdPaletteData = 0x021D01;
inline constexpr int kOsdPaletteLoad = 0x020A01;
// (ch) OSD window of an output: control (bit 1 on), plane start address,
// horizontal start, width, vertical start, height.
inline constexpr int kOsdWindowControl = 0x020901;
inline constexpr int kOsdWindowAddress = 0x021704;
inline constexpr int kOsdWindowHStart = 0x020F02;
inline constexpr int kOsdWindowWidth = 0x021102;
inline constexpr int kOsdWindowVStart = 0x021302;
inline constexpr int kOsdWindowHeight = 0x021502;

// ============================================================ bring-up: fixed register set

// After the other sections: some of these registers have names above.
// (ch) Fixed values of each channel's register set, in the order written.
inline constexpr RegisterSetting kFixedChannelRegisters[] = {
    {0x011801, 0x20}, {0x011E01, 0x30}, {0x050801, 0x10}, {0x055701, 0x1}, {kBackgroundControl, 0x80},
    {0x051C02, 0x200}, {0x051E02, 0x200}, {0x052002, 0x200}, {0x074301, 0x2}, {0x073102, 0x1B36}, {0x073302, 0x5B8C},
    {0x073502, 0x93E}, {0x073702, 0xF155}, {0x073902, 0xCEAB}, {0x073B02, 0x4000}, {0x073D02, 0x4000},
    {0x073F02, 0xC5DD}, {0x074102, 0xFA23}, {0x072202, 0x200}, {0x072402, 0x200}, {0x072602, 0x200}, {0x072E01, 0x0},
    {0x072F01, 0x4}, {0x073001, 0x8}, {0x054E01, 0x0}, {0x054F01, 0x0}, {0x055001, 0x0}, {0x055101, 0xFF},
    {0x055201, 0xFF}, {0x055301, 0xFF}, {0x055401, 0xFF}, {0x055501, 0xFF}, {0x055601, 0xFF}, {0x041101, 0x0},
    {0x041201, 0xC5}, {0x041301, 0xC8}, {0x041401, 0x32}, {0x041501, 0x37}, {0x041601, 0x3A}, {0x041701, 0x3D},
    {0x041A01, 0x0}, {0x041B01, 0xC5}, {0x041C01, 0xC8}, {0x041D01, 0x32}, {0x041E01, 0x37}, {0x041F01, 0x3A},
    {0x042001, 0x3D}, {0x090A02, 0xFFF}, {0x090D02, 0x40}, {0x091102, 0x10}, {0x091501, 0x1F}, {0x091601, 0x1},
    {0x091701, 0x1}, {0x091801, 0x2}, {0x091901, 0x8}, {0x091A01, 0x8}, {0x091B01, 0x8}, {0x091C01, 0x10},
    {0x091D01, 0x18}, {0x091E01, 0x8}, {0x091F01, 0x8}, {0x092001, 0x10}, {0x092101, 0x18}, {0x092201, 0x0},
    {0x092301, 0x1}, {0x097401, 0x0}, {0x097601, 0x40}, {0x097701, 0x0}, {0x097801, 0x8}, {0x097901, 0x0},
    {0x097A01, 0x0}, {0x097B01, 0x0}, {0x097C01, 0x0}, {0x097D01, 0x0}, {kMeasurementControl, 0x83},
};
// Fixed values written once on channel 0's register set, in the order written.
inline constexpr RegisterSetting kFixedChipRegisters[] = {
    {0x183101, 0x8F}, {0x181301, 0xCB}, {0x181A01, 0xA}, {0x183201, 0xCF}, {0x183401, 0x1F}, {0x183501, 0x9},
    {0x185001, 0x89}, {0x185102, 0x8C00}, {0x185601, 0xE5}, {0x185C01, 0x4}, {0x185D01, 0xA}, {0x186701, 0x11},
    {0x193801, 0x7}, {0x193901, 0x0}, {0x193A01, 0x4}, {0x193B01, 0x8}, {0x193C01, 0x0}, {0x193D01, 0x4},
    {0x193E01, 0x8}, {0x193F01, 0x0}, {0x194001, 0x4}, {0x194101, 0x8}, {kOutsideAlpha, 0x40},
    {kFullAreaAlpha[0], 0x40}, {kFullAreaAlpha[1], 0x4000}, {kOverlapAlpha, 0x4000}, {0x004801, 0x45},
    {0x043C01, 0x8}, {0x0F3C01, 0x8},
};

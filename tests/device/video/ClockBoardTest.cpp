// The board's clock synthesisers, LVDS transmitters and genlock, read back
// from the simulated board's pins: the word each synthesiser latched and the
// frequency it gives, the LVDS mode pins, the clock switch and the genlock
// line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SimulatedBoardFixture.h"
#include "device/video/LVDS.h"
#include "device/video/drvICS307M.h"
#include "device/video/set_Genlock.h"
#include "platform/board/SimulatedOutputPins.h"

namespace {

using board::GenlockLine;
using board::PixelClockSource;

// Fixture that runs the base board setup and then InitICS307M, so each test starts from the
// synthesisers' initialised pins with no word latched yet.
class ClockSynthesiser : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        InitICS307M();
    }

    // Shorthand for the simulated synthesisers' state per index 0 to 2: the word each latched, how
    // many times it latched, and the frequency that word gives.
    const board::SimulatedSynthesisers& Synthesisers() const { return sim_->Synthesisers(); }
};

// Init leaves pins 23 to 29 as outputs driven high and pin 22 as an output driven low, and latches
// nothing into any of the three synthesisers.
TEST_F(ClockSynthesiser, SetUpLeavesEveryLineAnOutputAtItsIdleLevel) {
    for (int pin : {23, 24, 25, 26, 27, 28, 29}) {
        EXPECT_TRUE(sim_->ChipPinIsOutput(pin)) << pin;
        EXPECT_TRUE(sim_->ChipPinLevel(pin)) << pin;
    }
    EXPECT_TRUE(sim_->ChipPinIsOutput(22));
    EXPECT_FALSE(sim_->ChipPinLevel(22));
    for (int s = 0; s < 3; ++s) EXPECT_EQ(Synthesisers().Programmings(s), 0) << s;
}

TEST_F(ClockSynthesiser, NearestDividerPairIsLatchedByTheSynthesiserAsked) {
    const struct {
        int synthesiser;
        int frequencyHz;
        std::uint32_t word;  // 0: no pair, nothing programmed
        double errorHz;      // of the frequency the latched word gives
    } cases[] = {
        {0, 27000000, 0x333E21, 5},     {1, 27000000, 0x333E21, 5},    {2, 48000000, 0x33C8BB, 1200},
        {0, 74250000, 0x33B1A1, 100},   {1, 100000000, 0x33D49D, 4000}, {0, 148500000, 0, 0},
        {1, 108000000, 0, 0},           {2, -27000000, 0, 0},          {0, 0, 0, 0},
    };
    // Each case snapshots all three programming counts and the target's word before the call, so
    // the checks below measure only this call. Cases run in order on the same board, so a case
    // with no pair compares against the word an earlier case left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequencyHz);
        int before[3];
        for (int s = 0; s < 3; ++s) before[s] = Synthesisers().Programmings(s);
        const std::uint32_t previousWord = Synthesisers().Word(c.synthesiser);
        // Stdout is captured because a frequency with no divider pair is reported by a printed
        // line rather than by a return value.
        testing::internal::CaptureStdout();
        SetClockICS307M(c.synthesiser, c.frequencyHz);
        const std::string printed = testing::internal::GetCapturedStdout();
        for (int s = 0; s < 3; ++s) {
            // Exactly one latch is expected, on the synthesiser asked, and only when a pair
            // exists; for {2, 48000000} synthesiser 2's count rises by one while 0 and 1 stay put.
            const int latched = c.word != 0 && s == c.synthesiser ? 1 : 0;
            EXPECT_EQ(Synthesisers().Programmings(s), before[s] + latched) << "synthesiser " << s;
        }
        // The word-0 cases (148.5 MHz, 108 MHz, a negative and a zero frequency) must print the
        // message ending in CR LF and leave the earlier word in place.
        if (c.word == 0) {
            EXPECT_EQ(printed, "No Value Set To ICS307M\r\n");
            EXPECT_EQ(Synthesisers().Word(c.synthesiser), previousWord);
            continue;
        }
        EXPECT_EQ(printed, "");
        EXPECT_EQ(Synthesisers().Word(c.synthesiser), c.word) << std::hex << Synthesisers().Word(c.synthesiser);
        // The latched word is checked both bit for bit and by the frequency it yields, within the
        // case's errorHz; for example 0x33B1A1 must give 74250000 within 100 Hz.
        EXPECT_NEAR(Synthesisers().FrequencyHz(c.synthesiser), c.frequencyHz, c.errorHz);
    }
}

// Programming synthesiser 0 after 1 must leave 1's latched word 0x33B1A1 as it was.
TEST_F(ClockSynthesiser, SharedLinesLeaveTheOtherSynthesiserItsWord) {
    SetClockICS307M(1, 74250000);
    SetClockICS307M(0, 27000000);
    EXPECT_EQ(Synthesisers().Word(1), 0x33B1A1u);
    EXPECT_EQ(Synthesisers().Word(0), 0x333E21u);
}

// Logs are cleared first so the init's writes do not count. Indices -1, 3 and 255 through every
// entry point, the single-line ones included, must produce no chip write at all.
TEST_F(ClockSynthesiser, UnknownSynthesiserDrivesNoLine) {
    sim_->ClearLogs();
    for (int s : {-1, 3, 255}) {
        SetClockICS307M(s, 27000000);
        ProgramICS307M(s, 0x333E2100);
        SendByteICS307M(s, 0xFF);
        SET_ICS307_STROBE(s);
        RESET_ICS307_DATA(s);
    }
    EXPECT_TRUE(sim_->ChipWrites().empty());
}

// Synthesiser 2's strobe is pin 29 and its clock pin 27, and synthesiser 1's data is pin 24; RESET
// drives a pin low and SET drives it high.
TEST_F(ClockSynthesiser, SingleLineFunctionsDriveTheirSynthesisersPins) {
    RESET_ICS307_STROBE(2);
    RESET_ICS307_SCLK(2);
    RESET_ICS307_DATA(1);
    EXPECT_FALSE(sim_->ChipPinLevel(29));
    EXPECT_FALSE(sim_->ChipPinLevel(27));
    EXPECT_FALSE(sim_->ChipPinLevel(24));
    SET_ICS307_DATA(1);
    SET_ICS307_SCLK(2);
    SET_ICS307_STROBE(2);
    EXPECT_TRUE(sim_->ChipPinLevel(24));
    EXPECT_TRUE(sim_->ChipPinLevel(27));
    EXPECT_TRUE(sim_->ChipPinLevel(29));
}

TEST_F(ClockSynthesiser, SearchForAnotherCrystalAnswersThePair) {
    // The search returns the pair packed as 33 in the upper 16 bits and 124 in the lower, and
    // leaves on synthesiser 2 the same word SetClockICS307M latched for 27 MHz.
    EXPECT_EQ(GetDivMulICS307M(2, 14318180, 27000000), 33 * 65536 + 124);
    EXPECT_EQ(Synthesisers().Word(2), 0x333E21u);
    // Too slow a crystal leaves no reference divider to try.
    EXPECT_EQ(GetDivMulICS307M(0, 300000, 27000000), 0);
    // A zero crystal frequency also returns 0.
    EXPECT_EQ(GetDivMulICS307M(0, 0, 27000000), 0);
    // An unreachable target returns 0 too, and synthesiser 0's count of 0 shows that none of the
    // three failed searches latched a word.
    EXPECT_EQ(GetDivMulICS307M(0, 14318180, 148500000), 0);
    EXPECT_EQ(Synthesisers().Programmings(0), 0);
}

// ---------------------------------------------------------------- LVDS

using Lvds = SimulatedBoardTest;

// The processor pins written since the logs were cleared, as (pin, level).
std::vector<std::pair<int, int>> PinWrites(const board::SimulatedBoard& sim) {
    std::vector<std::pair<int, int>> writes;
    for (const auto& access : sim.GpioLog()) {
        // Keeps only write requests; record[0] holds the pin and record[3] the level written.
        if (access.request == board::kGpioWriteRequest) writes.emplace_back(access.record[0], access.record[3]);
    }
    return writes;
}

TEST_F(Lvds, ModeDrivesTheOutputsModePinsAfterItsControlPair) {
    using Writes = std::vector<std::pair<int, int>>;
    const struct {
        int output;
        int mode;
        Writes writes;
        int decoded;  // the mode the transmitter then runs in
    } cases[] = {
        {0, 0, {{49, 0}, {50, 1}, {47, 1}, {48, 1}}, 0},
        {0, 1, {{49, 0}, {50, 1}, {47, 0}, {48, 1}}, 1},
        {0, 2, {{49, 0}, {50, 1}, {47, 1}, {48, 0}}, 2},
        {0, 3, {{49, 0}, {50, 1}, {47, 0}, {48, 0}}, 3},
        {0, 4, {{49, 0}, {50, 1}}, 3},
        {1, 0, {{45, 0}, {46, 1}, {43, 1}, {44, 1}}, 0},
        {1, 2, {{45, 0}, {46, 1}, {43, 1}, {44, 0}}, 2},
        {1, -1, {{45, 0}, {46, 1}}, 2},
    };
    // Each mode writes the control pair, 49 low then 50 high, then pins 47 and 48 with the mode's
    // bits inverted: mode 1 drives 47 low, mode 2 drives 48 low, mode 3 both. Modes 4 and -1 write
    // only the control pair, so the decoded mode is whatever the previous case left (3 and 2), and
    // the cases' order matters.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.output << " mode " << c.mode);
        // Only the log is cleared between cases, not the pin levels, which is why an unwritten
        // mode pin keeps its earlier level.
        sim_->ClearLogs();
        Set_LVDS_Mode(c.output, c.mode);
        EXPECT_EQ(PinWrites(*sim_), c.writes);
        EXPECT_EQ(board::SimulatedLvdsMode(*sim_, c.output), c.decoded);
    }
}

TEST_F(Lvds, OutputOtherThanZeroAndOneDrivesNothing) {
    // Not even an option or read access may reach the GPIO log for outputs -1, 2 and 7.
    for (int output : {-1, 2, 7}) Set_LVDS_Mode(output, 2);
    EXPECT_TRUE(sim_->GpioLog().empty());
}

TEST_F(Lvds, SetUpEnablesTheOutputsInProgressiveMode) {
    LVDS_IO_Init();
    EXPECT_TRUE(board::SimulatedLvdsEnabled(*sim_));
    std::vector<int> options;
    for (const auto& access : sim_->GpioLog()) {
        // Only the first eight option requests are compared: output 0's pins 47 to 50, then output
        // 1's pins 43 to 46.
        if (access.request == board::kGpioOptionRequest && options.size() < 8) options.push_back(access.record[0]);
    }
    EXPECT_EQ(options, (std::vector<int>{47, 48, 49, 50, 43, 44, 45, 46}));
    // Init leaves both transmitters decoding mode 2.
    EXPECT_EQ(board::SimulatedLvdsMode(*sim_, 0), 2);
    EXPECT_EQ(board::SimulatedLvdsMode(*sim_, 1), 2);

    // Zero disables the outputs and any non-zero value, here 5, enables them.
    LVDS_Output_Control(0);
    EXPECT_FALSE(board::SimulatedLvdsEnabled(*sim_));
    LVDS_Output_Control(5);
    EXPECT_TRUE(board::SimulatedLvdsEnabled(*sim_));
    // iEBsetLVDS hands back its argument unchanged, even a negative one.
    EXPECT_EQ(iEBsetLVDS(-7), -7);
}

// ---------------------------------------------------------------- genlock

class Genlock : public SimulatedBoardTest {
protected:
    // Each test starts from a reset genlock state and an initialised ADG794 switch before any
    // variant is detected.
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        set_Genlock_Reset();
        ADG794_IO_Init();
    }

    // Detects the board variant with pin 20 at `level`; what it printed.
    std::string Detect(bool level) {
        // Pin 20 is set as an input at the wanted level before detection reads it; the printed
        // text is returned for comparison.
        sim_->SetChipPinInput(20, level);
        testing::internal::CaptureStdout();
        genlock_GPIO_Init();
        return testing::internal::GetCapturedStdout();
    }

    std::uint32_t Reg(std::uint32_t address, int ch) const {
        // Channel 1's copy of a register sits 11 << 16 above channel 0's, so 0x011C01 on channel 1
        // is 0x0C1C01, the address preset directly in the variant test.
        return sim_->Register(address + (ch == 1 ? 11u << 16 : 0u));
    }
};

TEST_F(Genlock, VariantIsToldByPin20) {
    const struct {
        bool pin20;
        unsigned char type;
        const char* printed;
        GenlockLine line;
    } cases[] = {
        {true, 1, "GENLOCK_MULT_SYNC\n", GenlockLine::Input},
        {false, 0, "GENLOCK_NO_MULT_SYNC\n", GenlockLine::High},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        // Both channels' 0x011C01 start at 0x40, so the expected 0x42 shows that detection sets
        // bit 1 and keeps the other bits.
        sim_->SetRegister(0x011C01, 0x40);
        sim_->SetRegister(0x0C1C01, 0x40);
        const std::uint64_t start = clock_.NowUs();
        EXPECT_EQ(Detect(c.pin20), c.printed);
        EXPECT_EQ(GENLOCK_Type, c.type);
        EXPECT_EQ(board::SimulatedGenlockLine(*sim_), c.line);
        // Pin 20 stays an input in both variants; only the genlock line's state differs.
        EXPECT_FALSE(sim_->ChipPinIsOutput(20));
        EXPECT_EQ(Reg(0x011C01, 0), 0x42u);
        EXPECT_EQ(Reg(0x011C01, 1), 0x42u);
        // Detection advances the simulated clock by exactly 10000 microseconds.
        EXPECT_EQ(clock_.NowUs() - start, 10000u);
    }
}

TEST_F(Genlock, OnAndOffSetTheVariantsRegistersAndClock) {
    // Registers touched by either variant, each with its channel.
    using Place = std::pair<std::uint32_t, int>;
    // The low byte of each address is taken as the register's width in bytes, 1 or 2, when seeding
    // and checking below.
    const std::vector<Place> places = {
        {0x010802, 0}, {0x010F01, 0}, {0x011C01, 0}, {0x011101, 0}, {0x011202, 0}, {0x010C02, 0},
        {0x004F01, 0}, {0x005001, 0}, {0x010C02, 1}, {0x011C01, 1}, {0x010802, 1}, {0x070901, 1},
        {0x070A02, 1},
    };
    const struct {
        const char* name;
        bool pin20;
        int on;
        std::uint32_t start;  // every register above before the switch
        std::map<Place, std::uint32_t> changed;  // the rest keep `start`
        PixelClockSource clock;
        GenlockLine line;
    } cases[] = {
        {"multi-sync board on",
         true,
         1,
         0x0000,
         {{{0x010802, 0}, 0x302},
          {{0x010F01, 0}, 0x01},
          {{0x011C01, 0}, 0x02},
          {{0x011101, 0}, 0x80},
          {{0x011202, 0}, 3},
          {{0x010C02, 0}, 0x3FFF},
          {{0x010C02, 1}, 0x3FFF},
          {{0x011C01, 1}, 0x03},
          {{0x010802, 1}, 0x1800},
          {{0x070901, 1}, 0x02},
          {{0x070A02, 1}, 3}},
         PixelClockSource::Genlock,
         GenlockLine::Input},
        {"multi-sync board off: masks keep only the bits they name",
         true,
         0,
         0xFFFF,
         {{{0x010802, 0}, 0xFD},
          {{0x010F01, 0}, 0xFE},
          {{0x011101, 0}, 0x7F},
          {{0x011202, 0}, 0},
          {{0x010C02, 0}, 1123},
          {{0x010C02, 1}, 748},
          {{0x011C01, 1}, 0xFE},
          {{0x010802, 1}, 0xF7FF},
          {{0x070901, 1}, 0xFD},
          {{0x070A02, 1}, 0x8000}},
         PixelClockSource::Internal,
         GenlockLine::Input},
        {"single-sync board on",
         false,
         1,
         0x0000,
         {{{0x005001, 0}, 0x10}, {{0x011C01, 0}, 0x02}, {{0x011C01, 1}, 0x02}, {{0x010802, 1}, 0x1800}},
         PixelClockSource::Genlock,
         GenlockLine::Low},
        {"single-sync board on clears the separate output-2 clock",
         false,
         1,
         0xFFFF,
         {{{0x004F01, 0}, 0xF7}},
         PixelClockSource::Genlock,
         GenlockLine::Low},
        {"single-sync board off only releases the line and the clock",
         false,
         0,
         0x1234,
         {},
         PixelClockSource::Internal,
         GenlockLine::High},
    };
    // Each case re-detects its variant, sets the panels' vertical cycles to 1125 and 750, seeds
    // every place with start, switches genlock and then checks every place, so a register the case
    // does not list must keep its seed. In the multi-sync off case, 1123 and 748 are those cycles
    // less 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Detect(c.pin20);
        PS_PANEL_VS_CYCL = 1125;
        P2_PANEL_VS_CYCL = 750;
        for (const auto& [address, ch] : places) {
            // One-byte registers are seeded with the low byte of start, so 0xFFFF seeds them with
            // 0xFF.
            const std::uint32_t width = address & 0xFF;
            sim_->SetRegister(address + (ch == 1 ? 11u << 16 : 0u), width == 1 ? (c.start & 0xFF) : c.start);
        }
        set_Genlock(c.on);
        for (const auto& place : places) {
            const auto [address, ch] = place;
            const auto it = c.changed.find(place);
            const std::uint32_t width = address & 0xFF;
            const std::uint32_t expected = it != c.changed.end() ? it->second : width == 1 ? (c.start & 0xFF) : c.start;
            EXPECT_EQ(Reg(address, ch), expected) << std::hex << address << " ch " << ch;
        }
        EXPECT_EQ(board::SimulatedPixelClockSource(*sim_), c.clock);
        EXPECT_EQ(board::SimulatedGenlockLine(*sim_), c.line);
        // The flag reads 0 after set_Genlock whether it switched genlock on or off.
        EXPECT_EQ(PM_GENLOCK_ON_OFF, 0);
    }
}

}  // namespace

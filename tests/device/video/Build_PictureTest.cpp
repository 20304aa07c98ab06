/*
 * Checks the two frame-sync waits and the picture build against a simulated board whose chip
 * writes and reads are logged. FrameWaits turns the periodic status bits off, then scripts the
 * values the status register returns, and checks three things: how many polls were made, how far
 * the simulated clock moved, and which mask was written to the clear register. PictureBuild hooks
 * every chip write and records landmark writes by name, so a test can compare the order of build
 * steps. TakeTrace hands over that record and clears the simulator logs, so each build is checked
 * on its own. The other tests set PM_ and PI_ globals, call build_picture or set_mct, and read
 * registers back with Reg and Writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "InputDetectionFixture.h"
#include "SimulatedBoardFixture.h"
#include "device/video/Build_Picture.h"
#include "device/video/Chip_Wait.h"
#include "device/video/Get_Input.h"

namespace {

// The register each wait writes its mask to before it polls; ClearWrites expects exactly one such
// write per wait.
constexpr std::uint32_t kClear = 0x177404;
// The status register that the waits poll; each poll is one read of it.
constexpr std::uint32_t kStatus = 0x177C04;

// Fixture for wait1_povs and wait1_pivs; both helpers below look only at the logs gathered since
// the last ClearLogs.
class FrameWaits : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        sim_->SetPeriodicBits(kStatus, 0x07, 0);  // no frame syncs unless a case scripts them
    }

    // Counts reads of kStatus and skips writes, so the result is the number of polls the wait
    // made.
    int StatusReads() const {
        int reads = 0;
        for (const auto& access : sim_->ChipLog()) reads += !access.write && access.Address() == kStatus ? 1 : 0;
        return reads;
    }

    // Values written to kClear, in write order; a single wait should leave a one-element vector.
    std::vector<std::uint32_t> ClearWrites() const {
        std::vector<std::uint32_t> values;
        for (const auto& access : sim_->ChipWrites()) {
            if (access.Address() == kClear) values.push_back(access.value);
        }
        return values;
    }
};

// A wait ends on the first status read that holds every bit it needs, or gives up after 150 reads.
TEST_F(FrameWaits, EndAtTheStatusBitOrAtTheBound) {
    // clear is the mask expected at kClear; reads is the number of polls expected.
    struct Case {
        const char* name;
        int channel;  // -1: output sync wait
        std::vector<std::uint32_t> status;
        std::uint32_t clear;
        int reads;
    };
    // The output wait needs only bit 0x04, so 0x03 and 0xF0 don't end it. Channel 0 needs all of
    // 0xF1, so 0x01 and 0xF0 alone are not enough. Channel 1 needs 0xF2, which 0xF1 never covers.
    const Case cases[] = {
        {"output sync at once", -1, {0x04}, 0xF4, 1},
        {"output sync on the fourth poll", -1, {0, 0x03, 0xF0, 0x04}, 0xF4, 4},
        {"output sync never", -1, {}, 0xF4, 150},
        {"input sync ch 0 needs every bit of its mask", 0, {0x01, 0xF0, 0xF1}, 0xF1, 3},
        {"input sync ch 1", 1, {0xF2}, 0xF2, 1},
        {"input sync of the other channel is not enough", 1, {0xF1, 0xF1}, 0xF2, 150},
    };
    for (const auto& c : cases) {
        sim_->ClearLogs();
        // Reads beyond the scripted list fall back to the register, whose periodic bits were
        // switched off in SetUp.
        sim_->ScriptReads(kStatus, c.status);
        const std::uint64_t start = clock_.NowUs();
        if (c.channel < 0) {
            wait1_povs();
        } else {
            wait1_pivs(c.channel);
        }
        EXPECT_EQ(StatusReads(), c.reads) << c.name;
        // Polls are 100 us apart, and no delay follows the poll that succeeds: the fourth poll
        // ends at 3 x 100 = 300 us. A wait that runs out also sleeps after its last poll, giving
        // 150 x 100 = 15000 us.
        EXPECT_EQ(clock_.NowUs() - start, std::uint64_t(c.reads == 150 ? 150 : c.reads - 1) * 100) << c.name;
        EXPECT_EQ(ClearWrites(), std::vector<std::uint32_t>{c.clear}) << c.name;
        // Drops any scripted values the wait left unread, so the next case starts only from its
        // own list.
        sim_->ScriptReads(kStatus, {});
    }
}

// The register already holds the output-sync bit, yet the wait runs all 150 polls. So the clear
// write made before the first poll must drop the stale bit.
TEST_F(FrameWaits, StaleSyncIsClearedBeforeWaiting) {
    sim_->SetRegister(kStatus, 0x04);
    wait1_povs();
    EXPECT_EQ(StatusReads(), 150);
}

// Syncs now arrive every 5000 us. Polls at 0, 100, ..., 5000 us make 51 reads, and the last one
// sees the bit.
TEST_F(FrameWaits, SimulatedFrameSyncEndsTheWait) {
    sim_->SetPeriodicBits(kStatus, 0x07, 5000);
    const std::uint64_t start = clock_.NowUs();
    wait1_povs();
    EXPECT_EQ(clock_.NowUs() - start, 5000u);
    EXPECT_EQ(StatusReads(), 51);
}

// Channels other than 0 and 1 return without touching the chip, not even with the clear write.
TEST_F(FrameWaits, ChannelOutsideZeroAndOneWaitsForNothing) {
    wait1_pivs(2);
    wait1_pivs(-1);
    EXPECT_TRUE(sim_->ChipLog().empty());
}

// Even though channel 1's bank was left selected, the wait first selects bank 0x17. Its three
// accesses are that bank select, the clear write and the one poll that the scripted 0x04
// satisfies.
TEST_F(FrameWaits, WaitsGoThroughChannelZeroBanks) {
    write_ZORV(0x071201, 0, 1);  // leave channel 1's copy of bank 7 selected
    sim_->ClearLogs();
    sim_->ScriptReads(kStatus, {0x04});
    wait1_povs();
    const auto& log = sim_->ChipLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].IsBankSelect());
    EXPECT_EQ(log[0].value, 0x17u);
}

// ---------------------------------------------------------------- picture build

using Trace = std::vector<std::string>;

// The landmarks of a build in order: the update-control word, the layer
// mixing, the frame waits, the memory-control mode, the colour matrix
// ("set_color"), the de-interlacer memory enable that ends "set_ip", the
// colour inversion, and the steps that later units will do (by name).
class PictureBuild : public InputDetectionTest {
protected:
    // Each landmark accepts both the channel 0 and the channel 1 copy of its bank (0x01/0x0C,
    // 0x05/0x10, 0x07/0x12). No write matches more than one branch, because the bank and register
    // pairs are all different.
    void SetUp() override {
        InputDetectionTest::SetUp();
        sim_->SetWriteHook([this](std::uint8_t bank, std::uint8_t reg, std::uint8_t, std::uint32_t value) {
            // An empty text marks a write that is not a landmark, and it is not recorded.
            char text[32] = "";
            if (bank == 0x00 && reg == 0x04) std::snprintf(text, sizeof text, "update %04X", value);
            if (bank == 0x00 && reg == 0x72) std::snprintf(text, sizeof text, "mix %X", value);
            if (bank == 0x00 && reg == 0x01) std::snprintf(text, sizeof text, "mct %04X", value);
            // 0xF4 is the output-sync mask seen in FrameWaits, so any other mask written here is
            // counted as an input-sync wait.
            if (bank == 0x17 && reg == 0x74) std::snprintf(text, sizeof text, value == 0xF4 ? "wait" : "input wait");
            if ((bank == 0x01 || bank == 0x0C) && reg == 0x23) std::snprintf(text, sizeof text, "mirror");
            // The written value is kept in the name, so a test can tell rotation on ("rotation 3")
            // from rotation off ("rotation 0").
            if ((bank == 0x01 || bank == 0x0C) && reg == 0x67) std::snprintf(text, sizeof text, "rotation %u", value);
            // The window programming starts with the capture start.
            if ((bank == 0x07 || bank == 0x12) && reg == 0x18) std::snprintf(text, sizeof text, "window");
            if ((bank == 0x05 || bank == 0x10) && reg == 0x58) std::snprintf(text, sizeof text, "set_color");
            if (bank == 0x00 && reg == 0x41) std::snprintf(text, sizeof text, "set_ip");
            if ((bank == 0x01 || bank == 0x0C) && reg == 0x20) std::snprintf(text, sizeof text, "set_ColorInvert");
            // The field delay of either channel, and the first timing
            // register of output 1 or of output 2 alone.
            if ((bank == 0x01 || bank == 0x0C) && reg == 0x1E) std::snprintf(text, sizeof text, "set_flddly");
            if (bank == 0x01 && reg == 0x0A) std::snprintf(text, sizeof text, "set_output");
            // Output 1's timing is recorded once: a bank 0x0C timing write that directly follows a
            // recorded set_output belongs to that step.
            if (bank == 0x0C && reg == 0x0A && (trace_.empty() || trace_.back() != "set_output")) {
                std::snprintf(text, sizeof text, "set_output_p2");
            }
            if (text[0] != '\0') trace_.push_back(text);
        });
    }

    // Swapping out trace_ leaves it empty for the next build. Clearing the logs limits later
    // Writes and ChipLog checks to writes made after this call. Calling it just before a build
    // throws away the set-up writes, such as those of input detection.
    Trace TakeTrace() {
        Trace trace;
        trace.swap(trace_);
        sim_->ClearLogs();
        return trace;
    }

    // Landmark names, filled by the write hook in write order.
    Trace trace_;
};

// Every build opens with update 4924 and closes with update 1D49. The memory-control mode and a
// final wait come after that. The cases differ only in the mix value (1 for channel 0, 0 for
// channel 1), the memory-control mode and the output-timing step.
TEST_F(PictureBuild, StepsRunInTheirOrderInsideTheUpdateBracket) {
    const struct {
        const char* name;
        const char* input;
        int ch;
        int mode;
        Trace expected;
    } cases[] = {
        {"progressive input",
         "1080p60",
         0,
         1,
         {"update 4924", "mix 1", "window", "set_color", "set_ip", "set_ColorInvert", "set_flddly",
          "set_output", "wait", "mirror", "mix 1", "update 1D49", "mct 0003", "wait"}},
        {"interlaced input: de-interlacer and noise reduction in the memory mode",
         "1080i60",
         0,
         1,
         {"update 4924", "mix 1", "window", "set_color", "set_ip", "set_ColorInvert", "set_flddly",
          "set_output", "wait", "mirror", "mix 1", "update 1D49", "mct 0073", "wait"}},
        {"channel 1 in dual output: output 2's own timing",
         "720p50",
         1,
         5,
         {"update 4924", "mix 0", "window", "set_color", "set_ip", "set_ColorInvert", "set_flddly",
          "set_output_p2", "wait", "mirror", "mix 0", "update 1D49", "mct 0773", "wait"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetInput(c.ch, c.input);
        // The input is identified first, so that build_picture works from the row that matches the
        // simulated signal.
        PM_SIGMODE[c.ch] = get_input(c.ch);
        PM_DISPLAY_MODE = c.mode;
        TakeTrace();
        build_picture(c.ch);
        EXPECT_EQ(TakeTrace(), c.expected);
    }
}

// For channel 1 the timing step directly follows the field delay. Display modes 1 and 4 still
// program output 1, and only mode 5 programs output 2 alone.
TEST_F(PictureBuild, TimingOfChannel1IsOutput2sOnlyInDualOutputMode) {
    const struct {
        int mode;
        const char* output;
    } cases[] = {{1, "set_output"}, {4, "set_output"}, {5, "set_output_p2"}};
    for (const auto& c : cases) {
        PM_DISPLAY_MODE = c.mode;
        TakeTrace();
        build_picture(1);
        const Trace trace = TakeTrace();
        // The timing step is looked up as the entry right after set_flddly. The two ASSERTs guard
        // that entry before it is dereferenced.
        const auto delay = std::find(trace.begin(), trace.end(), "set_flddly");
        ASSERT_NE(delay, trace.end()) << c.mode;
        ASSERT_NE(delay + 1, trace.end()) << c.mode;
        EXPECT_EQ(*(delay + 1), c.output) << c.mode;
        // In mode 5, output 1's timing is not written at all during channel 1's build.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "set_output"), c.mode == 5 ? 0 : 1) << c.mode;
    }
}

// Invalid channels, negative ones included, make no chip access at all.
TEST_F(PictureBuild, ChannelOutsideZeroAndOneBuildsNothing) {
    for (int ch : {-1, 2, 255}) build_picture(ch);
    EXPECT_TRUE(sim_->ChipLog().empty());
}

// A 1920 x 540 interlaced input on a 1080-line output with rotation 1. The first build switches
// rotation on; the second switches it off while upside-down is set.
TEST_F(PictureBuild, RotationOffRestoresTheNormalMapOnceBeforeTheFlip) {
    PM_IWIN_HW[0] = 1920;
    PM_IWIN_VW[0] = 540;
    PM_OWIN_VW[0] = 1080;
    PI_SCAN_MODE[0] = 1;
    PM_FLIP_90DEGREE[0] = 1;
    build_picture(0);
    Trace on = TakeTrace();
    // Only the rotation sets the windows.
    EXPECT_EQ(std::count(on.begin(), on.end(), "window"), 1);
    // PM_FLIP_90DEGREE_Buf keeps the rotation setting last built; the off transition is recognised
    // from it.
    EXPECT_EQ(std::count(on.begin(), on.end(), "rotation 3"), 1);
    EXPECT_EQ(PM_FLIP_90DEGREE_Buf[0], 1);

    // Switched off while upside-down is set: the picture is upside-down at once.
    PM_FLIP_90DEGREE[0] = 0;
    PM_UPSIDEDOWN[0] = 1;
    build_picture(0);
    Trace off = TakeTrace();
    const auto rotation = std::find(off.begin(), off.end(), "rotation 0");
    const auto flip = std::find(off.begin(), off.end(), "mirror");
    ASSERT_NE(rotation, off.end());
    EXPECT_LT(rotation, flip);
    const int bottom = 1079 * 16 * 512;  // the last of 1080 lines of 16 x 512 bytes
    // Upside-down makes both write-side starts begin at the bottom line. It also swaps the
    // buffers, taking the fourth base for the first register and the first base for the second.
    EXPECT_EQ(Reg(0x0B0804), static_cast<std::uint32_t>(bottom + PS_MEM_SC[0][3]));
    EXPECT_EQ(Reg(0x0B0C04), static_cast<std::uint32_t>(bottom + PS_MEM_SC[0][0]));
    EXPECT_EQ(Reg(0x0B2801), 240u);
    // On the read side all four buffer bases go out unchanged and in order.
    const std::uint32_t readSide[4] = {Reg(0x0B1804), Reg(0x0B1C04), Reg(0x0B2004), Reg(0x0B2404)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(readSide[i], static_cast<std::uint32_t>(PS_MEM_SC[0][i])) << i;
    EXPECT_EQ(Reg(0x0B2901), 16u);
    EXPECT_EQ(PM_FLIP_90DEGREE_Buf[0], 0);

    // A third build with rotation still off finds Buf already 0. It writes no read-side base and
    // no rotation 0, so the normal map is restored only on the transition.
    build_picture(0);
    EXPECT_TRUE(Writes(0x0B1804).empty());
    Trace later = TakeTrace();
    EXPECT_EQ(std::count(later.begin(), later.end(), "rotation 0"), 0);
}

// With no output window on channel 1, the rotation register is not written. Buf still takes the
// requested setting 2, so a later build does not treat this as a change.
TEST_F(PictureBuild, RotationWithoutAnOutputWindowIsNotProgrammed) {
    PM_FLIP_90DEGREE[1] = 2;
    PM_OWIN_HW[1] = 0;
    build_picture(1);
    EXPECT_TRUE(Writes(0x016701, 1).empty());
    EXPECT_EQ(PM_FLIP_90DEGREE_Buf[1], 2);
}

// Colour key on sets enable bit 0x01 above the preset 0xF0 and gives mix 0x09; off gives mix 0x01.
// Inside keying loads weights {0x40, 0x40, alpha, alpha}. Outside keying loads {0, 0, 64 - alpha,
// 64 - alpha}, so 20 gives 44, and an alpha above 64 gives 0 rather than a negative number. A side
// value other than 0 or 1 leaves the weights unchanged.
TEST_F(PictureBuild, ColorKeyEnablesRangesAndWeights) {
    const struct {
        const char* name;
        int key, side, alpha;
        std::uint32_t enable, mix;
        std::vector<std::uint32_t> weights;  // empty: left as they were
        std::uint32_t red;
    } cases[] = {
        {"off", 0, 0, 0, 0x00, 0x01, {}, 0xAA},
        {"inside", 1, 0, 20, 0x01, 0x09, {0x40, 0x40, 20, 20}, 0xC3},
        {"outside", 1, 1, 20, 0x01, 0x09, {0, 0, 44, 44}, 0xC3},
        {"outside, alpha above 64", 1, 1, 80, 0x01, 0x09, {0, 0, 0, 0}, 0xC3},
        {"other side value", 1, 2, 20, 0x01, 0x09, {}, 0xC3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The presets 0xF0, 0xAA and 0x55 make a register that was left alone distinguishable from
        // one written with 0.
        sim_->SetRegister(0x006A01, 0xF0);
        sim_->SetRegister(0x006B01, 0xAA);
        for (std::uint32_t reg = 0x006E01; reg <= 0x007101; reg += 0x100) sim_->SetRegister(reg, 0x55);
        PM_COLOR_KEY = c.key;
        PM_COLOR_KEY_IN_OUT_SIDE = c.side;
        PM_COLOR_KEY_ALPHA = c.alpha;
        PM_COLOR_KEY_RED_MIN = 0x37;
        PM_COLOR_KEY_RED_MAX = 0xC9;
        build_picture(0);
        EXPECT_EQ(Reg(0x006A01), 0xF0 | c.enable);
        EXPECT_EQ(Reg(0x007201), c.mix);
        const std::vector<std::uint32_t> weights = {Reg(0x006E01), Reg(0x006F01), Reg(0x007001), Reg(0x007101)};
        EXPECT_EQ(weights, c.weights.empty() ? std::vector<std::uint32_t>(4, 0x55) : c.weights);
        // The red range register keeps its preset 0xAA when the key is off; it is written only
        // when the key is on.
        EXPECT_EQ(Reg(0x006B01), c.red);
    }
}

TEST_F(PictureBuild, GenlockIsReArmedOnEveryBuild) {
    PM_GENLOCK_ON_OFF = 1;
    const struct {
        unsigned char type;
        int scanMode;
        std::vector<std::uint32_t> out1, out2, sync1;
    } cases[] = {
        // The output timing writes its sync words first; the re-arm adds to
        // them. Channel 1's input sync follows the scan mode twice: in the
        // data path and in the re-arm.
        {1, 0, {0x0321, 0x0323, 0x0323}, {0x1321, 0x1327, 0x1B27, 0x1B27}, {0x03, 0x03}},
        {1, 1, {0x0321, 0x0323, 0x0323}, {0x1321, 0x1327, 0x1B27, 0x1B27}, {0x00, 0x02, 0x00, 0x02}},
        {0, 0, {0x0321}, {0x1321, 0x1B21}, {}},
    };
    for (const auto& c : cases) {
        // Labels each case as type x 10 + scan mode, so type 1 with scan 1 shows as 11.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.scanMode);
        // The sync words are reset before each case, so the expected write lists start from zero.
        sim_->SetRegister(0x010802, 0);
        sim_->SetRegister(0x0C0802, 0);  // channel 1's copy of bank 1
        sim_->SetRegister(0x120901, 0);
        sim_->SetRegister(0x004F01, 0xFF);
        GENLOCK_Type = c.type;
        PI_SCAN_MODE[0] = c.scanMode;
        TakeTrace();
        build_picture(0);
        EXPECT_EQ(Writes(0x010802, 0), c.out1);
        EXPECT_EQ(Writes(0x010802, 1), c.out2);
        EXPECT_EQ(Writes(0x070901, 1), c.sync1);
        if (c.type == 1) {
            // Genlock type 1 writes 1123 and then 0x3FFF to the same register of both outputs.
            EXPECT_EQ(Writes(0x010C02, 0), (std::vector<std::uint32_t>{1123, 0x3FFF}));
            EXPECT_EQ(Writes(0x010C02, 1), (std::vector<std::uint32_t>{1123, 0x3FFF}));
            EXPECT_EQ(Writes(0x070A02, 1), std::vector<std::uint32_t>{3});
        } else {
            // Type 0 leaves 0x004F01 at 0xF7, which is the preset 0xFF with bit 0x08 cleared.
            EXPECT_EQ(Reg(0x004F01), 0xF7u);
        }
    }
}

// set_mct rewrites channel 0's byte of the memory-control word and keeps channel 1's byte, or the
// other way round: 0xAB00 becomes 0xAB03, and 0x00CD becomes 0x77CD. Freeze changes the interlaced
// mode (0x73 to 0x63) only when it equals 1, and it makes no difference to progressive input
// without filters.
TEST_F(PictureBuild, MemoryControlModeFollowsInputNoiseReductionAndFreeze) {
    const struct {
        const char* name;
        int ch, sel, scan, tnr, bnr, freeze;
        std::uint32_t before, after;
    } cases[] = {
        {"progressive, no filters", 0, 0, 0, 0, 0, 0, 0xAB00, 0xAB03},
        {"frozen progressive, no filters: same", 0, 0, 0, 0, 0, 1, 0xAB00, 0xAB03},
        {"interlaced", 0, 0, 1, 0, 0, 0, 0x0000, 0x0073},
        {"interlaced, frozen", 0, 0, 1, 0, 0, 1, 0x0000, 0x0063},
        {"interlaced, freeze other than 1", 0, 0, 1, 0, 0, 2, 0x0000, 0x0073},
        {"temporal filter on progressive", 0, 1, 0, 2, 0, 0, 0x0000, 0x00F7},
        {"block filter on progressive", 0, 0, 0, 0, 1, 0, 0x0000, 0x0073},
        {"channel 1, input 1, interlaced", 1, 1, 1, 0, 0, 0, 0x00CD, 0x77CD},
        {"channel 1, input 3", 1, 3, 0, 0, 0, 0, 0x1234, 0x0B34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->SetRegister(0x000102, c.before);
        (c.ch == 0 ? PM_SEL_INPUT_MAIN : PM_SEL_INPUT_SUB) = c.sel;
        PI_SCAN_MODE[c.ch] = c.scan;
        PM_TNR[c.ch] = c.tnr;
        PM_BNR[c.ch] = c.bnr;
        PM_FREEZE[c.ch] = c.freeze;
        set_mct(c.ch);
        EXPECT_EQ(Reg(0x000102), c.after);
        // Input selections above 1 write 4 to the channel's 0x072001; inputs 0 and 1 write 0.
        EXPECT_EQ(Reg(0x072001, c.ch), c.sel > 1 ? 4u : 0u);
    }
}

// The ten shared front-end registers are written on every call, including with 0 when neither
// channel uses input 2 or 3. The values depend on whether main also selects one of these inputs.
TEST_F(PictureBuild, InputsTwoAndThreeShareOneFrontEnd) {
    const std::uint32_t regs[] = {0x184101, 0x184A01, 0x193701, 0x193301, 0x176401,
                                  0x176501, 0x175F01, 0x172B01, 0x171601, 0x005501};
    const struct {
        int main, sub;
        std::vector<std::uint32_t> values;
    } cases[] = {
        {0, 3, {2, 1, 4, 0xC0, 0x62, 0x9D, 0x38, 0x0E, 0x0E, 3}},
        {2, 3, {2, 0, 3, 0x20, 0x62, 0x9D, 0x30, 0x0E, 0x0E, 3}},
        {0, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PM_SEL_INPUT_MAIN = c.main;
        PM_SEL_INPUT_SUB = c.sub;
        // The 0x99 preset proves that the {0, 1} case writes zeros instead of leaving the
        // registers as they were.
        for (auto reg : regs) sim_->SetRegister(reg, 0x99);
        set_mct(0);
        std::vector<std::uint32_t> values;
        for (auto reg : regs) values.push_back(Reg(reg));
        EXPECT_EQ(values, c.values) << c.main << " " << c.sub;
    }
}

TEST_F(PictureBuild, DualInputRebuildsBothChannelsFromTheAddressedOne) {
    PM_DUAL_INPUT = 1;
    PM_SIGMODE[0] = 2;  // 720p60: 1280 wide
    PM_BRIGHT_R[0] = 5;
    PM_BRIGHT_R[1] = -7;
    PM_IWIN_HW[1] = 333;

    // Building channel 0 while channel 1 is addressed copies channel 1 onto
    // itself.
    PM_CHANNEL = 1;
    build_picture(0);
    EXPECT_EQ(PM_BRIGHT_R[0], 5);
    EXPECT_EQ(PM_BRIGHT_R[1], -7);
    // PM_DUAL_WIDTH takes the 1280-pixel width of row 2.
    EXPECT_EQ(PM_DUAL_WIDTH, 1280);
    // Each pass's data path sets its channel's input sync, then the dual
    // input sets both.
    EXPECT_EQ(Writes(0x070901, 0), (std::vector<std::uint32_t>{0x01, 0x19, 0x19}));
    EXPECT_EQ(Writes(0x070901, 1), (std::vector<std::uint32_t>{0x1B, 0x01, 0x1B}));
    // Only the channel-0 pass programs a window, for both channels: one set
    // of filter loads, and channel 1 reads nothing of channel 0's window.
    EXPECT_EQ(Writes(0x007D01).size(), 4u);
    EXPECT_EQ(Reg(0x040A02, 1), 0u);
    // The shared buffer map once, in the pass of the built channel: channel
    // 1 first reads 960 pixels in.
    const auto reads = Writes(0x0B1804, 1);
    // 3840 = 4 x 960, the same 4 bytes per pixel as in the split case below.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 3840u), 1);
    const Trace trace = TakeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "update 4924"), 2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "update 1D49"), 2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "mirror"), 0);

    // Addressed channel 0: its settings go to channel 1 (windows stay).
    PM_CHANNEL = 0;
    PM_SIGMODE[0] = 200;  // not a row: the width stays
    build_picture(0);
    EXPECT_EQ(PM_BRIGHT_R[1], 5);
    EXPECT_EQ(PM_IWIN_HW[1], 333);
    EXPECT_EQ(PM_DUAL_WIDTH, 1280);

    // Split output: both passes program the split window of the built channel.
    PM_SPLIT_OUTPUT = 1;
    PM_DISPLAY_MODE = 5;
    TakeTrace();
    build_picture(1);
    // Each pass programs both outputs' parts of the window, four filter
    // loads each, on the dual-output map of the 1280-wide input.
    EXPECT_EQ(Writes(0x007D01).size(), 16u);
    // 640 is half of the 1280-wide input, so channel 1 reads from 4 x 640 in the dual-output map.
    EXPECT_EQ(Reg(0x0B1804, 1), 4u * 640);
}

// With no row and the no-signal background set, the colour set-up writes the background once. The
// pending temporal and block noise-reduction changes then write it once more each.
TEST_F(PictureBuild, PendingNoiseReductionChangeCoversThePictureAndIsTakenOnce) {
    PM_NR_CHG[0] = 1;
    PM_BNR_CHG[0] = 1;
    PM_SIGMODE[0] = -1;
    PM_NOSIG_BK[0] = 1;
    build_picture(0);
    // The colour set-up's own background, then both halves of the change.
    EXPECT_EQ(Writes(0x054003), (std::vector<std::uint32_t>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Writes(0x054301), (std::vector<std::uint32_t>{0x81, 0x81, 0x81}));
    const Trace trace = TakeTrace();
    // The change ends the build: after the update bracket closes come an input wait, the
    // memory-control mode and three frame waits.
    const Trace tail(trace.end() - 6, trace.end());
    EXPECT_EQ(tail, (Trace{"update 1D49", "input wait", "mct 0003", "wait", "wait", "wait"}));
    EXPECT_EQ(PM_NR_CHG[0] + PM_BNR_CHG[0], 0);

    build_picture(0);
    // The second build writes the background only once, because both change flags were cleared.
    EXPECT_EQ(Writes(0x054301).size(), 1u);
}

// set_freeze rebuilds only the channel that PM_CHANNEL addresses: one write on channel 1 and none
// on channel 0.
TEST_F(PictureBuild, FreezeRebuildsTheAddressedChannel) {
    PM_CHANNEL = 1;
    set_freeze();
    EXPECT_EQ(Writes(0x072001, 1).size(), 1u);
    EXPECT_TRUE(Writes(0x072001, 0).empty());
}

}  // namespace

// The setters on the simulated board's register log: the blend registers
// with their update bracket, the crossfade's steps and waits, the output
// modes with their frame-buffer maps, the freeze, and the input scan mode
// that rotation and de-interlacing switch.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/control/Set_Alpha.h"
#include "device/control/ZORVA_Func.h"
#include "device/video/Check_input.h"
#include "device/video/ZORVA_Param.h"
#include "device/control/Logo.h"
#include "tests/device/control/CommandFixture.h"
#include "tests/device/control/LogoFiles.h"

namespace {

using Strings = std::vector<std::string>;

// The tests here read the simulated board's write log and the picture-build and loop logs.
class SettersTest : public CommandFixture {
protected:
    // Keeps the Picture_Steps calls that start with any given prefix, in call order; rfind at
    // position 0 is a starts-with test. A call that matches two prefixes is kept twice.
    Strings PictureCalls(std::initializer_list<const char*> prefixes) const {
        Strings calls;
        for (const auto& call : Picture_Steps.calls) {
            for (const char* prefix : prefixes) {
                if (call.rfind(prefix, 0) == 0) calls.push_back(call);
            }
        }
        return calls;
    }
};

TEST_F(SettersTest, BlendRegistersAndTheirUpdateBracket) {
    const struct {
        const char* name;
        std::function<void()> set;
        Strings trace;
    } cases[] = {
        {"channel 0 full area, overlap within the maximum",
         [] {
             // Channel 0 at 0x20 plus channel 1 at 0x10 gives 0x30, which fits the maximum 0x40,
             // so 00:7A is written. In the next case 0x50 passes the maximum, and 00:7A is left at
             // its preset.
             PM_ALPHA[1] = 0x10;
             Set_CH1_Full_Area_Alpha(0x20, 0x40);
         },
         {"00:04=4924", "00:72=1", "00:7A=1030", "00:76=20", "00:78=1000", "00:04=1D49"}},
        {"channel 1 full area above the maximum leaves the overlap",
         [] {
             PM_ALPHA[0] = 0x33;
             Set_CH2_Full_Area_Alpha(0x50, 0x40);
         },
         {"00:04=4924", "00:72=1", "00:76=33", "00:78=5000", "00:04=1D49"}},
        {"layer alpha of channel 1 only", [] { Set_PIPMode_Layer_Full_Area_Alpha(1, 0x30, 0x40); },
         {"00:04=4924", "00:72=1", "00:7A=3010", "00:78=3000", "00:04=1D49"}},
        {"standard layer alpha keeps channel 1's overlap byte",
         [] { Set_STDMode_Layer_Full_Area_Alpha(0, 0x56); },
         {"00:04=4924", "00:72=1", "00:7A=1256", "00:76=56", "00:04=1D49"}},
        {"standard layer alpha keeps channel 0's overlap byte",
         [] { Set_STDMode_Layer_Full_Area_Alpha(1, 0x56); },
         {"00:04=4924", "00:72=1", "00:7A=5634", "00:78=5600", "00:04=1D49"}},
        {"overlap alphas, no bracket", [] { Set_CH1_Overlay_Area_Alpha(0x11); }, {"00:7A=4011"}},
        {"non-overlap alphas, no bracket", [] { Set_CH2_Not_Overlay_Area_Alpha(0x22); },
         {"00:76=40", "00:78=2200"}},
        {"outside both layers", [] { Set_Outside_Of_CH1_And_CH2_Area_Alpha(7); }, {"00:74=7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // The 0x1234 preset shows which byte a setter keeps. Standard layer alpha 0x56 replaces
        // the low byte for channel 0 (0x1256) and the high byte for channel 1 (0x5634).
        sim->SetRegister(0x007A02, 0x1234);
        c.set();
        EXPECT_EQ(WriteTrace(), c.trace);
    }
}

TEST_F(SettersTest, CrossfadeStepsWaitsAndFinalAlphas) {
    const struct {
        int direction, end, time;
        int alpha0, alpha1;
        int steps;
        std::uint64_t waitUs;
        std::vector<int> firstOut;  // the fading-out alpha after the first steps
        int final0, final1;
    } cases[] = {
        {0, 64, 10, 64, 0, 64, 15580, {63, 62, 61}, 0, 64},
        {0, 16, 10, 100, 0, 16, 62455, {94, 88, 82}, 0, 16},  // 100 / 16 leaves 4: step 6
        {0, 15, 10, 100, 0, 15, 66621, {93, 86, 79}, 0, 15},  // 100 / 15 leaves 10: step 7
        {0, 10, 5, 0, 0, 10, 49955, {0, 0, 0}, 0, 10},        // nothing to fade out
        {1, 5, 0, 0, 50, 5, 0, {49, 48, 47}, 5, 0},           // untimed: immediate steps of 1
        {0, 0, 3, 30, 20, 1, 0, {0}, 0, 0},                   // one step, no wait
        {0, 0, 0, 30, 20, 0, 0, {}, 30, 20},
        {2, 10, 5, 30, 20, 0, 0, {}, 30, 20},                 // no such direction
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << "," << c.end << "," << c.time);
        Restart();
        PM_ALPHA[0] = c.alpha0;
        PM_ALPHA[1] = c.alpha1;
        PM_ALPHA_MAX = 255;
        const std::uint64_t start = clock.NowUs();
        // The call blocks for steps × wait on the simulated clock. A time of 0 steps without
        // waiting, and an unknown direction does nothing.
        Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(c.direction, c.end, c.time);
        EXPECT_EQ(clock.NowUs() - start, c.steps * c.waitUs);
        EXPECT_EQ(PM_ALPHA[0], c.final0);
        EXPECT_EQ(PM_ALPHA[1], c.final1);

        std::vector<std::uint64_t> times;
        std::vector<int> outs;
        // Register 0x76 is written once per step in either direction, so its times give the step
        // count and the spacing. The fading-out alpha is read from 0x76 for direction 0 and from
        // the high byte of 0x78 for direction 1.
        for (const auto& w : sim->ChipWrites()) {
            if (w.bank != 0x00) continue;
            if (w.reg == 0x76) times.push_back(w.timeUs);
            if (c.direction == 0 && w.reg == 0x76) outs.push_back(static_cast<int>(w.value));
            if (c.direction == 1 && w.reg == 0x78) outs.push_back(static_cast<int>(w.value >> 8));
        }
        ASSERT_EQ(static_cast<int>(times.size()), c.steps);
        for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], c.waitUs);
        // Only the first listed values are compared. A run with fewer steps than listed still
        // fails the comparison.
        outs.resize(std::min(outs.size(), c.firstOut.size()));
        EXPECT_EQ(outs, c.firstOut);
    }
}

TEST_F(SettersTest, OutputModesSetTheModeAndRunTheirSequence) {
    const Strings single = {"get_input(0)", "build_picture(0)"};
    const Strings twoWindows = {"get_input(0)", "build_picture(0)", "get_input(1)", "build_picture(1)"};
    const Strings twoOutputs = {"build_picture(0)", "build_picture(1)"};
    // The sequence's own sharpness call, then the one that ends each build's
    // window programming.
    const Strings singleWindowCalls = {"set_sharpness(0)", "set_sharpness(0)"};
    const Strings twoWindowCalls = {"set_sharpness(0)", "set_sharpness(0)", "set_sharpness(1)", "set_sharpness(1)"};
    const Strings twoOutputCalls = {"set_sharpness(0)", "set_sharpness(1)"};
    // Every sequence starts by setting output 2's clock: its own PLL in dual
    // output (2 to the PLL control first), else following output 1 (0).
    const std::vector<std::uint32_t> follows = {0};
    const std::vector<std::uint32_t> ownPll = {2, 0x21};
    // Output windows (start x, width, start y, height) without inputs on
    // 1920 x 1080: channel 0 fills the panel; channel 1 as the mode lays it
    // out, or as it was (the default) when the sequence leaves it alone.
    const std::vector<int> whole = {0, 1920, 0, 1080};
    const std::vector<int> untouched = {1280, 640, 720, 360};
    const struct {
        int mode;
        int displayMode;
        int scan;
        int minDelay;
        Strings loop;
        Strings picture;
        std::vector<int> window0, window1;
        std::vector<std::uint32_t> output2Clock;
    } cases[] = {
        {0, 0, 3, 0, single, singleWindowCalls, whole, untouched, follows},
        {20, 1, 0, 0, twoWindows, twoWindowCalls, whole, {1280, 640, 720, 360}, follows},
        {21, 2, 0, 0, twoWindows, twoWindowCalls, whole, {1280, 640, 360, 360}, follows},
        {22, 3, 0, 0, twoWindows, twoWindowCalls, {0, 1280, 0, 1080}, {960, 960, 0, 1080}, follows},
        {23, 5, 0, 0, twoOutputs, twoOutputCalls, whole, untouched, ownPll},
        {24, 4, 0, 0, twoOutputs, twoOutputCalls, whole, untouched, follows},
        {25, 1, 0, 1, twoWindows, twoWindowCalls, whole, {1280, 640, 720, 360}, follows},
        {7, 2, 3, 0, {}, {}, whole, untouched, {}},  // no such mode: only the buffers are reset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Restart();
        // A minimum-delay map in force, a mode and an aspect mode to keep.
        Set_Output_Mode(25);
        PM_DISPLAY_MODE = 2;
        PM_SCAN = 3;
        Quiet();
        Set_Output_Mode(c.mode);
        EXPECT_EQ(PM_DISPLAY_MODE, c.displayMode);
        // PM_SCAN stays 3 only for mode 0 and the unknown mode 7. The window and output modes
        // reset it to 0.
        EXPECT_EQ(PM_SCAN, c.scan);
        EXPECT_EQ(PM_MINDELAY_MODE, c.minDelay);
        EXPECT_EQ(Loop_Steps.calls, c.loop);
        EXPECT_EQ(PictureCalls({"set_sharpness"}), c.picture);
        // Register 0x4B of bank 0 receives output 2's clock setting. Mode 7 runs no sequence and
        // never writes it.
        EXPECT_EQ(Written(0x00, 0x4B), c.output2Clock);
        EXPECT_EQ((std::vector<int>{PM_OWIN_HST[0], PM_OWIN_HW[0], PM_OWIN_VST[0], PM_OWIN_VW[0]}), c.window0);
        EXPECT_EQ((std::vector<int>{PM_OWIN_HST[1], PM_OWIN_HW[1], PM_OWIN_VST[1], PM_OWIN_VW[1]}), c.window1);
        if (c.mode == 25) {
            EXPECT_EQ(PS_MEM_SC[0][3], 0);
            EXPECT_EQ(PS_MEM_SC[1][1], 0x8000000);
        } else {
            EXPECT_EQ(PS_MEM_SC[0][3], 0x1E00000);
            EXPECT_EQ(PS_MEM_SC[1][1], 0x8A00000);
        }
        // Channel 1's bank is 0x0B + 11 = 0x16, the same offset as the other channel-1 registers.
        if (c.mode == 7) {
            // Both channels' buffer sets, write side 3, 0, 1, 2, read side
            // 0, 1, 2, 3; channel 1 through its own copy of the bank.
            EXPECT_EQ(WriteTrace(),
                      (Strings{"0B:08=1E00000", "0B:0C=0", "0B:10=A00000", "0B:14=1400000", "0B:18=0",
                               "0B:1C=A00000", "0B:20=1400000", "0B:24=1E00000", "16:08=9E00000",
                               "16:0C=8000000", "16:10=8A00000", "16:14=9400000", "16:18=8000000",
                               "16:1C=8A00000", "16:20=9400000", "16:24=9E00000"}));
        }
    }
}

TEST_F(SettersTest, FreezeTakesBothChannelsInDualInputMode) {
    const struct {
        const char* name;
        bool dual;
        int ch;
        int mode;
        int frozenBefore;
        int freeze0, freeze1;
        std::vector<int> banks;  // where 0x071A02 was written, in order
    } cases[] = {
        {"channel 1 alone", false, 1, 2, 0, 0, 1, {0x12}},
        {"dual input freezes both", true, 0, 2, 0, 1, 1, {0x07, 0x12}},
        {"dual input unfreezes both", true, 1, 0, 1, 0, 0, {}},
        {"any other mode unfreezes", false, 0, 3, 1, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        PM_DUAL_INPUT = c.dual ? 1 : 0;
        PM_FREEZE[0] = PM_FREEZE[1] = c.frozenBefore;
        // Mode 2 freezes and any other mode unfreezes. With dual input both channels follow;
        // otherwise only the named channel changes, which is why channel 1 stays frozen in the
        // last case.
        Set_Video_Display_Mode(c.ch, c.mode);
        EXPECT_EQ(PM_FREEZE[0], c.freeze0);
        EXPECT_EQ(PM_FREEZE[1], c.freeze1);
        // The setter's own writes, before the rebuild opens its update bracket
        // (the window programming then writes the frozen width again).
        std::vector<int> banks;
        for (const auto& w : sim->ChipWrites()) {
            if (w.bank == 0x00 && w.reg == 0x04 && w.value == 0x4924) break;
            // Register 0x1A counts only in bank 0x07 (channel 0) or 0x12 (0x07 + 11, channel 1),
            // and bank-select writes are skipped.
            if (!w.IsBankSelect() && w.reg == 0x1A && (w.bank == 0x07 || w.bank == 0x12)) banks.push_back(w.bank);
        }
        EXPECT_EQ(banks, c.banks);
        // A rebuild follows in every case, whether or not the freeze changed.
        EXPECT_GE(Builds(), 1);
    }
}

TEST_F(SettersTest, RotationAndDeInterlacingSwitchTheInputScanMode) {
    const struct {
        const char* name;
        int (*set)(int, int);
        int value;
        int deinterlacing;
        int scanBefore;
        int scanAfter;
    } cases[] = {
        {"rotation on: progressive", Set_90Degree_Flip, 1, 1, 1, 0},
        {"rotation off, de-interlacing on: the input's mode", Set_90Degree_Flip, 0, 1, 0, 1},
        {"rotation off, de-interlacing off: left as it was", Set_90Degree_Flip, 0, 0, 0, 0},
        {"de-interlacing on: the input's mode", Set_De_interlacing_Enable, 1, 0, 0, 1},
        {"de-interlacing off: progressive", Set_De_interlacing_Enable, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // SCAN_MODE_Backup holds the input's own scan mode, 1, which is restored when
        // de-interlacing applies. Rotation forces 0 regardless of de-interlacing.
        SCAN_MODE_Backup[0] = 1;
        PM_IPEN[0] = c.deinterlacing;
        PI_SCAN_MODE[0] = c.scanBefore;
        c.set(0, c.value);
        EXPECT_EQ(PI_SCAN_MODE[0], c.scanAfter);
    }
}

TEST_F(SettersTest, SignedValuesAreTheTwosComplementOf16Bits) {
    const struct {
        int in, out;
    } cases[] = {{0xFFFF, -1}, {0x8000, -32768}, {0x7FFF, 32767}, {0, 0}, {0xFFF6, -10}};
    // 0xFFF6 is 65526, and 65526 − 65536 = −10. 0x7FFF is the largest input that stays positive.
    for (const auto& c : cases) EXPECT_EQ(Unsigned_To_Signed(c.in), c.out) << c.in;
}

TEST_F(SettersTest, ChannelOtherThan0Or1ChangesNothing) {
    const struct {
        const char* name;
        std::function<int()> set;
    } cases[] = {
        {"store and rebuild", [] { return Set_Hue(2, 5); }},
        {"colour region", [] { return Set_Color_Correction(2, 0, 5); }},
        {"freeze", [] { return Set_Video_Display_Mode(255, 2); }},
        {"input port", [] { return Set_Input_Select(2, 0); }},
        {"dual input", [] { return Set_Dual_Input(2, 1, 3840); }},
        {"layer alpha", [] { return Set_PIPMode_Layer_Full_Area_Alpha(2, 1, 1); }},
        {"colour key", [] { return Set_ColorKeyOnOff(2, 1, 1); }},
        {"output", [] { return Set_Channel_Select(2); }},
        {"layer", [] { return Set_Current_Layer(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Every refused call returns 0 and leaves the registers, the picture steps and the
        // selection globals at their start-up zeros.
        EXPECT_EQ(c.set(), 0);
        EXPECT_TRUE(WriteTrace().empty());
        EXPECT_TRUE(Picture_Steps.calls.empty());
        EXPECT_EQ(PM_COLOR_KEY, 0);
        EXPECT_EQ(PM_DUAL_INPUT, 0);
        EXPECT_EQ(PM_CHANNEL, 0);
        EXPECT_EQ(PM_OUTPUT_CHANNEL, 0);
        EXPECT_EQ(PM_SEL_INPUT_MAIN, 0);
    }
}

TEST_F(SettersTest, LogoWriteKeepsTheFreezeInForceWhenItBegan) {
    const std::filesystem::path logo = std::filesystem::path(Root()) / "home" / "ZORV_LOGO.bmp";
    std::filesystem::create_directories(logo.parent_path());
    // The write runs once unfrozen and once frozen; either way the freeze afterwards is what it
    // was before.
    for (int frozen : {0, 1}) {
        SCOPED_TRACE(frozen);
        Restart();
        sim->SetRegister(0x0B2901, 16);  // lines of 8192 bytes
        std::ofstream(logo, std::ios::binary) << logo_test::LogoFile(4, 2);
        PM_FREEZE[0] = frozen;
        // Freez_Buf starts opposite PM_FREEZE, so the outcome shows that the freeze follows
        // PM_FREEZE and not this leftover.
        Freez_Buf = static_cast<unsigned char>(1 - frozen);  // left from an older capture
        PS_MEM_SC[0][0] = 0xE000000;
        EXPECT_TRUE(Send(Frame(0x95, 0x19, 3, 1)).ends_with("End Read Logo\r\n:FRVC06\r\n"));
        EXPECT_EQ(PM_FREEZE[0], frozen);
        // The load takes over the first buffer address: PS_MEM_SC[0][0] ends at 0, and
        // memOffsetAddress holds the 0xE000000 it had.
        EXPECT_EQ(PS_MEM_SC[0][0], 0);
        EXPECT_EQ(memOffsetAddress, 0xE000000);

        // Without a logo file the load is refused and changes nothing.
        std::filesystem::remove(logo);
        PS_MEM_SC[0][0] = 0xE000000;
        // Without the file the reply is FRVC15 instead of FRVC06, and the buffer address keeps
        // 0xE000000.
        EXPECT_EQ(Send(Frame(0x95, 0x19, 3, 1)), "write_LOGO 0\ncan't open file:/home/ZORV_LOGO.bmp\r\n:FRVC15\r\n");
        EXPECT_EQ(PM_FREEZE[0], frozen);
        EXPECT_EQ(PS_MEM_SC[0][0], 0xE000000);
    }
}

}  // namespace

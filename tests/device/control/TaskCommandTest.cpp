// The command table, one frame at a time through the console: the reply
// lines, whether the 2 s period restarts, and what each command changed in
// the parameter model, the chip or the units it hands work to.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/control/Firmware_Update.h"
#include "device/control/Task_Command.h"
#include "device/video/Check_input.h"
#include "device/video/Fl_open.h"
#include "device/video/Set_OSD.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "tests/device/control/CommandFixture.h"

namespace {

// The bare acknowledge, CR LF ended; it is the whole reply of every byte that has no handler, and
// several handlers also end their reply with it.
constexpr const char* kAck = ":FRVC06\r\n";
// The refusal line; the logo rows spell it out at the end of their longer replies.
constexpr const char* kNack = ":FRVC15\r\n";

// One row of the command table: the frame sent, the exact bytes the program must write, whether
// the 2 s period starts over, and two optional hooks run around the send.
struct CommandCase {
    const char* name;
    // The console text of one frame, mostly built with Frame; one row gives it literally.
    std::string line;
    std::string reply;  // everything the program writes
    // Judged by SendAndCheckTimer: true only when no tick comes in the second after the send.
    bool restartsTimer;
    // Runs after Restart, so what it sets survives into the send instead of being wiped by the
    // fresh start.
    std::function<void()> prepare;  // may be empty
    // Also may be empty; the elaborated type names the fixture before its definition below, and
    // the check gets it to reach the write trace and build counts.
    std::function<void(class TaskCommandTest&)> check;
};

// The using-declarations make the base helpers public, because the row lambdas reach them through
// a TaskCommandTest reference, where protected access would not be allowed.
class TaskCommandTest : public CommandFixture {
public:
    // Sends the line from a fresh start, 1.5 s into the timer period, and
    // tells whether the period restarted: one more second passes without a
    // tick only then.
    std::string SendAndCheckTimer(const CommandCase& c, bool& restarted) {
        // Each row starts from a fresh start, so no row depends on what an earlier row changed.
        Restart();
        // Row set-up goes on top of the fresh state and before any time passes.
        if (c.prepare) c.prepare();
        // At 1.5 s the 2 s period has not run out, so the check just below expects no tick yet.
        clock.AdvanceMs(1500);
        EXPECT_EQ(sim->AdvanceTimer(), 0);
        // Everything the program writes for the frame, compared whole by the caller, so any stray
        // print fails the row.
        const std::string out = Send(c.line);
        // At 2.5 s from the start a kept period has run out and ticks; a period restarted by the
        // send is only 1 s old, so AdvanceTimer gives 0.
        clock.AdvanceMs(1000);
        restarted = sim->AdvanceTimer() == 0;
        return out;
    }

    using CommandFixture::Builds;
    using CommandFixture::Has;
    using CommandFixture::OutputTimingAfterLastBuild;
    using CommandFixture::WriteTrace;
    using CommandFixture::Written;
    using ControlFixture::sim;
};

// Every row is sent on its own through SendAndCheckTimer; its reply, timer result and optional
// check must all hold.
TEST_F(TaskCommandTest, EachCommandAnswersChangesAndRestartsTheTimerAsItsRowSays) {
    using T = TaskCommandTest;
    // Multi-byte values in the frames come low byte first: 0xF6, 0xFF is 0xFFF6, which reads as
    // -10 signed.
    const CommandCase cases[] = {
        // ---- bytes without a handler: the bare acknowledge alone
        {"0x70 has no handler", Frame(0x70, 0), kAck, false, {}, {}},
        {"0x6A has no handler", Frame(0x6A, 0x02, 1), kAck, false, {}, [](T& t) { EXPECT_EQ(t.Builds(), 0); }},
        {"0x00 below the table", Frame(0x00, 0), kAck, false, {}, {}},
        {"0x96 inside a gap", Frame(0x96, 0), kAck, false, {}, {}},
        {"0xFF above the table", Frame(0xFF, 0xFF, 0xFF, 0xFF, 0xFF), kAck, false, {}, {}},
        // ---- 0x6F and 0x72: no answer, timer restart
        {"0x6F", Frame(0x6F, 0x01), "", true, {}, {}},
        {"0x72", Frame(0x72, 0x00), "", true, {}, {}},
        // ---- a query is answered by the reply step
        {"query 0x69/0x23", Frame(0x69, 0x23, 1, 2, 3), ":FRVC0601015d00\r\n", true, {}, {}},
        // ---- 0x69 debug write: acknowledged before the write
        {"0x69/0x00 chip write", Frame(0x69, 0x00, 0x03, 0x20, 0x5A), kAck, true, {},
         [](T& t) { EXPECT_EQ(t.Written(0x03, 0x20), std::vector<std::uint32_t>{0x5A}); }},
        // ---- 0x6B multi-window mode
        {"0x6B/0x00 layout 20 is picture in picture", ":TOVC020000006B0002140081", "", true,
         [] { PM_DISPLAY_MODE = 0; },
         [](T&) {
             // The prepare sets 0 first because 1 is the value after a fresh start, so only the
             // layout can have made it 1.
             EXPECT_EQ(PM_DISPLAY_MODE, 1);
             EXPECT_TRUE(Has(Loop_Steps.calls, "build_picture(1)"));
         }},
        {"0x6B/0x00 layout 5 is single", Frame(0x6B, 0x00, 2, 5), "", true, {},
         [](T&) { EXPECT_EQ(PM_DISPLAY_MODE, 0); }},
        {"0x6B/0x00 Param1 1 does nothing", Frame(0x6B, 0x00, 1, 21), "", true, {},
         [](T& t) {
             // Still the fresh-start value, and no layout write reached the chip.
             EXPECT_EQ(PM_DISPLAY_MODE, 1);
             EXPECT_TRUE(t.Written(0x0B, 0x08).empty());
         }},
        {"0x6B/0x00 layout beyond the table does nothing", Frame(0x6B, 0x00, 2, 26), "", true, {},
         [](T& t) {
             // Layout 26 is past the table, so neither the model nor the chip changes.
             EXPECT_EQ(PM_DISPLAY_MODE, 1);
             EXPECT_TRUE(t.Written(0x0B, 0x08).empty());
         }},
        {"0x6B/0x08 layer 1", Frame(0x6B, 0x08, 1), "", false, {}, [](T&) { EXPECT_EQ(PM_CHANNEL, 1); }},
        {"0x6B/0x08 layer 2 changes nothing", Frame(0x6B, 0x08, 2), "", false, {},
         [](T&) { EXPECT_EQ(PM_CHANNEL, 0); }},
        {"0x6B/0x04 output 1", Frame(0x6B, 0x04, 1), "", true, {}, [](T&) { EXPECT_EQ(PM_OUTPUT_CHANNEL, 1); }},
        {"0x6B/0x04 output 7 changes nothing", Frame(0x6B, 0x04, 7), "", true, {},
         [](T&) { EXPECT_EQ(PM_OUTPUT_CHANNEL, 0); }},
        {"0x6B/0x02 port 3 is stored only", Frame(0x6B, 0x02, 3), "", true, {},
         [](T& t) {
             // Port 3 is kept in the model only; no picture is built.
             EXPECT_EQ(PM_SEL_INPUT_MAIN, 3);
             EXPECT_EQ(t.Builds(), 0);
         }},
        {"0x6B/0x02 port 1 on layer 1 re-identifies and rebuilds it", Frame(0x6B, 0x02, 1), "", true,
         [] { PM_CHANNEL = 1; },
         [](T& t) {
             // On layer 1 the port goes to the sub input, and that channel is identified again and
             // rebuilt once.
             EXPECT_EQ(PM_SEL_INPUT_SUB, 1);
             EXPECT_TRUE(Has(Loop_Steps.calls, "get_input(1)"));
             EXPECT_TRUE(Has(Picture_Steps.calls, "set_sharpness(1)"));
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x6B/0x06 is no set sub-code", Frame(0x6B, 0x06, 1), "", true, {},
         [](T& t) { EXPECT_EQ(t.Builds(), 0); }},
        // ---- 0x6C, 0x6D, 0x6E windows
        {"0x6C/0x00 horizontal position -10", Frame(0x6C, 0x00, 2, 0xF6, 0xFF), "", true, {},
         [](T& t) {
             // 0xF6, 0xFF gives 0xFFF6, stored signed as -10, and the window is rebuilt once.
             EXPECT_EQ(PM_OWIN_HST[0], -10);
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x6C/0x00 on layer 1", Frame(0x6C, 0x00, 0, 0x00, 0x03), "", true, [] { PM_CHANNEL = 1; },
         [](T&) {
             // 0x00, 0x03 gives 0x0300 = 768 for layer 1, while layer 0 keeps its 1920.
             EXPECT_EQ(PM_OWIN_HW[1], 768);
             EXPECT_EQ(PM_OWIN_HW[0], 1920);
         }},
        {"0x6C/0x02 scaling mode", Frame(0x6C, 0x02, 3), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_SCAN, 3);
             // Without an input the 4:3 window keeps the panel's width.
             EXPECT_EQ(PM_OWIN_HW[0], 1920);
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x6C/0x06 stores the vertical start signed, no rebuild", Frame(0x6C, 0x06, 3, 0x00, 0x80), "", true, {},
         [](T& t) {
             // 0x00, 0x80 gives 0x8000, stored signed as -32768; this sub-code with Param1 3
             // stores without a rebuild.
             EXPECT_EQ(PM_OWIN_VST[0], -32768);
             EXPECT_EQ(t.Builds(), 0);
         }},
        {"0x6C/0x06 Param1 4 rebuilds", Frame(0x6C, 0x06, 4), "", true, {}, [](T& t) { EXPECT_EQ(t.Builds(), 1); }},
        {"0x6D/0x00 zoom width", Frame(0x6D, 0x00, 0, 0x00, 0x05), "", true, {},
         [](T& t) {
             // 0x00, 0x05 gives 0x0500 = 1280.
             EXPECT_EQ(PM_IWIN_HW[0], 1280);
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x6D/0x02 stores the start unsigned, no rebuild", Frame(0x6D, 0x02, 2, 0x00, 0x80), "", true, {},
         [](T& t) {
             // The same bytes as the signed vertical start row, 0x8000, here kept unsigned as
             // 32768.
             EXPECT_EQ(PM_IWIN_HST[0], 32768);
             EXPECT_EQ(t.Builds(), 0);
         }},
        {"0x6E/0x00 crop vertical start", Frame(0x6E, 0x00, 3, 0x10, 0x00), "", true, {},
         [](T& t) {
             // 0x10, 0x00 gives 0x0010 = 16.
             EXPECT_EQ(PM_IWIN_VST[0], 16);
             EXPECT_EQ(t.Builds(), 1);
         }},
        // ---- 0x73: never restarts the timer
        {"0x73/0x02 re-test only", Frame(0x73, 0x02, 0), kAck, false, {}, [](T& t) { EXPECT_EQ(t.Builds(), 0); }},
        {"0x73/0x02 re-detect and rebuild", Frame(0x73, 0x02, 1), kAck, false, {},
         [](T&) {
             EXPECT_TRUE(Has(Loop_Steps.calls, "build_picture(0)"));
             // Re-detection rebuilds channel 0 and locks its input-change polling again.
             EXPECT_EQ(Lock_Check_Input_1, 1);
         }},
        {"0x73/0x04 input total stored", Frame(0x73, 0x04, 0, 0x98, 0x08), "", false, {},
         [](T& t) {
             // 0x98, 0x08 gives 0x0898 = 2200, stored without a rebuild.
             EXPECT_EQ(PI_HTOTAL[0], 2200);
             EXPECT_EQ(t.Builds(), 0);
         }},
        {"0x73/0x0A input lines stored", Frame(0x73, 0x0A, 0, 0x38, 0x04), "", false, {},
         [](T&) { EXPECT_EQ(PI_ACT_VW[0], 1080); }},
        {"0x73/0x28 dual input", Frame(0x73, 0x28, 1, 0x00, 0x0F), "", false, {},
         [](T& t) {
             // 0x00, 0x0F gives 0x0F00 = 3840 as the dual-input width.
             EXPECT_EQ(PM_DUAL_INPUT, 1);
             EXPECT_EQ(PM_DUAL_WIDTH, 3840);
             // The input is split at a quarter of the width.
             EXPECT_EQ(t.Written(0x00, 0x5C), std::vector<std::uint32_t>{958});
             // The split output flag stays off.
             EXPECT_EQ(PM_SPLIT_OUTPUT, 0);
         }},
        {"0x73/0x2C no-signal black", Frame(0x73, 0x2C, 0), "", false, {},
         [](T&) { EXPECT_EQ(PM_NO_SIGNAL_BLACK[0], 0); }},
        {"0x73/0x01 query keeps the timer", Frame(0x73, 0x01), ":FRVC0601ffff00\r\n", false, {}, {}},
        // ---- 0x74 output format and genlock
        {"0x74/0x00 loaded row", Frame(0x74, 0x00, 36), "", true, [] { PM_OUTPUT_CHANNEL = 1; },
         [](T& t) {
             // With output 2 selected, row 36 of the table lands in the P2 values: 525 lines and
             // divider 1.
             EXPECT_EQ(PM_2ND_OUTPUT, 36);
             EXPECT_EQ(P2_PANEL_VS_CYCL, 525);
             EXPECT_EQ(P2_REG_POODIV, 1);
             EXPECT_FALSE(t.Written(0x0C, 0x0A).empty());
         }},
        {"0x74/0x00 row not loaded changes nothing", Frame(0x74, 0x00, 249), "no format param\n", true, {},
         [](T& t) {
             // Output 1 keeps its 1125 lines and no timing write reaches the chip.
             EXPECT_EQ(PS_PANEL_VS_CYCL, 1125);
             EXPECT_TRUE(t.Written(0x01, 0x0C).empty());
         }},
        {"0x74/0x2E genlock on", Frame(0x74, 0x2E, 1), "Set_Output_Genlock_OnOff 1\n", true, {},
         [](T&) { EXPECT_EQ(PM_GENLOCK_ON_OFF, 1); }},
        {"0x74/0x34 one shot", Frame(0x74, 0x34), "", true, [] { PM_OUTPUT_CHANNEL = 1; },
         [](T& t) { EXPECT_EQ(t.Written(0x01, 0x0F), (std::vector<std::uint32_t>{0x40, 0})); }},
        // ---- 0x76 alpha, crossfade, colour key
        {"0x76/0x04 fade time", Frame(0x76, 0x04, 10), "", true, {},
         [](T&) { EXPECT_EQ(PM_FADE_IN_FADE_OUT_TIME, 10); }},
        {"0x76/0x06 channel 0 alpha", Frame(0x76, 0x06, 32, 64), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_ALPHA[0], 32);
             EXPECT_EQ(PM_ALPHA_MAX, 64);
             EXPECT_EQ(t.Written(0x00, 0x76), std::vector<std::uint32_t>{32});
         }},
        {"0x76/0x12 crossfade answers once it has run", Frame(0x76, 0x12, 0, 64, 64), kAck, true,
         [] {
             // Channel 0 starts fully shown at 64 and channel 1 hidden, so the fade must swap
             // them.
             PM_FADE_IN_FADE_OUT_TIME = 10;
             PM_ALPHA[0] = 64;
             PM_ALPHA[1] = 0;
         },
         [](T& t) {
             // After the fade the two alphas have traded places and the maximum is the 64 from the
             // frame.
             EXPECT_EQ(PM_ALPHA[0], 0);
             EXPECT_EQ(PM_ALPHA[1], 64);
             EXPECT_EQ(PM_ALPHA_MAX, 64);
             // Each row starts fresh, so all 64 alpha writes come from this one crossfade, all
             // done before the acknowledge.
             EXPECT_EQ(t.Written(0x00, 0x76).size(), 64u);
         }},
        {"0x76/0x1C outside alpha", Frame(0x76, 0x1C, 9), "", true, {},
         [](T& t) { EXPECT_EQ(t.Written(0x00, 0x74), std::vector<std::uint32_t>{9}); }},
        {"0x76/0x22 colour key on, outside", Frame(0x76, 0x22, 0, 1, 1), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_COLOR_KEY, 1);
             EXPECT_EQ(PM_COLOR_KEY_IN_OUT_SIDE, 1);
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x76/0x24 red range", Frame(0x76, 0x24, 0, 0x37, 0xC9), "", true, {},
         [](T&) {
             EXPECT_EQ(PM_COLOR_KEY_RED_MIN, 0x37);
             EXPECT_EQ(PM_COLOR_KEY_RED_MAX, 0xC9);
         }},
        // ---- 0x77, 0x78, 0x79, 0x7A
        {"0x77/0x00 gamma", Frame(0x77, 0x00, 3), "", true, {}, [](T&) { EXPECT_EQ(PM_GAMMA[0], 3); }},
        {"0x78/0x04 custom horizontal total of output 2", Frame(0x78, 0x04, 0, 0x50, 0x0A), "", true,
         [] { PM_OUTPUT_CHANNEL = 1; },
         [](T& t) {
             // 0x50, 0x0A gives 0x0A50 = 2640 for output 2; output 1 keeps 2200 and nothing is
             // written to the chip.
             EXPECT_EQ(P2_PANEL_HS_CYCL, 2640);
             EXPECT_EQ(PS_PANEL_HS_CYCL, 2200);
             EXPECT_TRUE(t.WriteTrace().empty());
         }},
        {"0x78/0x04 field 16 does nothing", Frame(0x78, 0x04, 16, 7), "", true, {},
         [](T& t) { EXPECT_TRUE(t.WriteTrace().empty()); }},
        {"0x79/0x00 freeze", Frame(0x79, 0x00, 2), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_FREEZE[0], 1);
             // The setter's write, then the rebuild's window programming.
             EXPECT_EQ(t.Written(0x07, 0x1A), (std::vector<std::uint32_t>{0, 0}));
         }},
        {"0x7A/0x00 de-interlacing on", Frame(0x7A, 0x00, 1), "", true, [] { SCAN_MODE_Backup[0] = 1; },
         [](T&) {
             // The scan mode matches the backup value set in the prepare.
             EXPECT_EQ(PM_IPEN[0], 1);
             EXPECT_EQ(PI_SCAN_MODE[0], 1);
         }},
        {"0x7A/0x10 24sF", Frame(0x7A, 0x10, 1), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_24SF[0], 1);
             // One 24sF change builds the picture twice.
             EXPECT_EQ(t.Builds(), 2);
         }},
        {"0x7A/0x12 is no set sub-code", Frame(0x7A, 0x12, 1), "", true, {}, [](T& t) { EXPECT_EQ(t.Builds(), 0); }},
        // ---- 0x80 display settings
        {"0x80/0x06 hue from Param1 and Param2", Frame(0x80, 0x06, 0xF6, 0xFF), "", true, {},
         [](T&) { EXPECT_EQ(PM_HUE[0], -10); }},
        {"0x80/0x28 brightness from Param2 and Param3", Frame(0x80, 0x28, 1, 0xFF, 0xFF), "", true, {},
         [](T&) { EXPECT_EQ(PM_BRIGHT_G[0], -1); }},
        {"0x80/0x0E sharpness", Frame(0x80, 0x0E, 0xFE, 0xFF), "", true, {},
         [](T&) {
             // 0xFE, 0xFF gives 0xFFFE = -2, and the sharpness step runs for channel 0.
             EXPECT_EQ(PM_HSHARP[0], -2);
             EXPECT_TRUE(Has(Picture_Steps.calls, "set_sharpness(0)"));
         }},
        {"0x80/0x0C input signal format keeps the timer", Frame(0x80, 0x0C, 1), "", false, {},
         [](T& t) {
             // Rebuilds once, yet this row keeps the timer running.
             EXPECT_EQ(PM_IFORMAT[0], 1);
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x80/0x2A gain stored only", Frame(0x80, 0x2A, 3, 90), "", true, {},
         [](T& t) {
             // With Param1 3 the gain is only stored; Param1 6 in the next row applies and
             // acknowledges.
             EXPECT_EQ(PM_CONTRAST_R[0], 90);
             EXPECT_EQ(t.Builds(), 0);
         }},
        {"0x80/0x2A apply answers", Frame(0x80, 0x2A, 6), kAck, true, {}, [](T& t) { EXPECT_EQ(t.Builds(), 1); }},
        {"0x80/0x0A colour region 1", Frame(0x80, 0x0A, 1, 5), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_CLRM2[0], 5);
             // One row of the green window: its first entry's address.
             EXPECT_EQ(t.Written(0x05, 0x4C), (std::vector<std::uint32_t>{(19 * 64 + 21) & 0xFF, (19 * 64 + 21) >> 8}));
             EXPECT_EQ(t.Builds(), 1);
         }},
        {"0x80/0x0A region type 5 changes nothing", Frame(0x80, 0x0A, 5, 5), "", true, {},
         [](T& t) { EXPECT_EQ(t.Builds(), 0); }},
        {"0x80/0x24 background: colour path only", Frame(0x80, 0x24, 1), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_NOSIG_BK[0], 1);
             EXPECT_EQ(t.Written(0x05, 0x40), std::vector<std::uint32_t>{0xFF});  // the background colour
             EXPECT_TRUE(t.Written(0x00, 0x41).empty());  // no de-interlacer set-up
             EXPECT_TRUE(Picture_Steps.calls.empty());
             EXPECT_EQ(t.Builds(), 0);
         }},
        {"0x80/0x22 flip", Frame(0x80, 0x22, 1), "", true, {},
         [](T& t) {
             EXPECT_EQ(PM_FLIP[0], 1);
             EXPECT_TRUE(t.OutputTimingAfterLastBuild());
         }},
        {"0x80/0x2C rotation makes the input progressive", Frame(0x80, 0x2C, 1), "", true,
         [] { PI_SCAN_MODE[0] = 1; },
         [](T&) {
             // The prepare makes the input interlaced, mode 1, so the reset to 0 is seen.
             EXPECT_EQ(PM_FLIP_90DEGREE[0], 1);
             EXPECT_EQ(PI_SCAN_MODE[0], 0);
         }},
        {"0x80/0x12 auto adjust", Frame(0x80, 0x12), "", true, [] { PM_IACTHST[0] = 5; },
         [](T&) {
             // The prepare offsets the start by 5; auto adjust puts it back to 0 and identifies
             // the input again.
             EXPECT_EQ(PM_IACTHST[0], 0);
             EXPECT_TRUE(Has(Loop_Steps.calls, "get_input(0)"));
         }},
        // ---- 0x95 logo and histogram
        {"0x95/0x1A histogram on", Frame(0x95, 0x1A, 1), "Histogram On 1,1\nch 0\n:FRVC06\r\n", true,
         [] {
             // Layer 1 is selected and channel 0 already shows a histogram, so turning one on for
             // channel 1 must turn channel 0's off.
             PM_CHANNEL = 1;
             PM_DIS_HISTOGRAM[0] = 1;
         },
         [](T& t) {
             EXPECT_EQ(PM_DIS_HISTOGRAM[1], 1);
             EXPECT_EQ(PM_DIS_HISTOGRAM[0], 0);
             EXPECT_EQ(ST_OSDAD[1], PS_OSDSAD1);
             // Plane 1 cleared over output 1's area: by set_osd and again by the histogram.
             int fills = 0;
             for (const auto& w : t.sim->ChipWrites()) {
                 if (w.Address() == 0x002604 && w.value == static_cast<std::uint32_t>(PS_OSDSAD1)) ++fills;
             }
             EXPECT_EQ(fills, 2);
             // 1919 and 1079 are 1920 - 1 and 1080 - 1, the last column and line of a 1920 by 1080
             // area.
             EXPECT_EQ(t.sim->Register(0x003302), 1919u);
             EXPECT_EQ(t.sim->Register(0x003502), 1079u);
             // Channel 0's OSD window opened on output 1.
             EXPECT_EQ(t.sim->Register(0x020901) & 0x02, 0x02u);
         }},
        {"0x95/0x1A histogram off", Frame(0x95, 0x1A, 0), "Histogram Off 0\n:FRVC06\r\n", true,
         [] {
             PM_DIS_HISTOGRAM[0] = 1;
             // Starts from 0x13, bit 0x02 set; turning off clears only that bit, 0x13 & ~0x02 =
             // 0x11.
             write_ZORV(0x020901, 0x13, 0);
         },
         [](T& t) {
             EXPECT_EQ(PM_DIS_HISTOGRAM[0], 0);
             EXPECT_EQ(t.sim->Register(0x020901), 0x11u);
         }},
        // A show reads the logo file's header; without a file it is refused
        // and the channel stays as it was. A shown logo is in the logo tests.
        {"0x95/0x19 show logo without a logo file", Frame(0x95, 0x19, 2, 1),
         "display_LOGO 0\ncan't open file:/home/ZORV_LOGO.bmp\r\n:FRVC15\r\n", true, {},
         [](T& t) {
             EXPECT_EQ(PM_DIS_LOGO[0], 0);
             // None of the values that the hide row clears or the layout rows write may show up
             // after a refused show.
             EXPECT_NE(PM_SIGMODE[0], 11);
             EXPECT_NE(PS_MEM_SC[0][2], 0xE000000);
             EXPECT_TRUE(t.Written(0x0B, 0x08).empty());
             EXPECT_TRUE(t.Written(0x0B, 0x18).empty());
         }},
        {"0x95/0x19 hide logo", Frame(0x95, 0x19, 2, 0), "no display_LOGO 0\n:FRVC06\r\n", true,
         [] {
             // The prepare fakes a shown logo; hiding clears the flag, the memory slot and writes
             // 0 to the chip.
             PM_DIS_LOGO[0] = 1;
             PS_MEM_SC[0][0] = 0xE000000;
         },
         [](T& t) {
             EXPECT_EQ(PM_DIS_LOGO[0], 0);
             EXPECT_EQ(PS_MEM_SC[0][0], 0);
             EXPECT_EQ(t.Written(0x0B, 0x18), std::vector<std::uint32_t>{0});
         }},
        {"0x95/0x19 failed capture says why and is refused", Frame(0x95, 0x19, 0, 1),
         "main SetLogoLayer\r\nmain ZORV_LOGO\r\nLogo capture failed: /home/ZORV_LOGO.bmp: No such file or "
         "directory\r\n:FRVC15\r\n",
         true, {}, {}},
        // A logo that is not there is deleted already; a removal is in the
        // logo tests.
        {"0x95/0x19 delete", Frame(0x95, 0x19, 1, 1), kAck, true, {}, {}},
        {"0x95/0x19 unknown action", Frame(0x95, 0x19, 4, 1), "", true, {}, {}},
        // ---- 0x9A file update
        {"0x9A/0x03 is no update kind", Frame(0x9A, 0x03), "", true, {},
         [](T&) { EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0); }},
    };
    // Rows run in order, but Restart isolates them, so rows can be added or moved freely.
    for (const CommandCase& c : cases) {
        // Names the row in any failure, since all rows share one test.
        SCOPED_TRACE(c.name);
        bool restarted = false;
        EXPECT_EQ(SendAndCheckTimer(c, restarted), c.reply);
        EXPECT_EQ(restarted, c.restartsTimer);
        // The check runs after the timer probe, so for rows that keep the timer it also sees
        // anything the tick at 2.5 s did.
        if (c.check) c.check(*this);
    }
}

}  // namespace

// What the device answers to each query frame, through the console: the data
// reply's bytes in their layout, and the queries that get no answer.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/control/Control_Return.h"
#include "device/video/Check_input.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"
#include "tests/device/control/CommandFixture.h"

namespace {

using ControlReturnTest = CommandFixture;

// The data reply with the bytes after its 01.
std::string Data(const char* bytes) { return std::string(":FRVC0601") + bytes + "\r\n"; }

// Each case restarts the program, runs its optional preparation, sends one query frame and
// compares the whole console reply. Reply bytes are hex pairs with multi-byte values low byte
// first, often after an echoed field byte: output window width 1920 is 0x0780, so field 0 answers
// "008007". Likewise a hue of -10 is 0xFFF6 in sixteen bits, answered "f6ff".
TEST_F(ControlReturnTest, EachQueryAnswersItsValueInItsLayout) {
    const struct {
        const char* name;
        // Left empty when the case reads the state as it stands right after the restart.
        std::function<void()> prepare;  // may be empty
        std::string frame;
        // An empty string means the device must print nothing for this frame.
        std::string reply;
    } cases[] = {
        // ---- debug and version
        {"register of a bank", [] { ZORx_VIOC_Reg_Write(0x07, 0x09, 1, 0x5A); }, Frame(0x69, 0x01, 0x07, 0x09),
         Data("5a0000")},
        {"version", {}, Frame(0x69, 0x23, 1, 2, 3), Data("015d00")},
        {"genlock board type", [] { GENLOCK_Type = 1; }, Frame(0x69, 0x35), Data("010000")},
        // ---- modes and windows
        {"display mode", {}, Frame(0x6B, 0x01), Data("010000")},
        {"input port of channel 1", [] { PM_CHANNEL = 1; PM_SEL_INPUT_SUB = 3; }, Frame(0x6B, 0x03), Data("030000")},
        {"channel", [] { PM_CHANNEL = 1; }, Frame(0x6B, 0x05), Data("010000")},
        {"layer", {}, Frame(0x6B, 0x09), Data("000000")},
        {"output window width", [] { PM_OWIN_HW[0] = 1920; }, Frame(0x6C, 0x01, 0), Data("008007")},
        {"output window start y", [] { PM_OWIN_VST[0] = 0; }, Frame(0x6C, 0x01, 3), Data("030000")},
        {"output window, no fifth field", {}, Frame(0x6C, 0x01, 4), ""},
        {"aspect mode", [] { PM_SCAN = 3; }, Frame(0x6C, 0x03), Data("030000")},
        {"input window height of channel 1",
         [] {
             // The channel picks the array index, so the height goes in slot 1 and field 1 answers
             // 480 = 0x01E0 as "01e001".
             PM_CHANNEL = 1;
             PM_IWIN_VW[1] = 480;
         },
         Frame(0x6E, 0x01, 1), Data("01e001")},
        {"logo window start x", [] { PM_IWIN_HST_LOGO = 0x123; }, Frame(0x6E, 0x03, 2), Data("022301")},
        // ---- inputs
        {"row identified: none", {}, Frame(0x73, 0x01), Data("ffff00")},
        {"input vertical frequency", [] { InputFormat_FV[0] = 5994; }, Frame(0x73, 0x0F), Data("6a1700")},
        // ---- output formats and table rows
        {"row of output 1", [] { PM_1ST_OUTPUT = 36; }, Frame(0x74, 0x01), Data("240000")},
        {"row of output 2 by the channel", [] { PM_CHANNEL = 1; PM_2ND_OUTPUT = 7; }, Frame(0x74, 0x01),
         Data("070000")},
        {"row's horizontal total", {}, Frame(0x74, 0x0B, 0), Data("001c0b")},
        {"row's vertical total x 10", {}, Frame(0x74, 0x0D, 38), Data("26f915")},
        {"row's negative horizontal sync", {}, Frame(0x74, 0x21, 1), Data("010100")},
        {"row's pixel clock x 100", {}, Frame(0x74, 0x25, 0), Data("00023a")},
        {"row's scan mode", {}, Frame(0x74, 0x2D, 38), Data("260100")},
        {"row not loaded reads zeros", {}, Frame(0x74, 0x0B, 249), Data("f90000")},
        {"row beyond the table reads zeros", {}, Frame(0x74, 0x17, 255), Data("ff0000")},
        {"field sub-code not listed", {}, Frame(0x74, 0x2F, 0), ""},
        // ---- alpha and colour key
        {"alpha of channel 0", {}, Frame(0x76, 0x07), Data("400000")},
        {"overlap alpha of channel 1", {}, Frame(0x76, 0x1B), Data("400000")},
        {"outside alpha", [] { PM_ALPHA_OUTSIDE_OF_CH1_CH2 = 9; }, Frame(0x76, 0x1D), Data("090000")},
        {"colour key side and switch", [] { PM_COLOR_KEY_IN_OUT_SIDE = 1; PM_COLOR_KEY = 1; }, Frame(0x76, 0x23),
         Data("000101")},
        {"blue key range", {}, Frame(0x76, 0x29), Data("0000ff")},
        {"gamma", {}, Frame(0x77, 0x01), Data("020000")},
        // ---- output timing of the output the channel selects
        {"horizontal back porch", {}, Frame(0x78, 0x05, 2), Data("029400")},
        {"vertical back porch", {}, Frame(0x78, 0x05, 8), Data("082400")},
        {"custom rate 59.94", [] { V_Rate_Buffer[0] = 5994 / 100.0f; }, Frame(0x78, 0x05, 10), Data("0a6a17")},
        {"format rate 59", [] { V_Rate_Buffer[0] = 5994 / 100; }, Frame(0x78, 0x05, 10), Data("0a0c17")},
        {"output 2 by the channel, not by the output channel",
         [] {
             // Output 2 is chosen by the channel even though the output channel points at output
             // 0. The 720 active lines, 0x02D0, come back after field 07 as "07d002".
             PM_CHANNEL = 1;
             PM_OUTPUT_CHANNEL = 0;
             P2_PANEL_ACT_VW = 720;
         },
         Frame(0x78, 0x05, 7), Data("07d002")},
        {"timing field 4 is not answered", {}, Frame(0x78, 0x05, 4), ""},
        {"timing field 13 is not answered", {}, Frame(0x78, 0x05, 13), ""},
        // ---- de-interlacer
        {"motion sensitivity", {}, Frame(0x7A, 0x0D), Data("030000")},
        {"24sF", [] { PM_24SF[0] = 1; }, Frame(0x7A, 0x11), Data("010000")},
        {"de-interlacer sub-code not listed", {}, Frame(0x7A, 0x13), ""},
        // ---- display settings
        {"chroma Y", {}, Frame(0x80, 0x05, 1), Data("640000")},
        {"chroma, no fourth", {}, Frame(0x80, 0x05, 3), ""},
        {"negative hue", [] { PM_HUE[0] = -10; }, Frame(0x80, 0x07), Data("f6ff00")},
        {"colour region 3", [] { PM_CLRM3[0] = 5; }, Frame(0x80, 0x0B, 2), Data("020500")},
        {"input format bits of the chip", [] { write_ZORV(0x070801, 0x0E, 0); }, Frame(0x80, 0x0D),
         Data("020000")},
        {"negative blue brightness", [] { PM_BRIGHT_B[0] = -1; }, Frame(0x80, 0x29, 2), Data("ffff00")},
        {"green contrast", {}, Frame(0x80, 0x2B, 1), Data("640000")},
        {"no-signal background", [] { PM_NOSIG_BK[0] = 2; }, Frame(0x80, 0x25), Data("020000")},
        {"logo format", [] { PM_IFORMAT_LOGO = 1; }, Frame(0x80, 0x31), Data("010000")},
        {"set sub-code gets no answer", {}, Frame(0x80, 0x30), ""},
        {"command without queries", {}, Frame(0x79, 0x01), ""},
    };
    // Rates are answered times 100: a rate of 59.94 gives 5994 = 0x176A ("6a17"), while the
    // integer 5994 / 100 = 59 gives 5900 = 0x170C ("0c17").
    for (const auto& c : cases) {
        // All cases share one test, so the trace names the case behind any failed expectation.
        SCOPED_TRACE(c.name);
        // The restart comes first, so a case's prepared values sit on top of the restarted state
        // and are not undone by it. It also keeps one case's values from leaking into the next.
        Restart();
        // An empty std::function is false here, so cases without preparation skip this call.
        if (c.prepare) c.prepare();
        // Send returns exactly what reached the console for this frame, so an extra or missing
        // line fails the case.
        EXPECT_EQ(Send(c.frame), c.reply);
    }
}

// Reading the input-change flag clears it, so the same query answers 1 and then 0.
TEST_F(ControlReturnTest, InputChangeFlagIsAnsweredOnce) {
    // The flag is set in slot 1 to match PM_CHANNEL = 1, the slot the query reads.
    InputFormat_Changed[1] = 1;
    PM_CHANNEL = 1;
    EXPECT_EQ(Send(Frame(0x73, 0x2A)), Data("010000"));
    EXPECT_EQ(Send(Frame(0x73, 0x2A)), Data("000000"));
}

// The two halves match the "015d00" version reply, since 93 is 0x5D.
TEST_F(ControlReturnTest, VersionFunctionsGiveTheFirmwareVersion) {
    EXPECT_EQ(Get_ZORX_Version_H(), 1);
    EXPECT_EQ(Get_ZORX_Version_L(), 93);
    // The value 0x1A5 does not fit in a byte. Reading it back gives 0xA5, so the register keeps
    // only the low eight bits.
    Debug_Write_ZORVA_Reg(0x05, 0x10, 0x1A5);
    EXPECT_EQ(Debug_Read_ZORVA_Reg(0x05, 0x10), 0xA5);
}

}  // namespace

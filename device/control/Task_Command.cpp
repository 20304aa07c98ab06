/*
 * Decodes the command frame in Communicate_CMD and routes it by command byte to one handler. Each
 * handler reads the sub-code and up to three parameter bytes, joins two of them into a 16-bit
 * value where a setting needs one, and calls setters for PM_CHANNEL or PM_OUTPUT_CHANNEL. Several
 * handlers pick the setter from a table indexed by a parameter. The long frames 0xF1 and 0xF2 are
 * instead read from the received text line as hexadecimal fields, stored in the per-channel
 * setting arrays, and then the picture is rebuilt. After the handler, TaskCommand passes the
 * frame's original bytes to the reply step and restarts the timer period unless keepsTimer exempts
 * the command.
 */
#include "device/control/Task_Command.h"

#include <cstring>

#include "device/control/Command_Frame.h"
#include "device/control/Control_Return.h"
#include "device/control/Firmware_Update.h"
#include "device/control/Function.h"
#include "device/control/Histogram.h"
#include "device/control/Input_Change.h"
#include "device/control/Logo.h"
#include "device/control/Output_Format.h"
#include "device/control/Rs232_Module.h"
#include "device/control/Set_Alpha.h"
#include "device/control/Timer.h"
#include "device/control/ZORVA_Func.h"
#include "device/video/Build_Picture.h"
#include "device/video/Check_input.h"
#include "device/video/Chip_Wait.h"
#include "device/video/Fl_open.h"
#include "device/video/Output_Timing.h"
#include "device/video/RegisterMap.h"
#include "device/video/Set_Color.h"
#include "device/video/Set_OSD.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

// Indexed by param2 when Task_Multi_Window_Mode gets param1 2. Layouts 0 to 19 all select output
// mode 0, and layouts 20 to 25 select the mode of the same number, so layout 22 gives mode 22.
const std::uint8_t layout_Mode[26] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 20, 21, 22, 23, 24, 25};

namespace {

// Long frames: the channel where a normal frame has its sum, then 16-bit
// fields of four hexadecimal digits, low byte first.
constexpr int kFastSyncChannelColumn = 23;
// The channel pair takes columns 23 and 24, so field 0 starts right after it, at column 25.
constexpr int kFastSyncFirstField = 25;

// Each accessor reads one byte of the decoded frame again on every call, so a handler always sees
// the frame TaskCommand is working on.
int subCommand() { return Communicate_CMD[CMD_SUB_COMMAND]; }
int param1() { return Communicate_CMD[CMD_PARAM1]; }
int param2() { return Communicate_CMD[CMD_PARAM2]; }
// value16 below joins param2 (low) and param3 (high): param2 0x20 with param3 0x03 gives 0x20 +
// 256 * 3 = 800.
int param3() { return Communicate_CMD[CMD_PARAM3]; }
// Param2 low, Param3 high.
int value16() { return param2() + 256 * param3(); }
// Param1 low, Param2 high: the hue and sharpness commands.
int valueH16() { return param1() + 256 * param2(); }

using ChannelSetter = int (*)(int ch, int value);

// Calls table[index](PM_CHANNEL, value) when the index names an entry.
template <std::size_t N>
void bySelector(const ChannelSetter (&table)[N], int index, int value) {
    // A selector outside 0 to N-1 calls nothing and sends no reply. With the four scale setters,
    // selector 4 is ignored.
    if (index >= 0 && static_cast<std::size_t>(index) < N) table[index](PM_CHANNEL, value);
}

// The long frame as received: characters past its end read as 0, which the
// hexadecimal rule also takes as 0.
class LongFrame {
public:
    // The length is measured once and capped at kConsoleLineMax + 1 characters, so At never reads
    // past that bound even when the buffer has no terminator.
    explicit LongFrame(const char* line) : line_(line), length_(strnlen(line, kConsoleLineMax + 1)) {}

    // The characters at column and column + 1 form one byte through HexCharToByte. A pair that
    // runs past the end is padded with '\0'.
    int Byte(int column) const {
        const char pair[3] = {At(column), At(column + 1), '\0'};
        return HexCharToByte(pair);
    }
    // An out-of-range channel byte is rejected by the callers with a NACK before any field is
    // read.
    int Channel() const { return Byte(kFastSyncChannelColumn); }
    // Field 0 is the first one.
    int Field(int index) const {
        // Field i covers columns 25 + 4i to 28 + 4i. For field 1 (columns 29 to 32) holding
        // "3412", the low byte is 0x34 and the high byte is 0x12, giving 52 + 256 * 18 = 4660.
        const int column = kFastSyncFirstField + 4 * index;
        return Byte(column) + 256 * Byte(column + 2);
    }

private:
    char At(int column) const {
        // Negative columns and columns at or past the measured length both read as '\0'.
        return column >= 0 && static_cast<std::size_t>(column) < length_ ? line_[column] : '\0';
    }

    const char* line_;
    std::size_t length_;
};

// Commands after which the timer period goes on running.
bool keepsTimer(int command, int sub) {
    // Only these three command/sub-code pairs leave the timer running. Every other command that
    // reaches the reply step restarts the 2 s period.
    return command == 0x73 || (command == 0x6B && sub == 0x08) || (command == 0x80 && sub == 0x0C);
}

// False, with the reason printed, when the logo file cannot be shown; the
// channel is then left as it was.
bool showLogo(int ch, int option) {
    // The message is printed before the file is tried, so it also appears when the show fails.
    Console_Printf("display_LOGO %d\n", ch);
    // A refused file returns here before SCAN_MODE_Backup, PM_DIS_LOGO or any scaler buffer is
    // touched.
    if (Set_Display_LOGO(ch, option, 0) == 0) return false;
    SCAN_MODE_Backup[ch] = 0;
    PM_DIS_LOGO[ch] = 1;
    // The loop marks every channel that shows a logo, not only ch, so a logo already shown on the
    // other channel keeps the kLogoRow signal mode.
    for (int c = 0; c < 2; ++c) {
        if (PM_DIS_LOGO[c] == 1) PM_SIGMODE[c] = kLogoRow;
    }
    // Every scaler buffer of the channel is pointed at the logo. kScalerWrite and
    // kScalerWriteBuffer then pair four chip registers with the buffers whose addresses they
    // receive.
    for (int& buffer : PS_MEM_SC[ch]) buffer = Get_Logo_Address();
    for (int i = 0; i < 4; ++i) write_ZORV(kScalerWrite[i], PS_MEM_SC[ch][kScalerWriteBuffer[i]], ch);
    return true;
}

// Puts the channel's default scaler buffer addresses back and writes them to the chip, undoing
// what showLogo pointed at the logo.
void hideLogo(int ch) {
    Console_Printf("no display_LOGO %d\n", ch);
    PM_DIS_LOGO[ch] = 0;
    Default_Scaler_Buffers(ch);
    Write_Scaler_Buffer_Set(ch);
}

// Actions 0 to 3 are capture, delete, show/hide and load. Any other action sends no reply at all.
void logo(int ch, int action, int option) {
    switch (action) {
        case 0:
            // Option 0 captures nothing and answers as it always has (by
            // the channel number); a capture that failed says why and is
            // refused.
            if (Set_Capture_LOGO(ch, option) != 0) {
                Send_ACK();
            } else if (option != 0) {
                Send_NACK();
            }
            return;
        case 1:
            // As a capture: a delete that failed says why and is refused.
            if (Set_Delete_LOGO(ch, option) != 0 || option == 0) {
                Send_ACK();
            } else {
                Send_NACK();
            }
            return;
        case 2:
            // A controller that reads only the reply learns that a logo
            // file that cannot be shown was not, as for capture and delete.
            Set_Logo_Address(kLogoAddress);
            // Option 0 hides the logo and is always acknowledged. Any other option is a logo file
            // to show.
            if (option == 0) {
                hideLogo(ch);
            } else if (!showLogo(ch, option)) {
                Send_NACK();
                return;
            }
            Send_ACK();
            return;
        case 3:
            Console_Printf("write_LOGO %d\n", ch);
            // The load ends by restoring this channel's freeze from
            // Freez_Buf: it must be the freeze in force now.
            Freez_Buf = static_cast<unsigned char>(PM_FREEZE[ch]);
            Set_Logo_Address(kLogoAddress);
            // A file that is refused has changed nothing, so there is
            // nothing to restore either.
            if (Set_Display_LOGO(ch, option, 1) == 0) {
                Send_NACK();
                return;
            }
            // Reset_PS_MEM_SC runs before readLogoEnd, which restores the freeze saved above.
            Reset_PS_MEM_SC();
            readLogoEnd();
            Send_ACK();
            return;
        default: return;
    }
}

// Both the on and the off path clear the histogram buffer and acknowledge.
void histogram(int ch, bool on) {
    if (!on) {
        Console_Printf("Histogram Off %d\n", ch);
        PM_DIS_HISTOGRAM[ch] = 0;
        // In display mode 5 the channel's own OSD is switched off. Otherwise plane 0 is, which is
        // where the on path draws in that mode.
        osd_off(PM_DISPLAY_MODE == 5 ? ch : 0);
        reset_pm_HIST_Buf();
        Send_ACK();
        return;
    }
    Console_Printf("Histogram On %d,%d\n", ch, PM_DISPLAY_MODE);
    set_osd();
    osd_write_plt();
    // The OSD start addresses prepared by set_osd are recorded in ST_OSDAD.
    ST_OSDAD[0] = PS_OSDSAD0;
    ST_OSDAD[1] = PS_OSDSAD1;
    PM_DIS_HISTOGRAM[ch] = 1;
    if (PM_DISPLAY_MODE == 5) {
        osd_func249(ch);
    } else {
        // One output: only one channel's histogram, always on plane 0's window.
        PM_DIS_HISTOGRAM[1 - ch] = 0;
        osd_func249(0);
        // Both planes are filled with the empty colour over the whole active panel, 0 to
        // PS_PANEL_ACT_HW by 0 to PS_PANEL_ACT_VW.
        for (int plane = 0; plane < 2; ++plane) {
            osd_paint(0, PS_PANEL_ACT_HW, 0, PS_PANEL_ACT_VW, kHistogramEmptyColour, plane);
        }
    }
    reset_pm_HIST_Buf();
    Send_ACK();
}

// Restarts the chip's measurement, waits (bounded by kFastSyncStatusWaitMs) for the two statuses,
// then replaces the active start of ch with the measured one.
void measureSplitInput(int ch) {
    write_ZORV(kMeasurementRestart, 0x81, ch);
    write_ZORV(kMeasurementRestart, 0xA1, ch);
    wait_chip_status(kMeasurementRestart, ch, 0x20, 0, kFastSyncStatusWaitMs);
    // At the bound the step goes on with whatever the registers hold.
    wait_chip_status(kMeasurementState[ch], 0, 0xFF, 2, kFastSyncStatusWaitMs);
    const int* start = kMeasuredActiveStart[ch];
    const int hStart = read_ZORV(start[0], 0);
    const int vStart = read_ZORV(start[1], 0);
    read_ZORV(start[2], 0);
    read_ZORV(start[3], 0);
    // Offsets are added to the measured values: a measured H start of 100 becomes PI_ACT_HST 112,
    // and a V start of 20 becomes PI_ACT_VST 21.
    PI_ACT_VST[ch] = vStart + 1;
    PI_ACT_HST[ch] = hStart + 12;
    // The scan mode and its backup are cleared on both channels, not only ch.
    for (int c = 0; c < 2; ++c) SCAN_MODE_Backup[c] = PI_SCAN_MODE[c] = 0;
}

}  // namespace

// The acknowledge is sent before the register write, and only for sub-code 0x00.
void Task_Debug() {
    if (subCommand() != 0x00) return;
    Send_ACK();
    ZORx_VIOC_Reg_Write(param1(), param2(), 1, param3());
}

// param1 0 selects mode 0, and param1 2 selects through layout_Mode. Any other param1, or a layout
// index of 26 or more, changes nothing.
void Task_Multi_Window_Mode() {
    switch (subCommand()) {
        case 0x00:
            if (param1() == 0) {
                Set_Output_Mode(0);
            } else if (param1() == 2 && param2() < static_cast<int>(sizeof layout_Mode)) {
                Set_Output_Mode(layout_Mode[param2()]);
            }
            break;
        case 0x02: Set_Input_Select(PM_CHANNEL, param1()); break;
        case 0x04: Set_Channel_Select(param1()); break;
        case 0x08: Set_Current_Layer(param1()); break;
        default: break;
    }
}

// Sub-code 0x06 only stores the output window fields. They take effect when param1 4 calls
// Set_Window_All_Func, so a controller sends the four fields first and then 4.
void Task_Scale_Mode() {
    const int ch = PM_CHANNEL;
    switch (subCommand()) {
        case 0x00: {
            static constexpr ChannelSetter kSetters[] = {Set_Width, Set_Height, Set_H_Position, Set_V_Position};
            bySelector(kSetters, param1(), value16());
            break;
        }
        case 0x02: Set_Scaling_Mode(param1()); break;
        case 0x06:
            if (!isChannel(ch)) break;
            switch (param1()) {
                case 0: PM_OWIN_HW[ch] = value16(); break;
                case 1: PM_OWIN_VW[ch] = value16(); break;
                // Positions pass through Unsigned_To_Signed so a window can start left of or above
                // the origin. Widths are stored unsigned.
                case 2: PM_OWIN_HST[ch] = Unsigned_To_Signed(value16()); break;
                case 3: PM_OWIN_VST[ch] = Unsigned_To_Signed(value16()); break;
                case 4: Set_Window_All_Func(); break;
                default: break;
            }
            break;
        default: break;
    }
}

void Task_Zoom_Mode() {
    const int ch = PM_CHANNEL;
    switch (subCommand()) {
        case 0x00: {
            static constexpr ChannelSetter kSetters[] = {Set_Zoom_H, Set_Zoom_V, Set_Zoom_Pan_H, Set_Zoom_Pan_V};
            bySelector(kSetters, param1(), value16());
            break;
        }
        // Like the output window in Task_Scale_Mode, these input window fields are applied only by
        // param1 4, and all four are stored unsigned.
        case 0x02:
            if (!isChannel(ch)) break;
            switch (param1()) {
                case 0: PM_IWIN_HW[ch] = value16(); break;
                case 1: PM_IWIN_VW[ch] = value16(); break;
                case 2: PM_IWIN_HST[ch] = value16(); break;
                case 3: PM_IWIN_VST[ch] = value16(); break;
                case 4: Set_Window_All_Func(); break;
                default: break;
            }
            break;
        default: break;
    }
}

void Task_Crop_Mode() {
    if (subCommand() != 0x00) return;
    static constexpr ChannelSetter kSetters[] = {Set_Crop_Width, Set_Crop_Height, Set_Crop_H_Start,
                                                 Set_Crop_V_Start};
    bySelector(kSetters, param1(), value16());
}

void Task_Source_Input() {
    const int ch = PM_CHANNEL;
    switch (subCommand()) {
        // Sub-code 0x02 is the only one this handler acknowledges itself.
        case 0x02:
            Set_Check_Input_Source(param1());
            Send_ACK();
            break;
        case 0x04: Set_Intput_Format_HTotal(ch, value16()); break;
        case 0x06: Set_Intput_Format_VTotal(ch, value16()); break;
        case 0x08: Set_Intput_Format_ACT_HW(ch, value16()); break;
        case 0x0A: Set_Intput_Format_ACT_VW(ch, value16()); break;
        case 0x28: Set_Dual_Input(ch, param1(), value16()); break;
        case 0x2C:
            // The channel is checked here because the array is indexed directly rather than
            // through a setter.
            if (isChannel(ch)) PM_NO_SIGNAL_BLACK[ch] = param1();
            break;
        default: break;
    }
}

void Task_Output_Format() {
    const int out = PM_OUTPUT_CHANNEL;
    switch (subCommand()) {
        case 0x00: Set_Output_Format(out, param1()); break;
        case 0x2E: Set_Output_Genlock_OnOff(param1()); break;
        case 0x30: Set_Genlock_Output_Format_PLL(out); break;
        case 0x32: Set_Genlock_Output_Format_PLL_Close(out); break;
        case 0x34: Set_Genlock_Output_One_Shot(out); break;
        default: break;
    }
}

void Task_Alpha() {
    const int ch = PM_CHANNEL;
    switch (subCommand()) {
        // The fade time is only stored here. Sub-code 0x12 reads it back from
        // PM_FADE_IN_FADE_OUT_TIME when it runs the fade.
        case 0x04: Set_CH1CH2_FadeInFadeOut_Time(param1()); break;
        case 0x06: Set_CH1_Full_Area_Alpha(param1(), param2()); break;
        case 0x08: Set_CH2_Full_Area_Alpha(param1(), param2()); break;
        case 0x12:
            // PM_ALPHA_MAX is taken from param3 before the fade starts, and the fade returns only
            // when it is complete, so the acknowledge comes after the whole fade.
            PM_ALPHA_MAX = param3();
            Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(param1(), param2(), PM_FADE_IN_FADE_OUT_TIME);
            Send_ACK();
            break;
        case 0x14: Set_CH1_Not_Overlay_Area_Alpha(param1()); break;
        case 0x16: Set_CH2_Not_Overlay_Area_Alpha(param1()); break;
        case 0x18: Set_CH1_Overlay_Area_Alpha(param1()); break;
        case 0x1A: Set_CH2_Overlay_Area_Alpha(param1()); break;
        case 0x1C: Set_Outside_Of_CH1_And_CH2_Area_Alpha(param1()); break;
        case 0x1E: Set_PIPMode_Layer_Full_Area_Alpha(ch, param1(), param2()); break;
        case 0x20: Set_STDMode_Layer_Full_Area_Alpha(ch, param1()); break;
        case 0x22: Set_ColorKeyOnOff(ch, param2(), param3()); break;
        case 0x24: Set_ColorKeyRed(ch, param2(), param3()); break;
        case 0x26: Set_ColorKeyGreen(ch, param2(), param3()); break;
        case 0x28: Set_ColorKeyBlue(ch, param2(), param3()); break;
        case 0x2A: Set_ColorKeyAlpha(ch, param2()); break;
        default: break;
    }
}

void Task_Gamma() {
    if (subCommand() == 0x00) Set_Gamma_Mode(PM_CHANNEL, param1());
}

void Task_Output_Timming() {
    if (subCommand() != 0x04) return;
    static constexpr ChannelSetter kFields[] = {
        Set_Custom_Output_Timing_H_Total,     Set_Custom_Output_Timing_H_Active,
        Set_Custom_Output_Timing_H_Back_Porch, Set_Custom_Output_Timing_H_Sync,
        Set_Custom_Output_Timing_H_Rate,      Set_Custom_Output_Timing_H_Polarity,
        Set_Custom_Output_Timing_V_Total,     Set_Custom_Output_Timing_V_Active,
        Set_Custom_Output_Timing_V_Back_Porch, Set_Custom_Output_Timing_V_Sync,
        Set_Custom_Output_Timing_V_Rate,      Set_Custom_Output_Timing_V_Polarity,
        Set_Custom_Output_Timing_Interlaced,  Set_Custom_Output_Timing_H_Start,
        Set_Custom_Output_Timing_V_Start,     Set_Custom_Output_Timing_Set_All,
    };
    // param1 0 to 15 picks one timing field, and 15 applies them all. Larger values do nothing.
    const int field = param1();
    if (field < static_cast<int>(sizeof kFields / sizeof kFields[0])) kFields[field](PM_OUTPUT_CHANNEL, value16());
}

void Task_Video_Display_Mode() {
    if (subCommand() == 0x00) Set_Video_Display_Mode(PM_CHANNEL, param1());
}

void Task_De_Interlacing() {
    const int sub = subCommand();
    // Odd sub-codes are ignored. An even sub-code halved is the table index: 0x0C gives 6,
    // Set_Motion_Detection_Sensitivity, and 0x12 gives 9, past the table, so nothing happens.
    if (sub % 2 != 0) return;
    static constexpr ChannelSetter kSetters[] = {
        Set_De_interlacing_Enable,        Set_Delay_Time,          Set_Enable_2_2PD_Time,
        Set_2_2PD_Time,                   Set_Enable_2_3PD_Time,   Set_2_3PD_Time,
        Set_Motion_Detection_Sensitivity, Set_Diagonal_Correction, Set_24sF_Mode,
    };
    bySelector(kSetters, sub / 2, param1());
}

void Task_Display_Settings() {
    const int ch = PM_CHANNEL;
    switch (subCommand()) {
        case 0x04: {
            static constexpr ChannelSetter kSetters[] = {Set_Chromaticity_U, Set_Chromaticity_Y, Set_Chromaticity_V};
            bySelector(kSetters, param1(), value16());
            break;
        }
        case 0x06: Set_Hue(ch, valueH16()); break;
        case 0x08: Set_Color_Temperature(ch, param1()); break;
        case 0x0A: Set_Color_Correction(ch, param1(), param2()); break;
        case 0x0C: Set_Input_Signal_Format(ch, param1()); break;
        case 0x0E: Set_H_Sharpness(ch, valueH16()); break;
        case 0x10: Set_V_Sharpness(ch, valueH16()); break;
        case 0x12: Set_Auto_Adjust_Picture(ch); break;
        case 0x14: Set_Horizontal_NR(ch, param1()); break;
        case 0x16: Set_Vertical_NR(ch, param1()); break;
        case 0x18: Set_Temporal_NR(ch, param1()); break;
        case 0x1A: Set_Block_NR(ch, param1()); break;
        case 0x1C: Set_Mosquito_NR(ch, param1()); break;
        case 0x1E: Set_Combing_NR(ch, param1()); break;
        case 0x20: Set_Up_side_down(ch, param1()); break;
        case 0x22: Set_Horiz_Flip(ch, param1()); break;
        case 0x24: Set_Background_Color(ch, param1()); break;
        // Brightness selectors 0 to 2 are red, green and blue. Selector 3 or more does nothing.
        case 0x28: {
            static constexpr ChannelSetter kSetters[] = {Set_BrightnessR, Set_BrightnessG, Set_BrightnessB};
            bySelector(kSetters, param1(), value16());
            break;
        }
        case 0x2A: {
            static constexpr ChannelSetter kSetters[] = {
                Set_ContrastR,         Set_ContrastG,         Set_ContrastB,         Set_ContrastR_NOT_SET,
                Set_ContrastG_NOT_SET, Set_ContrastB_NOT_SET, Set_Contrast_Set_All,
            };
            bySelector(kSetters, param1(), value16());
            // Only selector 6, Set_Contrast_Set_All, is acknowledged here. The other contrast
            // selectors send nothing from this handler.
            if (param1() == 6) Send_ACK();
            break;
        }
        case 0x2C: Set_90Degree_Flip(ch, param1()); break;
        case 0x2E: Set_Color_Invert(ch, param1()); break;
        default: break;
    }
}

void Task_Title_Display_Setting() {
    const int ch = PM_CHANNEL;
    // The channel is checked once here for both the logo and histogram sub-codes, since both index
    // per-channel arrays.
    if (!isChannel(ch)) return;
    switch (subCommand()) {
        case 0x19: logo(ch, param1(), param2()); break;
        case 0x1A: histogram(ch, param1() != 0); break;
        default: break;
    }
}

// A valid channel byte becomes PM_CHANNEL and stays selected for later commands. An invalid one is
// answered with NACK and leaves PM_CHANNEL unchanged.
void Task_Fast_Sync(const char* line) {
    const LongFrame frame(line);
    const int ch = frame.Channel();
    if (!isChannel(ch)) {
        Send_NACK();
        return;
    }
    PM_CHANNEL = ch;
    struct Field {
        int* values;
        bool isSigned;
    };
    // The order of this table is the order of the fields in the frame. The last field (index 44)
    // sits at columns 201 to 204, so a frame shorter than 205 characters sets the trailing fields
    // to 0.
    const Field fields[] = {
        {PM_IWIN_HST, false},   {PM_IWIN_VST, false},   {PM_IWIN_HW, false},      {PM_IWIN_VW, false},
        {PM_OWIN_HST, false},   {PM_OWIN_VST, false},   {PM_OWIN_HW, false},      {PM_OWIN_VW, false},
        {PM_IFORMAT, false},    {PM_BRIGHT_R, true},    {PM_BRIGHT_G, true},      {PM_BRIGHT_B, true},
        {PM_CONTRAST_R, false}, {PM_CONTRAST_G, false}, {PM_CONTRAST_B, false},   {PM_COLOR_Y, false},
        {PM_COLOR_U, false},    {PM_COLOR_V, false},    {PM_HUE, true},           {PM_CTEMP, false},
        {PM_CLRM1, false},      {PM_CLRM2, false},      {PM_CLRM3, false},        {PM_GAMMA, false},
        {PM_HSHARP, true},      {PM_VSHARP, true},      {PM_HNR, false},          {PM_VNR, false},
        {PM_TNR, false},        {PM_BNR, false},        {PM_MNR, false},          {PM_COMB, false},
        {PM_UPSIDEDOWN, false}, {PM_FLIP, false},       {PM_FLIP_90DEGREE, false}, {PM_COLOR_INVERT, false},
        {PM_IPEN, false},       {PM_IP_DELAY, false},   {PM_22PD, false},         {PM_22PDSQTH, false},
        {PM_23PD, false},       {PM_23PDSQTH, false},   {PM_MVFLT, false},        {PM_DIAG, false},
        {PM_24SF, false},
    };
    for (int i = 0; i < static_cast<int>(sizeof fields / sizeof fields[0]); ++i) {
        const int value = frame.Field(i);
        // Brightness, hue and sharpness are the fields decoded as signed.
        fields[i].values[ch] = fields[i].isSigned ? Unsigned_To_Signed(value) : value;
    }
    // With dual input, both sharpness settings are copied to the other channel so the two halves
    // match.
    if (PM_DUAL_INPUT != 0) {
        PM_VSHARP[1 - ch] = PM_VSHARP[ch];
        PM_HSHARP[1 - ch] = PM_HSHARP[ch];
    }
    // A 90-degree flip forces scan mode 0. Otherwise the mode saved in SCAN_MODE_Backup is used
    // only while PM_IPEN is set.
    if (PM_FLIP_90DEGREE[ch] > 0) {
        PI_SCAN_MODE[ch] = 0;
    } else {
        PI_SCAN_MODE[ch] = PM_IPEN[ch] != 0 ? SCAN_MODE_Backup[ch] : 0;
    }
    set_sharpness(ch);
    build_picture(ch);
    // The output is reprogrammed only when the horizontal flip is on.
    if (PM_FLIP[ch] != 0) set_output();
    Send_ACK();
}

void Task_Fast_Sync_Input_Param(const char* line) {
    const LongFrame frame(line);
    const int ch = frame.Channel();
    if (!isChannel(ch)) {
        Send_NACK();
        return;
    }
    PM_CHANNEL = ch;
    int* const fields[] = {PI_ACT_HST, PI_ACT_VST, PI_ACT_HW, PI_ACT_VW, PI_HTOTAL, PI_VTOTAL, PI_SYNC_HV_POL};
    // Seven fields are read from columns 25 to 52, in the order of this table.
    for (int i = 0; i < static_cast<int>(sizeof fields / sizeof fields[0]); ++i) fields[i][ch] = frame.Field(i);
    SCAN_MODE_Backup[ch] = PI_SCAN_MODE[ch] = 0;
    // The polarity is copied to the other channel. measureSplitInput runs after the loop, so its
    // measured start overwrites the PI_ACT_HST and PI_ACT_VST just read from the frame.
    if (PM_DUAL_INPUT != 0) {
        PI_SYNC_HV_POL[1 - ch] = PI_SYNC_HV_POL[ch];
        measureSplitInput(ch);
    }
    build_picture(ch);
    Send_ACK();
}

void TaskCommand() {
    // The reply step answers the frame as it arrived.
    const int command = Communicate_CMD[CMD_COMMAND];
    // The sub-code and parameters are read before dispatch and handed unchanged to
    // Control_Return_CMD.
    const int sub = subCommand();
    const int p1 = param1();
    const int p2 = param2();
    const int p3 = param3();
    switch (command) {
        case 0x69: Task_Debug(); break;
        case 0x6B: Task_Multi_Window_Mode(); break;
        case 0x6C: Task_Scale_Mode(); break;
        case 0x6D: Task_Zoom_Mode(); break;
        case 0x6E: Task_Crop_Mode(); break;
        // 0x6F and 0x72 have no handler, but they still reach the reply step and restart the
        // timer.
        case 0x6F:
        case 0x72: break;
        case 0x73: Task_Source_Input(); break;
        case 0x74: Task_Output_Format(); break;
        case 0x76: Task_Alpha(); break;
        case 0x77: Task_Gamma(); break;
        case 0x78: Task_Output_Timming(); break;
        case 0x79: Task_Video_Display_Mode(); break;
        case 0x7A: Task_De_Interlacing(); break;
        case 0x80: Task_Display_Settings(); break;
        case 0x95: Task_Title_Display_Setting(); break;
        case 0x9A: Task_Firmware_Update(); break;
        // The long frames are decoded from the raw received line because their fields lie past the
        // decoded bytes.
        case 0xF1: Task_Fast_Sync(Communicate_Rec_CMD); break;
        case 0xF2: Task_Fast_Sync_Input_Param(Communicate_Rec_CMD); break;
        // An unknown command gets the acknowledge alone and returns early, skipping both the reply
        // step and the timer restart.
        default:
            Send_ACK();
            return;
    }
    Control_Return_CMD(command, sub, p1, p2, p3);
    if (!keepsTimer(command, sub)) Reset_Timer_Sign();
}

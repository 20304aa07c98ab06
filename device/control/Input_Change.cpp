#include "device/control/Input_Change.h"

#include "device/control/Timer.h"
#include "device/video/Build_Picture.h"
#include "device/video/Check_input.h"
#include "device/video/Display_Window.h"
#include "device/video/Fl_open.h"
#include "device/video/Get_Input.h"
#include "device/video/Input_Sync.h"
#include "device/video/RegisterMap.h"
#include "device/video/Set_Color.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"
#include "platform/board/Board.h"

unsigned char Lock_Check_Input_1;
unsigned char Lock_Check_Input_2;
unsigned char input_CH1_Status;
unsigned char input_CH2_Status;
int AnomalyDetection[2];
unsigned char HDMI_IN_1_Change;
unsigned char HDMI_IN_2_Change;
int HDMI_IN_1_Htotal_Buffer;
int HDMI_IN_2_Htotal_Buffer;
int HDMI_INPUT_1_Param[2];
int HDMI_INPUT_2_Param[2];
int Loop_Last_Built_Row[2] = {-1, -1};

namespace {

// Input-change flag bits of a channel in the interrupt flags register: the
// one tested first and the second one.
struct ChangeFlags {
    int first;
    int second;
};
constexpr ChangeFlags kChangeFlags[2] = {{0x40, 0x10}, {0x80, 0x20}};

unsigned char& inputStatus(int channel) { return channel == 0 ? input_CH1_Status : input_CH2_Status; }

int readFlags() { return read_ZORV(kInterruptFlags, 0); }
void clearFlag(int bit) { write_ZORV(kInterruptClear, bit, 0); }

// Watches a channel's input-change flags: a raised flag is confirmed by
// measuring the input again after 200 ms, and a flag that turns out not to
// be a change resets the input's sync configuration.
void pollChangeFlags(int channel) {
    const ChangeFlags& flags = kChangeFlags[channel];
    // The first flag raised is the one handled; the other is cleared with it.
    const int handled = (readFlags() & flags.first) != 0    ? flags.first
                        : (readFlags() & flags.second) != 0 ? flags.second
                                                            : 0;
    int result = 0;
    if (handled != 0) {
        const int other = handled == flags.first ? flags.second : flags.first;
        board::SleepMs(200);
        result = check_input(channel);
        inputStatus(channel) = static_cast<unsigned char>(result);
        clearFlag(handled);
        if ((readFlags() & other) != 0) clearFlag(other);
    }
    if (handled != 0 && result != 1) {
        reset_ISYCT(channel);
        board::SleepMs(100);
        clearFlag(handled);
        ++AnomalyDetection[channel];
    }
}

// Channel 1 is shown only in the multi-window modes; mode 5 gives it the
// whole of output 2.
void buildChannel1() {
    if (PM_DISPLAY_MODE > 0) {
        calc_input_window_init(1);
        if (PM_DISPLAY_MODE == 5) calc_display_window_p2();
        build_picture(1);
    }
}

// Follows a confirmed change of a channel's input: the input is identified
// again and the channel's picture rebuilt for its row, unless the logo is
// shown there (the logo's row stays) or the row is the one built last.
void handleChange(int channel) {
    unsigned char& status = inputStatus(channel);
    if (status == 0) return;
    ++AnomalyDetection[channel];
    status = 0;
    PM_SIGMODE[channel] = get_input(channel);
    if (PM_DIS_LOGO[channel] == 1) {
        PM_SIGMODE[channel] = kLogoRow;
        Loop_Last_Built_Row[channel] = kLogoRow;
        return;
    }
    if (PM_SIGMODE[channel] == Loop_Last_Built_Row[channel]) return;
    if (channel == 0) {
        calc_input_window_init(0);
        build_picture(0);
    } else {
        buildChannel1();
    }
    Loop_Last_Built_Row[channel] = PM_SIGMODE[channel];
}

// Advances a gradual colour-region change by one step.
void colourRegionStep() {
    if (PM_CNT_CLRM[0] == 0 && PM_CNT_CLRM[1] == 0) return;
    int ch = PM_CHANNEL;
    if (ch != 0 && ch != 1) return;
    // A change left under way on the other channel is carried on there;
    // stepping this one would start it afresh on every pass and never end.
    if (PM_CNT_CLRM[ch] == 0) ch = 1 - ch;
    // The rows left belong to the window of the change's own type: a skin or
    // green change stepped through the blue window would never be finished.
    set_clrm(ch, PM_CLRM1[ch], PM_CLRM2[ch], PM_CLRM3[ch], Colour_Region_Change_Type[ch]);
}

}  // namespace

void reset_ISYCT(int channel) {
    int set = PI_SCAN_MODE[channel] == 0 ? 1 : 2;
    if (PI_SYNC_POL[channel] != 0) set |= 0x18;
    ZORV_Change_Bits(kInputSyncControl, channel, set, 0x03);
    Reset_Input_Pol(channel);
    // Genlock follows channel 1's sync mode, whichever channel was reset.
    if (PM_GENLOCK_ON_OFF != 0 && GENLOCK_Type == 1) genlockSyncMode(PI_SCAN_MODE[channel]);
}

void Set_Check_Input_Source(int source) {
    input_CH1_Status = static_cast<unsigned char>(check_input(0));
    input_CH2_Status = static_cast<unsigned char>(check_input(1));
    if (source != 1) return;
    if (PM_CHANNEL != 0) {
        input_CH2_Status = 0;
        PM_SIGMODE[1] = get_input(1);
        buildChannel1();
        Lock_Check_Input_2 = 1;
    }
    if (PM_CHANNEL == 0) {
        input_CH1_Status = 0;
        PM_SIGMODE[0] = get_input(0);
        calc_input_window_init(0);
        build_picture(0);
        Lock_Check_Input_1 = 1;
    }
    colourRegionStep();
}

void Follow_Input_Changes() {
    if (Time_Up != 0) {
        Time_Up = 0;
        if (Lock_Check_Input_1 == 1) {
            clearFlag(0x40);
            clearFlag(0x10);
            Lock_Check_Input_1 = 0;
        }
        if (Lock_Check_Input_2 == 1) {
            clearFlag(0x20);
            clearFlag(0x80);
            Lock_Check_Input_2 = 0;
        }
        input_CH1_Status = static_cast<unsigned char>(check_input(0));
        input_CH2_Status = static_cast<unsigned char>(check_input(1));
    }
    if (Lock_Check_Input_1 == 0) pollChangeFlags(0);
    if (Lock_Check_Input_2 == 0) pollChangeFlags(1);
    handleChange(0);
    handleChange(1);
    colourRegionStep();
}

void Input_Change_Reset() {
    Lock_Check_Input_1 = 0;
    Lock_Check_Input_2 = 0;
    input_CH1_Status = 0;
    input_CH2_Status = 0;
    AnomalyDetection[0] = AnomalyDetection[1] = 0;
    HDMI_IN_1_Change = 0;
    HDMI_IN_2_Change = 0;
    HDMI_IN_1_Htotal_Buffer = 0;
    HDMI_IN_2_Htotal_Buffer = 0;
    HDMI_INPUT_1_Param[0] = HDMI_INPUT_1_Param[1] = 0;
    HDMI_INPUT_2_Param[0] = HDMI_INPUT_2_Param[1] = 0;
    Loop_Last_Built_Row[0] = Loop_Last_Built_Row[1] = -1;
}

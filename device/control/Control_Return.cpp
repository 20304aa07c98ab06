/*
 * Answers controller queries. Control_Return_CMD passes the command and sub-command to queryReply,
 * which maps each known pair to a Reply of three values. It then sends those values, cut to their
 * low bytes, as one data reply, and an unknown pair sends nothing. queryReply reads the shared PM_
 * picture settings, chip registers and signal-mode rows. Per-output arrays are indexed by
 * channel(). The helpers byteReply, lowHigh and indexed fix where each byte of a value lands.
 * Query 0x73/0x2A clears the channel's InputFormat_Changed as it answers, so a second read gives 0
 * until something sets it again.
 */
#include "device/control/Control_Return.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "device/control/Rs232_Module.h"
#include "device/video/Check_input.h"
#include "device/video/Fl_open.h"
#include "device/video/Output_Timing.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "device/video/set_Genlock.h"

namespace {

// Used by both version getters and by query 0x69/0x23, which answers 1 and 93 as bytes 01 and 5d.
constexpr int kVersionHigh = 1;
constexpr int kVersionLow = 93;

// The three bytes after the 01 of a data reply.
struct Reply {
    int b;
    int c;
    int d;
};

// A byte in b.
Reply byteReply(int value) { return {value, 0, 0}; }
// A 16-bit value in b and c.
Reply lowHigh(int value) { return {value, value >> 8, 0}; }
// An index in b and a 16-bit value in c and d.
Reply indexed(int index, int value) { return {index, value, value >> 8}; }

// The channel the picture queries address; a query selects output 2 by any
// channel other than 0.
int channel() { return PM_CHANNEL != 0 ? 1 : 0; }

// One of up to four values chosen by Param1; none for any other Param1.
std::optional<int> pick(int index, std::initializer_list<int> values) {
    // A negative or too large Param1 gives no value, so the query is left unanswered instead of
    // reading past the list.
    if (index < 0 || index >= static_cast<int>(values.size())) return std::nullopt;
    return *(values.begin() + index);
}

// A field of a signal-mode row by its query sub-code; a row that is not
// loaded reads as zeros.
std::optional<Reply> rowField(int sub, int rowIndex) {
    // Static, so the reference taken on the next line stays valid when no row is found.
    static const ImodeRow kEmpty{};
    const ImodeRow* found = SignalModeRow(rowIndex);
    const ImodeRow& row = found != nullptr ? *found : kEmpty;
    int value;
    switch (sub) {
        case 0x0B: value = row.hTotal; break;
        // The value is multiplied by 10 before conversion, so 562.5 answers 5625.
        case 0x0D: value = double_to_int(row.vTotal * 10); break;
        case 0x0F: value = row.groupId; break;
        case 0x11: value = row.actWidth; break;
        case 0x13: value = row.actLines; break;
        case 0x15: value = row.col9; break;
        case 0x17: value = row.vFreq; break;
        case 0x19: value = row.actHStart; break;
        case 0x1B: value = row.actVStart; break;
        case 0x1D: value = row.hSyncWidth; break;
        case 0x1F: value = row.vSyncWidth; break;
        // The two polarity queries carry the polarity in c alone, unlike the other fields, which
        // spread 16 bits over c and d.
        case 0x21: return Reply{rowIndex, row.hSyncNeg, 0};
        case 0x23: return Reply{rowIndex, row.vSyncNeg, 0};
        // The value is multiplied by 100, so 148.5 answers 14850, sent as c 0x02 and d 0x3a.
        case 0x25: value = double_to_int(row.pixelClock * 100); break;
        case 0x27: value = row.used; break;
        case 0x29: value = row.colorSpace; break;
        case 0x2B: value = row.sf24; break;
        case 0x2D: value = row.scanMode; break;
        default: return std::nullopt;
    }
    return indexed(rowIndex, value);
}

// A field of the output the current channel selects, by Param1.
std::optional<Reply> outputField(int index) {
    const int out = channel();
    const Output_Timing_Fields f = Output_Fields(out);
    // The rate is scaled in single precision, so 59.94 answers 5994.
    const float rate = V_Rate_Buffer[out] * 100.0f;
    std::optional<int> value;
    switch (index) {
        case 0: value = f.hsCycl; break;
        case 1: value = f.actHw; break;
        // Param1 2 answers the active start less the sync width; for example, actHst 192 and hsW
        // 44 give 148.
        case 2: value = f.actHst - f.hsW; break;
        case 3: value = f.hsW; break;
        case 5: value = f.hsPol; break;
        case 6: value = f.vsCycl; break;
        case 7: value = f.actVw; break;
        case 8: value = f.actVst - f.vsW; break;
        case 9: value = f.vsW; break;
        case 10: value = double_to_int(rate); break;
        case 11: value = f.vsPol; break;
        case 12: value = f.scanMode; break;
        default: break;
    }
    // Param1 4 and anything past 12 set no value and so get no reply.
    if (!value) return std::nullopt;
    return indexed(index, *value);
}

std::optional<Reply> queryReply(int command, int sub, int p1, int p2) {
    const int ch = channel();
    switch (command) {
        case 0x69:
            // Param1 is the bank and Param2 the register.
            if (sub == 0x01) return byteReply(Debug_Read_ZORVA_Reg(p1, p2));
            if (sub == 0x23) return Reply{kVersionHigh, kVersionLow, 0};
            if (sub == 0x35) return byteReply(GENLOCK_Type);
            break;
        case 0x6B:
            if (sub == 0x01) return byteReply(PM_DISPLAY_MODE);
            if (sub == 0x03) return byteReply(ch == 0 ? PM_SEL_INPUT_MAIN : PM_SEL_INPUT_SUB);
            if (sub == 0x05) return byteReply(PM_CHANNEL);
            if (sub == 0x09) return byteReply(PM_LAYER);
            break;
        case 0x6C:
            if (sub == 0x01) {
                const auto v = pick(p1, {PM_OWIN_HW[ch], PM_OWIN_VW[ch], PM_OWIN_HST[ch], PM_OWIN_VST[ch]});
                if (v) return indexed(p1, *v);
            }
            if (sub == 0x03) return byteReply(PM_SCAN);
            break;
        case 0x6E:
            if (sub == 0x01) {
                const auto v = pick(p1, {PM_IWIN_HW[ch], PM_IWIN_VW[ch], PM_IWIN_HST[ch], PM_IWIN_VST[ch]});
                if (v) return indexed(p1, *v);
            }
            if (sub == 0x03) {
                const auto v = pick(p1, {PM_IWIN_HW_LOGO, PM_IWIN_VW_LOGO, PM_IWIN_HST_LOGO, PM_IWIN_VST_LOGO});
                if (v) return indexed(p1, *v);
            }
            break;
        case 0x73:
            if (sub == 0x01) return lowHigh(PM_SIGMODE[ch]);
            if (sub == 0x0F) return lowHigh(InputFormat_FV[ch]);
            // Read-and-clear: the reply is built before the flag is reset, so the caller sees the
            // change once.
            if (sub == 0x2A) {
                const Reply reply = lowHigh(InputFormat_Changed[ch]);
                InputFormat_Changed[ch] = 0;
                return reply;
            }
            break;
        case 0x74:
            if (sub == 0x01) return lowHigh(ch == 0 ? PM_1ST_OUTPUT : PM_2ND_OUTPUT);
            // Every other sub-code of 0x74 is a row field, with Param1 used as the row index.
            return rowField(sub, p1);
        case 0x76:
            switch (sub) {
                case 0x07: return byteReply(PM_ALPHA[0]);
                case 0x09: return byteReply(PM_ALPHA[1]);
                case 0x15: return byteReply(PM_ALPHA_NOT_OVERLAY[0]);
                case 0x17: return byteReply(PM_ALPHA_NOT_OVERLAY[1]);
                case 0x19: return byteReply(PM_ALPHA_OVERLAY[0]);
                case 0x1B: return byteReply(PM_ALPHA_OVERLAY[1]);
                case 0x1D: return byteReply(PM_ALPHA_OUTSIDE_OF_CH1_CH2);
                // The color-key queries leave b at 0 and put two separate bytes in c and d.
                case 0x23: return Reply{0, PM_COLOR_KEY_IN_OUT_SIDE, PM_COLOR_KEY};
                case 0x25: return Reply{0, PM_COLOR_KEY_RED_MIN, PM_COLOR_KEY_RED_MAX};
                case 0x27: return Reply{0, PM_COLOR_KEY_GREEN_MIN, PM_COLOR_KEY_GREEN_MAX};
                case 0x29: return Reply{0, PM_COLOR_KEY_BLUE_MIN, PM_COLOR_KEY_BLUE_MAX};
                default: break;
            }
            break;
        case 0x77:
            if (sub == 0x01) return byteReply(PM_GAMMA[ch]);
            break;
        case 0x78:
            if (sub == 0x05) return outputField(p1);
            break;
        case 0x7A: {
            // Only odd sub-codes count, and each maps to index (sub - 1) / 2; for example, 0x05
            // gives 2, PM_22PD. Even codes and codes from 0x13 up give no reply.
            const auto v = (sub & 1) != 0 ? pick((sub - 1) / 2, {PM_IPEN[ch], PM_IP_DELAY[ch], PM_22PD[ch],
                                                                  PM_22PDSQTH[ch], PM_23PD[ch], PM_23PDSQTH[ch],
                                                                  PM_MVFLT[ch], PM_DIAG[ch], PM_24SF[ch]})
                                          : std::nullopt;
            if (v) return byteReply(*v);
            break;
        }
        case 0x80: {
            std::optional<int> wide;
            std::optional<int> byte;
            switch (sub) {
                case 0x05: wide = pick(p1, {PM_COLOR_U[ch], PM_COLOR_Y[ch], PM_COLOR_V[ch]}); break;
                case 0x07: wide = PM_HUE[ch]; break;
                case 0x09: byte = PM_CTEMP[ch]; break;
                case 0x0B:
                    // Param1 is echoed in b so the controller can tell which of the three values
                    // came back.
                    if (const auto v = pick(p1, {PM_CLRM1[ch], PM_CLRM2[ch], PM_CLRM3[ch]})) {
                        return Reply{p1, *v, 0};
                    }
                    break;
                // Only the low two bits of the input-format register are answered.
                case 0x0D: byte = read_ZORV(kInputFormat, ch) & 0x03; break;
                case 0x0F: wide = PM_HSHARP[ch]; break;
                case 0x11: wide = PM_VSHARP[ch]; break;
                case 0x15: byte = PM_HNR[ch]; break;
                case 0x17: byte = PM_VNR[ch]; break;
                case 0x19: byte = PM_TNR[ch]; break;
                case 0x1B: byte = PM_BNR[ch]; break;
                case 0x1D: byte = PM_MNR[ch]; break;
                case 0x1F: byte = PM_COMB[ch]; break;
                case 0x21: byte = PM_UPSIDEDOWN[ch]; break;
                case 0x23: byte = PM_FLIP[ch]; break;
                case 0x25: byte = PM_NOSIG_BK[ch]; break;
                case 0x29: wide = pick(p1, {PM_BRIGHT_R[ch], PM_BRIGHT_G[ch], PM_BRIGHT_B[ch]}); break;
                case 0x2B: wide = pick(p1, {PM_CONTRAST_R[ch], PM_CONTRAST_G[ch], PM_CONTRAST_B[ch]}); break;
                case 0x31: byte = PM_IFORMAT_LOGO; break;
                default: break;
            }
            // Each case sets at most one of wide and byte, which decides whether the value is sent
            // as 16 bits or 8.
            if (wide) return lowHigh(*wide);
            if (byte) return byteReply(*byte);
            break;
        }
        default: break;
    }
    return std::nullopt;
}

// Masks rather than saturates; for example, -1 becomes 0xff and 0x1234 becomes 0x34.
std::uint8_t low(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

int Get_ZORX_Version_H() { return kVersionHigh; }
int Get_ZORX_Version_L() { return kVersionLow; }

int Debug_Read_ZORVA_Reg(int bank, int reg) { return ZORx_VIOC_Reg_Read(bank, reg, 1); }

void Debug_Write_ZORVA_Reg(int bank, int reg, int value) { ZORx_VIOC_Reg_Write(bank, reg, 1, value); }

void Control_Return_CMD(int command, int subCommand, int param1, int param2, int /*param3*/) {
    // Param3 is ignored, and the first byte of every reply sent here is 1.
    if (const auto reply = queryReply(command, subCommand, param1, param2)) {
        sendPc_data(1, low(reply->b), low(reply->c), low(reply->d));
    }
}

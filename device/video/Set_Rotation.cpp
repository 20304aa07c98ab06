#include "device/video/Set_Rotation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "device/video/Chip_Wait.h"
#include "device/video/Display_Window.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

constexpr int kLineBytes = 512;
constexpr int kBytesPerPixel = 4;
// Eight rotation buffers per channel, end to end from the channel's base:
// 0 to 3 written by the scaler and read by the rotation engine, 4 to 7
// written by the engine and read by the scaler.
constexpr std::uint32_t kRotationBufferBytes = 0xA2D400;
constexpr std::uint32_t kRotationBase[2] = {0, 8 * kRotationBufferBytes};
// The scaler reads the engine's buffers 5, 6, 7, 4 in its register order.
constexpr int kReadSideBuffer[4] = {5, 6, 7, 4};
constexpr int kModeType1 = 3;
constexpr int kModeType2 = 1;
constexpr int kRotationSetupValue = 16;

std::uint32_t buffer(int ch, int k) {
    return kRotationBase[ch] + static_cast<std::uint32_t>(k) * kRotationBufferBytes;
}

void writeAddress(int reg, std::uint64_t address, int ch) {
    // Frame-memory addresses are 32-bit registers.
    write_ZORV(reg, static_cast<int>(static_cast<std::uint32_t>(address)), ch);
}

int roundUp64(int v) { return (v + 63) / 64 * 64; }

// The engine's four output buffers first, then its four input buffers.
void engineBuffers(int ch) {
    for (int i = 0; i < 4; ++i) writeAddress(kRotationOutputBuffer[i], buffer(ch, 4 + i), ch);
    for (int i = 0; i < 4; ++i) writeAddress(kRotationInputBuffer[i], buffer(ch, i), ch);
}

// The windows of a rotated layout: the picture is turned, so the input's
// width meets the output's height; L is the rotated line length.
void rotatedWindows(int ch, int iw, int ih, int ow, int oh) {
    const int ihst = PM_IWIN_HST[ch];
    const int ivst = PM_IWIN_VST[ch];
    const int ohst = PM_OWIN_HST[ch];
    const int ovst = PM_OWIN_VST[ch];
    if (iw >= oh && ih >= ow) {
        set_display_window(ch, ihst, iw, ivst, ih, ohst, oh, ovst, ow);
        write_ZORV(kFrameReadWidth, ow, ch);
        write_ZORV(kOutputLineCount, oh, ch);
    } else if (iw >= oh) {
        set_display_window(ch, ihst, iw, ivst, ih, ohst, oh, ovst, ih);
        write_ZORV(kFrameReadWidth, ih, ch);
        write_ZORV(kOutputLineCount, oh, ch);
    } else if (ih >= ow) {
        set_display_window(ch, ihst, iw, ivst, ih, ohst, iw, ovst, ow);
        write_ZORV(kFrameReadWidth, ow, ch);
        write_ZORV(kOutputLineCount, iw, ch);
    } else {
        set_display_window(ch, ihst, ih, ivst, iw, ohst, ow, ovst, oh);
        write_ZORV(kFrameWriteWidth, iw + 1, ch);
        write_ZORV(kCaptureLineCount, ih + 1, ch);
        write_ZORV(kFrameReadWidth, ih, ch);
        write_ZORV(kOutputLineCount, oh, ch);
    }
}

}  // namespace

int LineWidthCode(int pixels) {
    return static_cast<int>((kBytesPerPixel * static_cast<long long>(pixels) + kLineBytes - 1) / kLineBytes);
}

void Set90degreeRotationZORV(int ch, int type, int iw, int ih, int ow, int oh) {
    if (!isChannel(ch)) return;
    if (type == 0) {
        set_display_window(ch, PM_IWIN_HST[ch], iw, PM_IWIN_VST[ch], ih, PM_OWIN_HST[ch], ow, PM_OWIN_VST[ch], oh);
        const int w0 = LineWidthCode(iw);
        write_ZORV(kScalerWriteWidth, w0, ch);
        write_ZORV(kScalerReadWidth, w0, ch);
        engineBuffers(ch);
        write_ZORV(kRotationWidth[0], w0, ch);
        write_ZORV(kRotationWidth[1], w0, ch);
        write_ZORV(kRotationMode, 0, ch);
        write_ZORV(kRotationSetup, kRotationSetupValue, ch);
        return;
    }
    rotatedWindows(ch, iw, ih, ow, oh);
    if (type >= 3) return;

    const int l = std::min(iw, oh);
    const int w = LineWidthCode(ih);
    const int w2 = LineWidthCode(l);
    std::int64_t offset;
    int mode;
    if (type == 1) {
        offset = static_cast<std::int64_t>(roundUp64(l) - l) * w * kLineBytes;
        mode = kModeType1;
    } else {
        offset = static_cast<std::int64_t>(kBytesPerPixel) * (roundUp64(ih) - std::min(ih, ow));
        mode = kModeType2;
    }
    for (int i = 0; i < 4; ++i) {
        writeAddress(kScalerWrite[i], static_cast<std::uint64_t>(buffer(ch, i) + offset), ch);
    }
    for (int i = 0; i < 4; ++i) writeAddress(kScalerRead[i], buffer(ch, kReadSideBuffer[i]), ch);
    write_ZORV(kScalerWriteWidth, w, ch);
    write_ZORV(kScalerReadWidth, w2, ch);
    engineBuffers(ch);
    write_ZORV(kRotationWidth[0], w2, ch);
    write_ZORV(kRotationWidth[1], w, ch);
    write_ZORV(kRotationMode, mode, ch);
    write_ZORV(kRotationSetup, kRotationSetupValue, ch);
    write_ZORV(kRotationSize[0], ih, ch);
    write_ZORV(kRotationSize[1], l, ch);
    wait1_povs();
}

void set_flip(int ch) {
    if (!isChannel(ch)) return;
    if (PM_FLIP_90DEGREE[ch] == 0) {
        std::int64_t start = 0;
        int width = PS_MWI_SC[ch];
        if (PM_UPSIDEDOWN[ch] != 0) {
            // The last line of the stored picture comes first, and the
            // scaler steps backwards a line at a time. At least one line, so
            // an empty window never points before the buffers.
            const std::int64_t lines = static_cast<std::int64_t>(PM_IWIN_VW[ch]) * (PI_SCAN_MODE[ch] + 1);
            const std::int64_t last = std::max<std::int64_t>(std::min<std::int64_t>(PM_OWIN_VW[ch], lines) - 1, 0);
            start = last * PS_MWI_SC[ch] * kLineBytes;
            width = (256 - PS_MWI_SC[ch]) & 0xFF;
        }
        for (int i = 0; i < 4; ++i) {
            writeAddress(kScalerWrite[i], static_cast<std::uint64_t>(start + PS_MEM_SC[ch][kScalerWriteBuffer[i]]), ch);
        }
        write_ZORV(kScalerWriteWidth, width, ch);
        wait1_povs();
    }
    write_ZORV(kMirror, PM_FLIP[ch] == 1 ? 1 : 0, ch);
}

void set_90Degree(int ch) {
    if (!isChannel(ch)) return;
    // The engine writes into the scaler's buffers in the scaler's write order.
    for (int i = 0; i < 4; ++i) {
        writeAddress(kRotationOutputBuffer[i], static_cast<std::uint32_t>(PS_MEM_SC[ch][kScalerWriteBuffer[i]]), ch);
    }
    for (int i = 0; i < 4; ++i) writeAddress(kRotationInputBuffer[i], static_cast<std::uint32_t>(PS_MEM_SC[ch][i]), ch);
    write_ZORV(kRotationWidth[0], PS_MWI_SC[ch], ch);
    write_ZORV(kRotationWidth[1], PS_MWI_SC[ch], ch);
    write_ZORV(kRotationSize[0], 200, ch);
    write_ZORV(kRotationSize[1], 200, ch);
    write_ZORV(kRotationSetup, kRotationSetupValue, ch);
    if (PM_FLIP_90DEGREE[ch] != 0) {
        std::printf("set_90Degree %d\n", PM_FLIP_90DEGREE[ch]);
        ZORV_Change_Bits(kRotationMode, ch, 0x01, 0);
    }
}

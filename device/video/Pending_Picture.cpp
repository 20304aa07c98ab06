#include "device/video/Pending_Picture.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "device/video/Build_Picture.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

int ST_OSDAD[2];
PendingPictureStandIn Pending_Picture;

namespace {

void record(const char* name, std::initializer_list<int> arguments) {
    const std::string call = Stand_In_Call(name, arguments);
    Pending_Picture.calls.push_back(call);
    if (Pending_Picture.observer) Pending_Picture.observer(call);
}

constexpr int kLineBytes = 512;

}  // namespace

void set_flip(int ch) {
    record("set_flip", {ch});
    if (!isChannel(ch)) return;
    if (PM_FLIP_90DEGREE[ch] == 0) {
        long long start = 0;
        int width = PS_MWI_SC[ch];
        if (PM_UPSIDEDOWN[ch] != 0) {
            // The last line of the stored picture comes first, and the
            // scaler steps backwards a line at a time.
            const long long lines = static_cast<long long>(PM_IWIN_VW[ch]) * (PI_SCAN_MODE[ch] + 1);
            const long long last = std::min<long long>(PM_OWIN_VW[ch], lines) - 1;
            start = last * PS_MWI_SC[ch] * kLineBytes;
            width = (256 - PS_MWI_SC[ch]) & 0xFF;
        }
        for (int i = 0; i < 4; ++i) {
            // Frame-memory addresses are 32-bit registers.
            const auto address = static_cast<std::uint32_t>(start + PS_MEM_SC[ch][kScalerWriteBuffer[i]]);
            write_ZORV(kScalerWrite[i], static_cast<int>(address), ch);
        }
        write_ZORV(kScalerWriteWidth, width, ch);
        wait1_povs();
    }
    write_ZORV(kMirror, PM_FLIP[ch] == 1 ? 1 : 0, ch);
}

void Set90degreeRotationZORV(int ch, int type, int iw, int ih, int ow, int oh) {
    record("Set90degreeRotationZORV", {ch, type, iw, ih, ow, oh});
}

void set_osd() { record("set_osd", {}); }

void osd_paint(int x, int width, int y, int height, int colour, int plane) {
    record("osd_paint", {x, width, y, height, colour, plane});
}

void Pending_Picture_Reset() {
    ST_OSDAD[0] = ST_OSDAD[1] = 0;
    Pending_Picture = PendingPictureStandIn{};
}

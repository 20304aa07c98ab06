#include "device/video/Set_OSD.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "device/video/Chip_Wait.h"
#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

int ST_OSDAD[2];
int OSDCT;

namespace {

constexpr int kFill = 1;
constexpr int kOperationBits = 0x07;
constexpr int kPlaneLineUnit = 128;
// Colour index that the mixers show as transparent; planes are cleared to it.
constexpr int kTransparentIndex = 239;
constexpr int kTransparentLevel = 0x15;
// A fill of a whole 1920 x 1080 plane takes a few frames; no fill takes this
// long unless the engine is stuck.
constexpr int kFillBoundMs = 500;

// Blend values of each output's mixer: eight groups of three registers.
constexpr int kBlendGroupValue[8] = {0x20, 0, 0x20, 0, 0x20, 0, 0x40, 0};

void setupOutput(int c) {
    write_ZORV(kOsdSetup, 0x40, 0);
    OSDCT = 0;
    write_ZORV(kOsdControl, OSDCT, 0);

    write_ZORV(kOsdMixerWidth, PS_OSDMWI & 0xFF, c);
    for (int reg : kOsdPlaneWidth) write_ZORV(reg, PS_OSDMWI & 0xFF, 0);
    write_ZORV(kOsdReadWidth, PS_OSDRMWI & 0xFF, 0);
    write_ZORV(kOsdEnable, 1, 0);

    for (int i = 0; i < 3; ++i) write_ZORV(kOsdTransparent[i], kTransparentLevel, c);
    write_ZORV(kOsdTransparent[3], kTransparentIndex, c);

    // The groups with a value first, then the cleared ones.
    for (bool valued : {true, false}) {
        for (int g = 0; g < 8; ++g) {
            if ((kBlendGroupValue[g] != 0) != valued) continue;
            for (int i = 0; i < 3; ++i) write_ZORV(kOsdMixerBlend + ((3 * g + i) << 8), kBlendGroupValue[g], c);
        }
    }
}

}  // namespace

void set_osd() {
    std::printf("set_osd():Start...\n");
    ST_OSDAD[0] = PS_OSDSAD0;
    ST_OSDAD[1] = PS_OSDSAD1;
    for (int c = 0; c < 2; ++c) setupOutput(c);
    for (int plane = 0; plane < 2; ++plane) {
        osd_paint(0, PS_PANEL_ACT_HW, 0, PS_PANEL_ACT_VW, kTransparentIndex, plane);
        osd_swap_memplane(plane);
    }
    std::printf("set_osd():End...\n");
}

int osd_paint(int x, int width, int y, int height, int colour, int plane) {
    // A width or height of 0 would be taken as 65536 and fill most of the
    // frame memory.
    if (width < 1 || height < 1 || (plane != 0 && plane != 1)) return 0;
    const std::int64_t destination = static_cast<std::int64_t>(x) +
                                     static_cast<std::int64_t>(y) * PS_OSDMWI * kPlaneLineUnit + ST_OSDAD[plane];
    write_ZORV(kOsdFillValue, colour & 0xFFFFFF, 0);
    write_ZORV(kOsdFillWidth, (width - 1) & 0xFFFF, 0);
    write_ZORV(kOsdFillHeight, (height - 1) & 0xFFFF, 0);
    write_ZORV(kOsdDestination, static_cast<int>(static_cast<std::uint32_t>(destination)), 0);
    OSDCT = (OSDCT & 0xFF & ~kOperationBits) | kFill;
    write_ZORV(kOsdControl, OSDCT, 0);
    if (wait_chip_status(kOsdStatus, 0, 0x01, 0, kFillBoundMs) == 0) {
        std::printf("osd_paint():fill still busy\n");
        return 0;
    }
    return 1;
}

int osd_swap_memplane(int value) { return value; }

void Set_OSD_Reset() {
    ST_OSDAD[0] = ST_OSDAD[1] = 0;
    OSDCT = 0;
}

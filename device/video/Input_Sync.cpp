/*
 * Re-applies a channel's sync polarity and channel 1's genlock sync mode as bit changes on the
 * input sync control register.
 */
#include "device/video/Input_Sync.h"

#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

namespace {

void applyPolarity(int channel) {
    if (PI_SYNC_HV_POL[channel] != 0) {
        // A nonzero PI_SYNC_HV_POL clears the invert bit; zero sets it.
        ZORV_Change_Bits(kInputSyncControl, channel, 0, kInputSyncInvert);
    } else {
        ZORV_Change_Bits(kInputSyncControl, channel, kInputSyncInvert, 0);
    }
}

}  // namespace

void Reset_Input_Pol(int channel) {
    if (!isChannel(channel)) return;
    if (PM_NO_SIGNAL_BLACK[channel] != 0) return;
    // With dual input both channels follow their own flags, unless the output is split.
    if (PM_DUAL_INPUT != 0) {
        if (PM_SPLIT_OUTPUT != 0) return;
        applyPolarity(0);
        applyPolarity(1);
        return;
    }
    applyPolarity(channel);
}

void genlockSyncMode(int scanMode) {
    if (scanMode == 0) {
        ZORV_Change_Bits(kInputSyncControl, 1, 0x03, 0);
    } else {
        // Interlaced ends with bit 0x02 set and 0x01 clear; progressive sets both.
        ZORV_Change_Bits(kInputSyncControl, 1, 0, 0x03);
        ZORV_Change_Bits(kInputSyncControl, 1, 0x02, 0);
    }
}

/*
 * Writes the channel's four scaler write addresses, picked from PS_MEM_SC through
 * kScalerWriteBuffer, then its four read addresses in order; other channels are ignored.
 */
#include "device/video/Scaler_Frames.h"

#include "device/video/RegisterMap.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"

void restore_scaler_frame_addresses(int ch) {
    if (!isChannel(ch)) return;
    for (int i = 0; i < 4; ++i) write_ZORV(kScalerWrite[i], PS_MEM_SC[ch][kScalerWriteBuffer[i]], ch);
    for (int i = 0; i < 4; ++i) write_ZORV(kScalerRead[i], PS_MEM_SC[ch][i], ch);
}

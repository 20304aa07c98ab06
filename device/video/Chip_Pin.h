#pragma once
// One chip GPIO pin at a time: its mask and its level, for the board drivers
// that drive single lines.

#include <cstdint>

#include "device/video/ZORxioctl.h"

inline std::uint64_t Chip_Pin_Mask(int pin) { return std::uint64_t{1} << pin; }

// Drives an output pin high or low.
inline void Drive_Chip_Pin(int pin, bool high) {
    const std::uint64_t mask = Chip_Pin_Mask(pin);
    const auto low = static_cast<std::uint32_t>(mask);
    const auto highWord = static_cast<std::uint32_t>(mask >> 32);
    if (high) {
        ZORVA_GPIO_SetBits(low, highWord);
    } else {
        ZORVA_GPIO_ResetBits(low, highWord);
    }
}

// Makes a pin an output (kind 1) or an input (kind 0).
inline void Set_Chip_Pin_Type(int pin, int kind) { ZORVA_GPIO_Set_Type(kind, Chip_Pin_Mask(pin)); }

// 1 when the input pin reads high.
inline int Read_Chip_Pin(int pin) {
    const std::uint64_t mask = Chip_Pin_Mask(pin);
    return ZORVA_GPIO_ReadInputDataBit(static_cast<std::uint32_t>(mask), static_cast<std::uint32_t>(mask >> 32));
}

#pragma once
// Logo files for the tests: a good one as the capture writes it, and the
// same with a header field spoiled.

#include <cstddef>
#include <cstdint>
#include <string>

#include "device/control/Logo.h"

namespace logo_test {

// A valid logo file of width x height pixels, colour-format byte 2, its
// pixel bytes counting up from each row's start.
inline std::string LogoFile(int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(LogoRowStride(width));
    std::string bytes(kLogoHeaderBytes + stride * static_cast<std::size_t>(height), '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, static_cast<std::uint32_t>(bytes.size()), 4);
    put(10, kLogoHeaderBytes, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, static_cast<std::uint32_t>(stride * height), 4);
    bytes[50] = 2;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                bytes[kLogoHeaderBytes + row * stride + 3 * x + c] = static_cast<char>(row * 16 + x * 3 + c);
            }
        }
    }
    return bytes;
}

// `bytes` with the `count`-byte little-endian field at `at` set to `value`.
inline std::string Spoiled(std::string bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

}  // namespace logo_test

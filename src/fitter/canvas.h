// What every part of the fitter shares: the screen's size, sRGB to linear
// light and back, and the canvas, the turned picture on the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/screen_format.h"

namespace bmp2screen::fitting {

constexpr auto screen_columns = static_cast<std::uint32_t>(screen_width);
constexpr auto screen_rows = static_cast<std::uint32_t>(screen_height);
constexpr std::size_t screen_pixels = std::size_t{screen_columns} * screen_rows;

inline const std::array<float, 256> to_linear = [] {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double c = v / 255.0;
        table[static_cast<std::size_t>(v)] =
            static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}();

inline double to_srgb(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    return 255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// sRGB from 0 to 255 back to linear light, for a level that is not whole.
inline double to_linear_level(double level) {
    const double c = std::clamp(level / 255, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The turned picture on the screen, in linear light premultiplied by alpha,
// and which of the screen's pixels it covers.
struct Canvas {
    std::vector<float> rgba = std::vector<float>(screen_pixels * 4, 0.0f);
    std::vector<std::uint8_t> covered = std::vector<std::uint8_t>(screen_pixels, 0);
};

}  // namespace bmp2screen::fitting

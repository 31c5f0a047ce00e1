#include "fitter/one_bit.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/luma.h"

namespace bmp2screen::fitting {

std::vector<double> lightness(const Canvas& canvas, const std::uint8_t (&background)[3], Lightness kind) {
    std::vector<double> out(screen_pixels);
    for (std::size_t i = 0; i < screen_pixels; ++i) {
        const float* const c = &canvas.rgba[4 * i];
        double linear[3];
        for (int k = 0; k < 3; ++k) linear[k] = c[k] + to_linear[background[k]] * (1 - c[3]);
        out[i] = kind == Lightness::luma
                     ? luma_1000(to_srgb(linear[0]), to_srgb(linear[1]), to_srgb(linear[2])) / 1000
                     : to_srgb(luminance_1000(linear[0], linear[1], linear[2]) / 1000);
    }
    return out;
}

ToneCurve tone_curve(const std::vector<double>& level, const Canvas& canvas, const FitSettings& s) {
    double darkest = 255, lightest = 0;
    if (s.levels == Levels::automatic)
        for (std::size_t i = 0; i < screen_pixels; ++i)
            if (canvas.covered[i]) {
                darkest = std::min(darkest, level[i]);
                lightest = std::max(lightest, level[i]);
            }
    return {lightest - darkest > 1e-9, darkest, lightest, std::tan((s.contrast + 100) / 200.0 * std::acos(0.0)),
            s.brightness * 2.55};
}

// The ink, 1 for each dark pixel. The threshold cuts at its level. Error
// diffusion makes each pixel white when its light, with the error passed to
// it, reaches diffusion_cut, and passes on the difference in light:
// Floyd-Steinberg all of it, Atkinson six eighths, both along each row in
// turn one way and back (serpentine). Whatever the cut, what is passed on
// keeps a flat area's light; the cut decides where the dots go. Nearer the
// middle of lightness (CIE L* 50, 18.4 % of white's light) than half the
// light, it keeps dark areas' dots less sparse, which the eye sees as less
// noise, and Atkinson's shadows from going black early; 30 % keeps
// Atkinson's greys up to sRGB 208 within 0.1 of their light. Ordered
// dithering compares the light with the 8 x 8 Bayer matrix's 64 steps.
constexpr double diffusion_cut = 0.3;

std::vector<std::uint8_t> one_bit(const std::vector<double>& level, const std::vector<std::uint8_t>& covered, Dither method,
                                  int threshold, std::optional<double> cut, Refine refine) {
    std::vector<std::uint8_t> ink(screen_pixels);
    if (method == Dither::none || method == Dither::automatic) {
        // A level the picture gives exactly comes back from linear light a
        // little off; within a thousandth it is the level itself. A pixel
        // at the picture's own cut, half paper and half ink, is ink.
        for (std::size_t i = 0; i < screen_pixels; ++i)
            ink[i] = cut ? level[i] <= *cut + 1e-3 : level[i] < threshold - 1e-3;
        return ink;
    }
    std::vector<double> light(screen_pixels);
    for (std::size_t i = 0; i < screen_pixels; ++i) light[i] = to_linear_level(level[i]);
    if (method == Dither::bayer) {
        for (std::uint32_t y = 0; y < screen_rows; ++y)
            for (std::uint32_t x = 0; x < screen_columns; ++x) {
                // The Bayer index: the bits of x ^ y and y interleaved, lowest first.
                unsigned index = 0;
                for (int bit = 0; bit < 3; ++bit) index = index << 2 | (((x ^ y) >> bit & 1) << 1) | (y >> bit & 1);
                const std::size_t i = std::size_t{y} * screen_columns + x;
                ink[i] = !(light[i] > (index + 0.5) / 64);
            }
        return ink;
    }
    struct Share {
        int dx, dy, part;
    };
    static constexpr Share floyd_steinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
    static constexpr Share atkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
    const bool fs = method == Dither::floyd_steinberg;
    const std::span<const Share> shares = fs ? std::span<const Share>(floyd_steinberg) : std::span<const Share>(atkinson);
    const double whole = fs ? 16 : 8;
    const std::vector<double> picture = fs && refine == Refine::search ? light : std::vector<double>{};
    for (std::uint32_t y = 0; y < screen_rows; ++y) {
        const bool backwards = y % 2 != 0;
        for (std::uint32_t step = 0; step < screen_columns; ++step) {
            const std::uint32_t x = backwards ? screen_columns - 1 - step : step;
            const std::size_t i = std::size_t{y} * screen_columns + x;
            const bool white = light[i] >= diffusion_cut;
            ink[i] = !white;
            const double error = light[i] - (white ? 1 : 0);
            for (const Share& share : shares) {
                const std::int64_t xx = std::int64_t{x} + (backwards ? -share.dx : share.dx), yy = std::int64_t{y} + share.dy;
                if (xx >= 0 && xx < screen_columns && yy < screen_rows)
                    light[static_cast<std::size_t>(yy) * screen_columns + static_cast<std::size_t>(xx)] +=
                        error * share.part / whole;
            }
        }
    }
    if (!picture.empty()) search_swaps(picture, covered, ink);
    return ink;
}

}  // namespace bmp2screen::fitting

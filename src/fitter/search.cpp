#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "fitter/one_bit.h"

namespace bmp2screen::fitting {
namespace {

// Direct binary search (Analoui and Allebach; Lieberman and Allebach), by
// swaps only: two neighbouring pixels of unlike value (of the eight about
// each) trade places when that brings the screen nearer the picture as the
// eye sees it. A swap never changes how many pixels are white, so the light
// Floyd-Steinberg keeps, flat greys' too, stays exactly.
//
// The eye is a Gaussian of eye_sigma pixels in linear light, and the error
// is weighed as CIE L* weighs it: each pixel's error e = screen - picture is
// multiplied by L*'s slope at the picture's light about it, 1 / Y^(2/3)
// (constant below darkest_weighed), so that an error in the shadows counts
// as much as the eye sees it does. The search keeps that error filtered by
// the Gaussian's autocorrelation c (a Gaussian of eye_sigma times root 2),
// so that a trial swap costs O(1) and an accepted one an update within c's
// reach about both pixels; only pixels within reach of a change are tried
// again, pass after pass, until a pass changes nothing or at most_passes.
// Everything after the picture's light is whole numbers, so every build
// gives the same dots.
constexpr double eye_sigma = 1.1;
constexpr int eye_reach = 5;  // c's radius: its tail there is below 0.6 % of its peak
constexpr int eye_side = 2 * eye_reach + 1;
constexpr std::int64_t light_unit = 1 << 12;  // white's light
constexpr double darkest_weighed = 0.03;      // below it, weighed as at it
constexpr double weight_unit = 32;            // white's weight
constexpr int most_passes = 16;
// Where the picture about a pixel is darker than this (or lighter than its
// complement), its dots are further apart than the eye's reach, which then
// cannot see how dense they are: the search would walk them up a ramp, out
// of the shadows, leaving a contour. Those pixels keep Floyd-Steinberg's dots,
// and so do those the picture does not cover: no dot crosses its border.
constexpr double sparsest = 0.04;

// c along one axis, peak 256; c itself is its product, so that filtering
// by it can go one axis at a time and give exactly the same sums.
const std::array<std::int64_t, eye_side> eye_axis = [] {
    std::array<std::int64_t, eye_side> g{};
    for (int d = -eye_reach; d <= eye_reach; ++d)
        g[static_cast<std::size_t>(d + eye_reach)] = std::llround(256 * std::exp(-d * d / (4 * eye_sigma * eye_sigma)));
    return g;
}();

// `values` filtered by c, over the screen's pixels within reach of each.
std::vector<std::int64_t> correlated(const std::vector<std::int64_t>& values) {
    constexpr std::int64_t columns = screen_columns, rows = screen_rows;
    std::vector<std::int64_t> across(screen_pixels), out(screen_pixels);
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x) {
            std::int64_t sum = 0;
            for (std::int64_t xx = std::max<std::int64_t>(0, x - eye_reach); xx <= std::min(columns - 1, x + eye_reach); ++xx)
                sum += eye_axis[static_cast<std::size_t>(xx - x + eye_reach)] * values[static_cast<std::size_t>(y * columns + xx)];
            across[static_cast<std::size_t>(y * columns + x)] = sum;
        }
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x) {
            std::int64_t sum = 0;
            for (std::int64_t yy = std::max<std::int64_t>(0, y - eye_reach); yy <= std::min(rows - 1, y + eye_reach); ++yy)
                sum += eye_axis[static_cast<std::size_t>(yy - y + eye_reach)] * across[static_cast<std::size_t>(yy * columns + x)];
            out[static_cast<std::size_t>(y * columns + x)] = sum;
        }
    return out;
}

}  // namespace

void search_swaps(const std::vector<double>& light, const std::vector<std::uint8_t>& covered,
                  std::vector<std::uint8_t>& ink) {
    constexpr std::int64_t columns = screen_columns, rows = screen_rows;
    const auto c = [](std::int64_t dx, std::int64_t dy) {
        return eye_axis[static_cast<std::size_t>(dx + eye_reach)] * eye_axis[static_cast<std::size_t>(dy + eye_reach)];
    };
    const auto at = [](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * columns + x); };
    std::vector<std::int64_t> target(screen_pixels), weight(screen_pixels), error(screen_pixels);
    std::vector<std::uint8_t> still(screen_pixels);
    for (std::size_t i = 0; i < screen_pixels; ++i)
        target[i] = std::clamp<std::int64_t>(std::llround(light[i] * light_unit), 0, light_unit);
    // The picture's light about each pixel, as the eye sees it, for L*'s slope there.
    const std::vector<std::int64_t> seen = correlated(target), seen_of_white = correlated(std::vector<std::int64_t>(screen_pixels, 1));
    for (std::size_t i = 0; i < screen_pixels; ++i) {
        const double about = static_cast<double>(seen[i] / seen_of_white[i]) / light_unit;
        weight[i] = std::llround(weight_unit * std::pow(std::max(about, darkest_weighed), -2.0 / 3));
        still[i] = !covered[i] || about < sparsest || about > 1 - sparsest;
    }
    for (std::size_t i = 0; i < screen_pixels; ++i) error[i] = weight[i] * ((ink[i] ? 0 : light_unit) - target[i]);
    std::vector<std::int64_t> filtered = correlated(error);
    // A change at a pixel moves the filtered error within eye_reach, and so
    // any swap of a pixel within one more: those are tried again.
    std::vector<std::uint8_t> pending(screen_pixels, 1);
    const auto changed = [&](std::int64_t x, std::int64_t y, std::int64_t change) {
        for (std::int64_t yy = std::max<std::int64_t>(0, y - eye_reach - 1); yy <= std::min(rows - 1, y + eye_reach + 1);
             ++yy)
            for (std::int64_t xx = std::max<std::int64_t>(0, x - eye_reach - 1);
                 xx <= std::min(columns - 1, x + eye_reach + 1); ++xx) {
                pending[at(xx, yy)] = 1;
                if (std::abs(xx - x) <= eye_reach && std::abs(yy - y) <= eye_reach)
                    filtered[at(xx, yy)] += change * c(xx - x, yy - y);
            }
    };
    static constexpr std::pair<int, int> neighbours[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1},
                                                         {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int pass = 0; pass < most_passes; ++pass) {
        bool any = false;
        for (std::int64_t y = 0; y < rows; ++y)
            for (std::int64_t x = 0; x < columns; ++x) {
                const std::size_t i = at(x, y);
                if (!pending[i] || still[i]) continue;
                pending[i] = 0;
                // +1 when this pixel turns white by the swap, -1 when ink. The
                // energy changes by light_unit times what is compared here:
                // light_unit (c(0) (w_i^2 + w_j^2) - 2 c(d) w_i w_j) + 2 sign (w_i f_i - w_j f_j).
                const std::int64_t sign = ink[i] ? 1 : -1;
                std::int64_t best = 0;
                std::size_t chosen = screen_pixels;
                std::int64_t chosen_x = 0, chosen_y = 0;
                for (const auto& [dx, dy] : neighbours) {
                    const std::int64_t xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= columns || yy >= rows) continue;
                    const std::size_t j = at(xx, yy);
                    if (ink[j] == ink[i] || still[j]) continue;
                    const std::int64_t change =
                        light_unit * (c(0, 0) * (weight[i] * weight[i] + weight[j] * weight[j]) -
                                      2 * c(dx, dy) * weight[i] * weight[j]) +
                        2 * sign * (weight[i] * filtered[i] - weight[j] * filtered[j]);
                    if (change < best) {
                        best = change;
                        chosen = j;
                        chosen_x = xx;
                        chosen_y = yy;
                    }
                }
                if (chosen == screen_pixels) continue;
                std::swap(ink[i], ink[chosen]);
                changed(x, y, sign * light_unit * weight[i]);
                changed(chosen_x, chosen_y, -sign * light_unit * weight[chosen]);
                any = true;
            }
        if (!any) break;
    }
}

}  // namespace bmp2screen::fitting

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

#include "base/luma.h"
#include "fitter/one_bit.h"

namespace bmp2screen::fitting {

// `automatic`'s rule. Each pixel the picture covers is an edge when its
// luma differs from one of its four neighbours' by edge_step or more, on a
// slope when by slope_step or more, and flat otherwise. A logo's areas are
// flat to within a level; where the screen's pixels straddle the border of
// two of them, at any scale, they take tones in between, and a border of
// two near tones (cream on white) is a slope both sides. So a pixel within
// blend_reach of a flat area, one whose 3 x 3 pixels span less than a
// level, is on no slope: a logo's borders always are, a photograph's
// slopes rarely, its smooth parts varying by more than that. A picture has
// few tones when at most 12 % of its pixels are on slopes and the six
// commonest of 64 bands of luma (4 levels each) hold at least 90 % of those
// not on an edge. Logos, text, line art and one-bit pictures are flat areas
// and edges, smoothed or not; photographs, even dim or low in contrast, and
// gradients are slopes, or spread over many bands.
constexpr double edge_step = 24, slope_step = 2, flat_span = 1;
constexpr std::int64_t flat_radius = 1, blend_reach = 3;
Dither chosen_method(const std::vector<double>& luma, const Canvas& canvas, Dither asked, std::string& why) {
    if (asked != Dither::automatic) return asked;
    const auto covered_at = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < screen_columns && y < screen_rows &&
               canvas.covered[static_cast<std::size_t>(y * screen_columns + x)];
    };
    const auto at = [](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * screen_columns + x); };
    // The pixels whose neighbourhood is flat, then those within reach of one.
    std::vector<std::uint8_t> flat(screen_pixels, 0), near_flat(screen_pixels, 0);
    for (std::int64_t y = 0; y < screen_rows; ++y)
        for (std::int64_t x = 0; x < screen_columns; ++x) {
            if (!covered_at(x, y)) continue;
            double lowest = luma[at(x, y)], highest = lowest;
            for (std::int64_t yy = y - flat_radius; yy <= y + flat_radius; ++yy)
                for (std::int64_t xx = x - flat_radius; xx <= x + flat_radius; ++xx)
                    if (covered_at(xx, yy)) {
                        lowest = std::min(lowest, luma[at(xx, yy)]);
                        highest = std::max(highest, luma[at(xx, yy)]);
                    }
            flat[at(x, y)] = highest - lowest < flat_span;
        }
    for (std::int64_t y = 0; y < screen_rows; ++y)
        for (std::int64_t x = 0; x < screen_columns; ++x)
            if (flat[at(x, y)])
                for (std::int64_t yy = std::max<std::int64_t>(0, y - blend_reach);
                     yy <= std::min<std::int64_t>(screen_rows - 1, y + blend_reach); ++yy)
                    for (std::int64_t xx = std::max<std::int64_t>(0, x - blend_reach);
                         xx <= std::min<std::int64_t>(screen_columns - 1, x + blend_reach); ++xx)
                        near_flat[at(xx, yy)] = 1;
    std::array<std::size_t, 64> bands{};
    std::size_t covered = 0, sloped = 0, inside = 0;
    for (std::int64_t y = 0; y < screen_rows; ++y)
        for (std::int64_t x = 0; x < screen_columns; ++x) {
            if (!covered_at(x, y)) continue;
            const double level = luma[at(x, y)];
            double step = 0;  // the largest difference from a neighbour
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                if (covered_at(x + dx, y + dy)) step = std::max(step, std::abs(luma[at(x + dx, y + dy)] - level));
            ++covered;
            if (step >= edge_step) continue;
            sloped += step >= slope_step && !near_flat[at(x, y)];
            ++bands[std::min<std::size_t>(63, static_cast<std::size_t>(level / 4))];
            ++inside;
        }
    std::sort(bands.rbegin(), bands.rend());
    const std::size_t commonest = std::accumulate(bands.begin(), bands.begin() + 6, std::size_t{0});
    const bool few = sloped * 100 <= covered * 12 && commonest * 10 >= inside * 9;
    why = few ? "few tones" : "many tones";
    return few ? Dither::none : Dither::floyd_steinberg;
}

// `automatic`'s threshold, when none is given: the cut halfway, in linear
// light, between the picture's own paper tone and its ink tone, so that a
// screen pixel at least half covered by ink stays ink, whatever the two
// tones are (a pale sign too). The reduced picture's blocks, over the
// background, are split into a dark and a light class by Otsu's method on
// their luma; each class's tone is its commonest level, which anti-aliased
// edges do not move. The cut as a level of luma, or none when the picture
// has a single tone.
std::optional<double> own_cut(const Reduction& r, const std::uint8_t (&background)[3]) {
    std::array<double, 256> count{};
    const float* const blocks = r.blocks.data.get();
    for (std::uint64_t i = 0; i < std::uint64_t{r.columns} * r.rows; ++i) {
        const float* const b = blocks + 4 * i;
        double srgb[3];
        for (int k = 0; k < 3; ++k) srgb[k] = to_srgb(b[k] + to_linear[background[k]] * (1 - b[3]));
        const double luma = luma_1000(srgb[0], srgb[1], srgb[2]) / 1000;
        count[static_cast<std::size_t>(std::clamp(std::lround(luma), 0L, 255L))] += 1;
    }
    double total = 0, sum = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        total += count[v];
        sum += count[v] * to_linear[v];
    }
    // Otsu: the split of most variance between the classes, dark up to `split`.
    double best = 0, below = 0, below_sum = 0;
    std::optional<std::size_t> split;
    for (std::size_t v = 0; v + 1 < 256; ++v) {
        below += count[v];
        below_sum += count[v] * to_linear[v];
        if (below == 0 || below == total) continue;
        const double dark = below_sum / below, light = (sum - below_sum) / (total - below);
        const double between = below * (total - below) * (light - dark) * (light - dark);
        if (between > best) {
            best = between;
            split = v;
        }
    }
    if (!split) return std::nullopt;
    const auto commonest = [&](std::size_t from, std::size_t to) {
        std::size_t mode = from;
        for (std::size_t v = from; v < to; ++v)
            if (count[v] > count[mode]) mode = v;
        return mode;
    };
    const std::size_t ink = commonest(0, *split + 1), paper = commonest(*split + 1, 256);
    return to_srgb((double{to_linear[ink]} + to_linear[paper]) / 2);
}

}  // namespace bmp2screen::fitting

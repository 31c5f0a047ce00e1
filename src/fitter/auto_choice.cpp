#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "base/luma.h"
#include "fitter/one_bit.h"

namespace bmp2screen::fitting {

namespace {

// The two tones of a histogram of luma levels: Otsu's split of most
// variance in linear light between a dark and a light class, and each
// class's commonest level, which anti-aliased edges do not move. None when
// every count is at one level.
struct Tones {
    std::size_t ink, paper;
};
std::optional<Tones> two_tones(const std::array<double, 256>& count) {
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
    return Tones{commonest(0, *split + 1), commonest(*split + 1, 256)};
}

std::size_t level_of(double luma) { return static_cast<std::size_t>(std::clamp(std::lround(luma), 0L, 255L)); }

}  // namespace

// `automatic`'s rule. Each pixel the picture covers is an edge when its
// luma differs from one of its four neighbours' by edge_step or more, on a
// slope when by slope_step or more, and flat otherwise. A logo's areas are
// flat to within a level; where the screen's pixels straddle the border of
// two of them, at any scale, they take tones in between, and a border of
// two near tones (cream on white) is a slope both sides. So a pixel within
// blend_reach of a flat area, one whose 3 x 3 pixels span less than a
// level, is on no slope: a logo's borders always are, a photograph's
// slopes rarely, its smooth parts varying by more than that.
//
// A picture has few tones when it is read either way a person reads a logo:
// - flat areas: at most 12 % of its pixels on slopes, and the six commonest
//   of 64 bands of luma (4 levels each) hold at least 90 % of those not on
//   an edge (logos of several flat colours, text, one-bit pictures);
// - paper and ink: at most 20 % on slopes, and at least 45 % of its pixels
//   at the two tones Otsu's method finds (as the picture's own cut does),
//   where a tone holds (the pixel and two of its four neighbours within
//   tone_reach of it), or next to such a pixel: the anti-aliased ramps and
//   thin strokes between them. So a logo keeps its reading beside a shaded
//   part (a gradient panel, a drawing inside it), which spreads over many
//   bands.
// Photographs have slopes all over, and, smooth, dim or textured, no tone
// that holds across much of them; gradients spread over many bands and
// hold no tone.
constexpr double edge_step = 24, slope_step = 2, flat_span = 1, tone_reach = 1.5;
constexpr std::int64_t flat_radius = 1, blend_reach = 3;
constexpr std::size_t most_sloped_percent = 20, least_toned_percent = 45;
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
    std::array<double, 256> count{};
    std::size_t covered = 0, sloped = 0, inside = 0;
    for (std::int64_t y = 0; y < screen_rows; ++y)
        for (std::int64_t x = 0; x < screen_columns; ++x) {
            if (!covered_at(x, y)) continue;
            const double level = luma[at(x, y)];
            double step = 0;  // the largest difference from a neighbour
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                if (covered_at(x + dx, y + dy)) step = std::max(step, std::abs(luma[at(x + dx, y + dy)] - level));
            ++covered;
            count[level_of(level)] += 1;
            if (step >= edge_step) continue;
            sloped += step >= slope_step && !near_flat[at(x, y)];
            ++bands[std::min<std::size_t>(63, static_cast<std::size_t>(level / 4))];
            ++inside;
        }
    std::sort(bands.rbegin(), bands.rend());
    const std::size_t commonest = std::accumulate(bands.begin(), bands.begin() + 6, std::size_t{0});
    // The pixels at the two tones, then those at one or next to one.
    std::size_t toned = covered;
    if (const std::optional<Tones> tones = two_tones(count)) {
        std::vector<std::uint8_t> at_tone(screen_pixels, 0);
        for (std::size_t i = 0; i < screen_pixels; ++i)
            at_tone[i] = !canvas.covered[i]                                                    ? 0
                         : std::abs(luma[i] - static_cast<double>(tones->ink)) <= tone_reach   ? 1
                         : std::abs(luma[i] - static_cast<double>(tones->paper)) <= tone_reach ? 2
                                                                                               : 0;
        // A tone holds where a pixel and two of its four neighbours are at it:
        // a texture's pixels meet a tone here and there, a logo's areas hold it.
        std::vector<std::uint8_t> held(screen_pixels, 0);
        for (std::int64_t y = 0; y < screen_rows; ++y)
            for (std::int64_t x = 0; x < screen_columns; ++x) {
                const std::uint8_t tone = at_tone[at(x, y)];
                if (tone == 0) continue;
                int same = 0;
                for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    same += covered_at(x + dx, y + dy) && at_tone[at(x + dx, y + dy)] == tone;
                held[at(x, y)] = same >= 2;
            }
        toned = 0;
        for (std::int64_t y = 0; y < screen_rows; ++y)
            for (std::int64_t x = 0; x < screen_columns; ++x) {
                if (!covered_at(x, y)) continue;
                bool near = false;
                for (std::int64_t yy = std::max<std::int64_t>(0, y - 1);
                     yy <= std::min<std::int64_t>(screen_rows - 1, y + 1); ++yy)
                    for (std::int64_t xx = std::max<std::int64_t>(0, x - 1);
                         xx <= std::min<std::int64_t>(screen_columns - 1, x + 1); ++xx)
                        near = near || held[at(xx, yy)];
                toned += near;
            }
    }
    const bool flat_areas = sloped * 100 <= covered * 12 && commonest * 10 >= inside * 9;
    const bool paper_and_ink =
        sloped * 100 <= covered * most_sloped_percent && toned * 100 >= covered * least_toned_percent;
    const bool few = flat_areas || paper_and_ink;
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
        count[level_of(luma)] += 1;
    }
    const std::optional<Tones> tones = two_tones(count);
    if (!tones) return std::nullopt;
    return to_srgb((double{to_linear[tones->ink]} + to_linear[tones->paper]) / 2);
}

}  // namespace bmp2screen::fitting

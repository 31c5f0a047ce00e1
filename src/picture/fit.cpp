#include "picture/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>

#include "base/luma.h"
#include "base/screen_format.h"

namespace bmp2screen {
namespace {

constexpr auto screen_columns = static_cast<std::uint32_t>(screen_width);
constexpr auto screen_rows = static_cast<std::uint32_t>(screen_height);
constexpr auto pixel_blocks = static_cast<std::uint32_t>(blocks_per_pixel);

const std::array<float, 256> to_linear = [] {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double c = v / 255.0;
        table[static_cast<std::size_t>(v)] =
            static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}();

double to_srgb(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    return 255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// sRGB from 0 to 255 back to linear light, for a level that is not whole.
double to_linear_level(double level) {
    const double c = std::clamp(level / 255, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Which of the picture's axes one of the screen's reads once the picture is
// turned and mirrored, and whether backwards.
struct Axis {
    bool down;  // the picture's rows rather than its columns
    bool reversed;
};
struct Orientation {
    Axis across, down;
};

Orientation orientation(const FitSettings& s) {
    Orientation o{{false, false}, {true, false}};
    switch (s.rotate) {
    case Rotation::none:
        break;
    case Rotation::quarter:  // the picture's left side becomes the top
        o = {{true, true}, {false, false}};
        break;
    case Rotation::half:
        o = {{false, true}, {true, true}};
        break;
    case Rotation::three_quarters:
        o = {{true, false}, {false, true}};
        break;
    }
    o.across.reversed ^= s.flip == Flip::horizontal;
    o.down.reversed ^= s.flip == Flip::vertical;
    return o;
}

// Along one axis of the picture: its pixels, its blocks, and how many
// pixels a block holds.
struct AxisSize {
    std::uint32_t pixels, blocks, factor;
};
AxisSize size_along(const Reduction& r, Axis axis) {
    return axis.down ? AxisSize{r.height, r.rows, r.factor_y} : AxisSize{r.width, r.columns, r.factor_x};
}

// A picture pixel's or block's index along `axis` for its place `at` from
// the turned picture's start.
std::uint32_t along(Axis axis, std::uint32_t count, std::uint32_t at) {
    return axis.reversed ? count - 1 - at : at;
}

struct Placement {
    Orientation orientation;
    std::int64_t width, height, x, y;  // the turned picture's size on the screen and its top left corner
};

std::int64_t aligned(int align, std::int64_t room, std::int64_t size) {
    return align < 0 ? 0 : align > 0 ? room - size : (room - size) / 2 - ((room - size) % 2 != 0 && room < size);
}

Placement place(const Reduction& r, const FitSettings& s) {
    const Orientation o = orientation(s);
    const std::uint32_t across = size_along(r, o.across).pixels, down = size_along(r, o.down).pixels;
    std::int64_t w = across, h = down;
    if (s.scale == FitScale::stretch) {
        w = screen_columns;
        h = screen_rows;
    } else if (s.scale == FitScale::fit || s.scale == FitScale::fill) {
        const double kx = double{screen_columns} / across, ky = double{screen_rows} / down;
        const double k = s.scale == FitScale::fit ? std::min(kx, ky) : std::max(kx, ky);
        w = std::max<std::int64_t>(1, std::llround(across * k));
        h = std::max<std::int64_t>(1, std::llround(down * k));
    }
    return {o, w, h, aligned(s.halign, screen_columns, w), aligned(s.valign, screen_rows, h)};
}

// The placed picture's columns or rows that show on the screen, from the
// picture's start: [first, end).
struct Shown {
    std::int64_t first, end;
};
Shown shown(std::int64_t at, std::int64_t size, std::int64_t room) {
    return {std::max<std::int64_t>(0, -at), std::min<std::int64_t>(size, room - at)};
}

// Along one axis: for each shown screen cell, the blocks it covers and by how much.
struct Cover {
    std::uint32_t first;
    std::vector<float> weights;
};
std::vector<Cover> coverage(const Reduction& r, Axis axis, std::int64_t size, Shown cells) {
    const AxisSize a = size_along(r, axis);
    const double span = static_cast<double>(a.pixels) / a.factor;  // the last block may be partly empty
    const double step = span / static_cast<double>(size);
    std::vector<Cover> out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, cells.end - cells.first)));
    for (std::int64_t t = cells.first; t < cells.end; ++t) {
        double from = static_cast<double>(t) * step, to = static_cast<double>(t + 1) * step;
        if (axis.reversed) std::tie(from, to) = std::pair{span - to, span - from};
        from = std::max(0.0, from);
        Cover c{static_cast<std::uint32_t>(from), {}};
        for (std::uint32_t b = c.first; b < a.blocks && b < to; ++b)
            c.weights.push_back(static_cast<float>(std::min<double>(to, b + 1) - std::max<double>(from, b)));
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

Result<Reduction> start_reduction(std::uint32_t width, std::uint32_t height) {
    for (const auto& [name, v] : {std::pair{"width", width}, std::pair{"height", height}})
        if (v < 1 || v > largest_side)
            return Failure{std::string("the picture's ") + name + " is not a whole number from 1 to " +
                           std::to_string(largest_side) + "\n"};
    Reduction r;
    r.width = width;
    r.height = height;
    r.factor_x = std::max<std::uint32_t>(1, r.width / (pixel_blocks * screen_columns));
    r.columns = (r.width + r.factor_x - 1) / r.factor_x;
    // Down, as many rows as the screen's columns need when the picture is
    // turned, as far as the bound allows: at least half of most_rows, and
    // most_rows is at least 2 x pixel_blocks x screen_rows - 1.
    const auto most_rows = static_cast<std::uint32_t>(reduction_most_blocks / r.columns);
    r.factor_y = std::max({1u, r.height / (pixel_blocks * screen_columns), (r.height + most_rows - 1) / most_rows});
    r.rows = (r.height + r.factor_y - 1) / r.factor_y;
    if (!allocate_buffer(r.blocks, std::uint64_t{r.columns} * r.rows * 4) ||
        !allocate_buffer(r.band, std::uint64_t{r.columns} * 4))
        return failure_of(image_memory_message);
    std::fill(r.blocks.data.get(), r.blocks.data.get() + r.blocks.size, 0.0f);
    std::fill(r.band.data.get(), r.band.data.get() + r.band.size, 0.0);
    return r;
}

namespace {

// Adds the band's sums to its row of blocks, and empties it.
void flush_band(Reduction& r) {
    if (!r.band_used) return;
    float* const row = r.blocks.data.get() + std::uint64_t{r.band_row} * r.columns * 4;
    double* const band = r.band.data.get();
    for (std::size_t i = 0; i < r.band.size; ++i) {
        row[i] += static_cast<float>(band[i]);
        band[i] = 0;
    }
    r.band_used = false;
}

}  // namespace

namespace {

std::string size_of(const Reduction& r) { return std::to_string(r.width) + " x " + std::to_string(r.height); }

}  // namespace

Failure not_a_row(const Reduction& r, std::string_view row) {
    return Failure{"row " + std::string(row) + " is not a row of the " + size_of(r) + " picture\n"};
}

std::optional<Failure> check_rows(const Reduction& r, std::uint32_t top, std::uint64_t bytes) {
    if (r.finished) return Failure{"the picture is finished: it takes no more rows\n"};
    if (top >= r.height) return not_a_row(r, std::to_string(top));
    const std::uint64_t row = std::uint64_t{r.width} * 4;
    if (bytes % row != 0)
        return Failure{"the strip holds " + std::to_string(bytes) + " bytes, not whole rows of " + std::to_string(row) +
                       " bytes\n"};
    if (bytes / row > r.height - top)
        return Failure{"the strip's " + std::to_string(bytes / row) + " rows from row " + std::to_string(top) +
                       " go past the bottom of the " + size_of(r) + " picture\n"};
    return std::nullopt;
}

void add_rows(Reduction& r, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba) {
    if (r.finished) return;
    count = std::min({count, r.height > top ? r.height - top : 0u,
                      static_cast<std::uint32_t>(rgba.size() / (std::uint64_t{r.width} * 4))});
    for (std::uint32_t y = 0; y < count; ++y) {
        const std::uint32_t band_row = (top + y) / r.factor_y;
        if (band_row != r.band_row) flush_band(r);
        r.band_row = band_row;
        r.band_used = true;
        const std::uint8_t* p = rgba.data() + std::uint64_t{y} * r.width * 4;
        double* b = r.band.data.get();
        for (std::uint32_t x0 = 0; x0 < r.width; x0 += r.factor_x, b += 4) {
            const std::uint32_t x1 = std::min(r.width, x0 + r.factor_x);
            float sum[4] = {0, 0, 0, 0};  // at most factor_x pixels of one row
            for (std::uint32_t x = x0; x < x1; ++x, p += 4) {
                const float a = p[3] / 255.0f;
                sum[0] += to_linear[p[0]] * a;
                sum[1] += to_linear[p[1]] * a;
                sum[2] += to_linear[p[2]] * a;
                sum[3] += a;
            }
            for (int k = 0; k < 4; ++k) b[k] += sum[k];
        }
    }
}

void finish_reduction(Reduction& r) {
    if (r.finished) return;
    flush_band(r);
    r.finished = true;
    // Each block's average over the pixels it holds: the last ones may hold fewer.
    for (std::uint32_t by = 0; by < r.rows; ++by) {
        const std::uint64_t held_rows = std::min(r.factor_y, r.height - by * r.factor_y);
        for (std::uint32_t bx = 0; bx < r.columns; ++bx) {
            const auto n = static_cast<float>(held_rows * std::min(r.factor_x, r.width - bx * r.factor_x));
            float* const b = r.blocks.data.get() + (std::uint64_t{by} * r.columns + bx) * 4;
            for (int k = 0; k < 4; ++k) b[k] /= n;
        }
    }
}

Window window_at_full_size(const Reduction& r, const FitSettings& s) {
    FitSettings full = s;
    full.scale = FitScale::none;
    const Placement p = place(r, full);
    const Shown across = shown(p.x, p.width, screen_columns), down = shown(p.y, p.height, screen_rows);
    if (across.end <= across.first || down.end <= down.first) return {};
    // The shown span of the turned picture, as a span of the picture's own axis.
    const auto span = [](Axis axis, std::uint32_t pixels, Shown part) {
        const auto first = static_cast<std::uint32_t>(part.first), end = static_cast<std::uint32_t>(part.end);
        return axis.reversed ? std::pair{pixels - end, end - first} : std::pair{first, end - first};
    };
    const auto [ax, aw] = span(p.orientation.across, size_along(r, p.orientation.across).pixels, across);
    const auto [dx, dw] = span(p.orientation.down, size_along(r, p.orientation.down).pixels, down);
    return p.orientation.across.down ? Window{dx, ax, dw, aw} : Window{ax, dx, aw, dw};
}

std::string one_bit_caption(const FittedScreen& screen) {
    std::string text = screen.method == Dither::floyd_steinberg ? "Floyd-Steinberg"
                       : screen.method == Dither::atkinson      ? "Atkinson"
                       : screen.method == Dither::bayer         ? "ordered (Bayer 8 x 8)"
                                                                : "threshold";
    if (!screen.why.empty()) text += " (auto: " + screen.why + ")";
    return text;
}

namespace {

constexpr std::size_t screen_pixels = std::size_t{screen_columns} * screen_rows;

// The turned picture on the screen, in linear light premultiplied by alpha,
// and which of the screen's pixels it covers.
struct Canvas {
    std::vector<float> rgba = std::vector<float>(screen_pixels * 4, 0.0f);
    std::vector<std::uint8_t> covered = std::vector<std::uint8_t>(screen_pixels, 0);
};

// At 1:1, one picture pixel a screen pixel: the window's own pixels, or the
// blocks when they are single pixels. False when the window is needed and
// not given.
bool copy_at_full_size(const Reduction& r, const FitSettings& s, const Placement& p,
                       std::span<const std::uint8_t> window, Canvas& canvas) {
    const Window w = window_at_full_size(r, s);
    const bool from_window = r.factor_x > 1 || r.factor_y > 1;
    if (from_window && window.size() < std::uint64_t{w.width} * w.height * 4) return false;
    const Orientation& o = p.orientation;
    const std::uint32_t across = size_along(r, o.across).pixels, down = size_along(r, o.down).pixels;
    const Shown columns = shown(p.x, p.width, screen_columns), rows = shown(p.y, p.height, screen_rows);
    for (std::int64_t v = rows.first; v < rows.end; ++v)
        for (std::int64_t u = columns.first; u < columns.end; ++u) {
            const std::uint32_t a = along(o.across, across, static_cast<std::uint32_t>(u));
            const std::uint32_t d = along(o.down, down, static_cast<std::uint32_t>(v));
            const std::uint32_t x = o.across.down ? d : a, y = o.across.down ? a : d;
            const std::size_t i = static_cast<std::size_t>((p.y + v) * screen_columns + p.x + u);
            float* const out = &canvas.rgba[4 * i];
            if (from_window) {
                const std::uint8_t* q = window.data() + (std::uint64_t{y - w.y} * w.width + (x - w.x)) * 4;
                const float alpha = q[3] / 255.0f;
                for (int k = 0; k < 3; ++k) out[k] = to_linear[q[k]] * alpha;
                out[3] = alpha;
            } else {
                std::memcpy(out, r.blocks.data.get() + (std::uint64_t{y} * r.columns + x) * 4, 4 * sizeof(float));
            }
            canvas.covered[i] = 1;
        }
    return true;
}

// Scaled, a box filter: each screen pixel averages the blocks it covers, by area.
void box_filter(const Reduction& r, const Placement& p, Canvas& canvas) {
    const Orientation& o = p.orientation;
    const Shown columns = shown(p.x, p.width, screen_columns), rows = shown(p.y, p.height, screen_rows);
    const auto across = coverage(r, o.across, p.width, columns);
    const auto down = coverage(r, o.down, p.height, rows);
    const float* const blocks = r.blocks.data.get();
    for (std::int64_t v = rows.first; v < rows.end; ++v) {
        const Cover& dv = down[static_cast<std::size_t>(v - rows.first)];
        for (std::int64_t u = columns.first; u < columns.end; ++u) {
            const Cover& du = across[static_cast<std::size_t>(u - columns.first)];
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (std::size_t j = 0; j < dv.weights.size(); ++j)
                for (std::size_t i = 0; i < du.weights.size(); ++i) {
                    const std::uint64_t a = du.first + i, d = dv.first + j;
                    const std::uint64_t x = o.across.down ? d : a, y = o.across.down ? a : d;
                    const float* b = blocks + (y * r.columns + x) * 4;
                    const double weight = double{dv.weights[j]} * du.weights[i];
                    for (int k = 0; k < 4; ++k) sum[k] += b[k] * weight;
                    area += weight;
                }
            const std::size_t at = static_cast<std::size_t>((p.y + v) * screen_columns + p.x + u);
            for (int k = 0; k < 4; ++k) canvas.rgba[4 * at + k] = static_cast<float>(area > 0 ? sum[k] / area : 0);
            canvas.covered[at] = 1;
        }
    }
}

// Each screen pixel's lightness from 0 to 255, over the background. The
// threshold's is luma over sRGB values, as logos are drawn; a dithering's is
// the light itself, CIE luminance, written as sRGB, so that the dots keep
// the light.
enum class Lightness { luma, light };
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

// Levels, contrast and brightness, on lightness, in that order: `auto`
// levels stretch the covered pixels' darkest and lightest to 0 and 255;
// contrast turns the line of tones about the middle, from flat at -100
// through unchanged at 0 to upright at 100; brightness adds its share of
// the whole range.
struct ToneCurve {
    bool stretch;
    double darkest, lightest, slope, shift;
    double operator()(double l, bool shifted = true) const {
        if (stretch) l = (l - darkest) * 255 / (lightest - darkest);
        return std::clamp(127.5 + (l - 127.5) * slope + (shifted ? shift : 0), 0.0, 255.0);
    }
};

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

}  // namespace

PlacementRoom placement_room(const Reduction& r, const FitSettings& s) {
    const Placement p = place(r, s);
    return {p.width != screen_columns, p.height != screen_rows};
}

std::string blank_warning(std::span<const std::uint8_t> ink) {
    if (ink.empty()) return {};
    const bool first = ink[0] != 0;
    if (std::any_of(ink.begin(), ink.end(), [first](std::uint8_t v) { return (v != 0) != first; })) return {};
    return first ? "the screen is all ink: nothing of the picture shows\n"
                 : "the screen is all paper: nothing of the picture shows\n";
}

FittedScreen fit_to_screen(const Reduction& r, const FitSettings& s, std::span<const std::uint8_t> window) {
    FittedScreen out;
    const Placement placement = place(r, s);
    Canvas canvas;
    if (s.scale == FitScale::none) {
        if (!copy_at_full_size(r, s, placement, window, canvas)) {
            // Nothing is drawn rather than a wrong picture.
            out.ink.assign(screen_pixels, 0);
            out.method = s.dither == Dither::automatic ? Dither::none : s.dither;
            if (s.dither == Dither::automatic) out.why = "no picture";
            return out;
        }
    } else {
        box_filter(r, placement, canvas);
    }
    std::vector<double> level = lightness(canvas, s.background, Lightness::luma);
    out.method = chosen_method(level, canvas, s.dither, out.why);
    if (out.method != Dither::none) level = lightness(canvas, s.background, Lightness::light);
    // The picture's own cut goes through levels and contrast with its tones,
    // which keep their order about it, and not through brightness, which
    // moves the picture against it as against a threshold given.
    const ToneCurve curve = tone_curve(level, canvas, s);
    std::optional<double> cut = out.method == Dither::none && s.dither == Dither::automatic && !s.threshold_given
                                    ? own_cut(r, s.background)
                                    : std::nullopt;
    if (cut) cut = curve(*cut, false);
    for (double& l : level) l = curve(l);
    out.ink = one_bit(level, canvas.covered, out.method, s.threshold, cut, s.refine);
    if (s.invert)
        for (std::uint8_t& dark : out.ink) dark ^= 1;
    out.warning = blank_warning(out.ink);
    return out;
}

}  // namespace bmp2screen

#include "picture/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "base/luma.h"
#include "base/screen_format.h"

namespace bmp2screen {
namespace {

constexpr auto screen_columns = static_cast<std::uint32_t>(screen_width);
constexpr auto screen_rows = static_cast<std::uint32_t>(screen_height);
// The reduction keeps at least this many blocks for each screen pixel along
// each axis, so that no fitting sees the blocks' edges.
constexpr std::uint32_t blocks_per_pixel = 4;
static_assert(reduction_most_columns == 2 * blocks_per_pixel * screen_columns - 1 &&
              reduction_most_rows == 2 * blocks_per_pixel * screen_rows - 1);
// Pictures larger than this either way are none that a browser decodes.
constexpr double largest_side = 1 << 20;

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

struct Placement {
    std::int64_t width, height, x, y;  // the picture's size on the screen and its top left corner
};

std::int64_t aligned(int align, std::int64_t room, std::int64_t size) {
    return align < 0 ? 0 : align > 0 ? room - size : (room - size) / 2 - ((room - size) % 2 != 0 && room < size);
}

Placement place(const Reduction& r, const FitSettings& s) {
    std::int64_t w = r.width, h = r.height;
    if (s.scale == FitScale::stretch) {
        w = screen_columns;
        h = screen_rows;
    } else if (s.scale == FitScale::fit) {
        const double k = std::min(double{screen_columns} / r.width, double{screen_rows} / r.height);
        w = std::max<std::int64_t>(1, std::llround(r.width * k));
        h = std::max<std::int64_t>(1, std::llround(r.height * k));
    }
    return {w, h, aligned(s.halign, screen_columns, w), aligned(s.valign, screen_rows, h)};
}

// Along one axis: for each target cell, the source cells it covers and by how much.
struct Cover {
    std::uint32_t first;
    std::vector<float> weights;
};
std::vector<Cover> coverage(std::uint32_t cells, std::int64_t targets, double span) {
    std::vector<Cover> out(static_cast<std::size_t>(targets));
    const double step = span / static_cast<double>(targets);
    for (std::int64_t t = 0; t < targets; ++t) {
        const double from = static_cast<double>(t) * step, to = static_cast<double>(t + 1) * step;
        Cover& c = out[static_cast<std::size_t>(t)];
        c.first = static_cast<std::uint32_t>(std::floor(from));
        for (auto s = static_cast<std::uint32_t>(std::floor(from)); s < cells && s < to; ++s)
            c.weights.push_back(static_cast<float>(std::min<double>(to, s + 1) - std::max<double>(from, s)));
    }
    return out;
}

}  // namespace

Result<Reduction> start_reduction(double width, double height) {
    for (const auto& [name, v] : {std::pair{"width", width}, std::pair{"height", height}})
        if (!(v >= 1 && v <= largest_side && std::floor(v) == v))
            return Failure{std::string("the picture's ") + name + " is not a whole number from 1 to 1048576\n"};
    Reduction r;
    r.width = static_cast<std::uint32_t>(width);
    r.height = static_cast<std::uint32_t>(height);
    r.factor_x = std::max<std::uint32_t>(1, r.width / (blocks_per_pixel * screen_columns));
    r.factor_y = std::max<std::uint32_t>(1, r.height / (blocks_per_pixel * screen_rows));
    r.columns = (r.width + r.factor_x - 1) / r.factor_x;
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

std::optional<Failure> check_rows(const Reduction& r, double top, std::uint64_t bytes) {
    if (r.finished) return Failure{"the picture is finished: it takes no more rows\n"};
    const std::string size = std::to_string(r.width) + " x " + std::to_string(r.height);
    if (!(top >= 0 && top < r.height && std::floor(top) == top))
        return Failure{"row " + shown_number(top) + " is not a row of the " + size + " picture\n"};
    const std::uint64_t row = std::uint64_t{r.width} * 4;
    if (bytes % row != 0)
        return Failure{"the strip holds " + std::to_string(bytes) + " bytes, not whole rows of " + std::to_string(row) +
                       " bytes\n"};
    if (bytes / row > r.height - static_cast<std::uint64_t>(top))
        return Failure{"the strip's " + std::to_string(bytes / row) + " rows from row " + shown_number(top) +
                       " go past the bottom of the " + size + " picture\n"};
    return std::nullopt;
}

std::optional<Failure> check_level(std::string_view what, double value) {
    if (value >= 0 && value <= 255 && std::floor(value) == value) return std::nullopt;
    return Failure{std::string(what) + " " + shown_number(value) + " is not a whole number from 0 to 255\n"};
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
    const std::int64_t x0 = std::max<std::int64_t>(0, -p.x), y0 = std::max<std::int64_t>(0, -p.y);
    const std::int64_t x1 = std::min<std::int64_t>(p.width, screen_columns - p.x);
    const std::int64_t y1 = std::min<std::int64_t>(p.height, screen_rows - p.y);
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(x1 - x0),
            static_cast<std::uint32_t>(y1 - y0)};
}

std::vector<std::uint8_t> fit_to_screen(const Reduction& r, const FitSettings& s,
                                        std::span<const std::uint8_t> window) {
    constexpr std::size_t n = std::size_t{screen_columns} * screen_rows;
    std::vector<float> linear(n * 4, 0.0f);  // premultiplied RGBA on the screen
    const Placement p = place(r, s);
    const float* const blocks = r.blocks.data.get();
    if (s.scale == FitScale::none) {
        // One picture pixel a screen pixel: the window's own pixels, or the
        // blocks when they are single pixels.
        const Window w = window_at_full_size(r, s);
        const bool from_window = r.factor_x > 1 || r.factor_y > 1;
        if (from_window && window.size() < std::uint64_t{w.width} * w.height * 4)
            return std::vector<std::uint8_t>(n, 0);
        for (std::uint32_t y = 0; y < w.height; ++y)
            for (std::uint32_t x = 0; x < w.width; ++x) {
                float* const o = &linear[(static_cast<std::size_t>(p.y + w.y + y) * screen_columns +
                                          static_cast<std::size_t>(p.x + w.x + x)) *
                                         4];
                if (from_window) {
                    const std::uint8_t* q = window.data() + (std::uint64_t{y} * w.width + x) * 4;
                    const float a = q[3] / 255.0f;
                    for (int k = 0; k < 3; ++k) o[k] = to_linear[q[k]] * a;
                    o[3] = a;
                } else {
                    std::memcpy(o, blocks + (std::uint64_t{w.y + y} * r.columns + w.x + x) * 4, 4 * sizeof(float));
                }
            }
    } else {
        // A box filter: each screen pixel averages the blocks it covers, by area.
        const auto across = coverage(r.columns, p.width, static_cast<double>(r.width) / r.factor_x);
        const auto down = coverage(r.rows, p.height, static_cast<double>(r.height) / r.factor_y);
        const std::int64_t x0 = std::max<std::int64_t>(0, p.x),
                           x1 = std::min<std::int64_t>(screen_columns, p.x + p.width);
        const std::int64_t y0 = std::max<std::int64_t>(0, p.y),
                           y1 = std::min<std::int64_t>(screen_rows, p.y + p.height);
        for (std::int64_t y = y0; y < y1; ++y) {
            const Cover& dy = down[static_cast<std::size_t>(y - p.y)];
            for (std::int64_t x = x0; x < x1; ++x) {
                const Cover& dx = across[static_cast<std::size_t>(x - p.x)];
                double sum[4] = {0, 0, 0, 0}, area = 0;
                for (std::size_t j = 0; j < dy.weights.size(); ++j) {
                    const float* row = blocks + std::uint64_t{dy.first + j} * r.columns * 4;
                    for (std::size_t i = 0; i < dx.weights.size(); ++i) {
                        const float* b = row + std::uint64_t{dx.first + i} * 4;
                        const double w = double{dy.weights[j]} * dx.weights[i];
                        for (int k = 0; k < 4; ++k) sum[k] += b[k] * w;
                        area += w;
                    }
                }
                float* const o = &linear[static_cast<std::size_t>(y * screen_columns + x) * 4];
                for (int k = 0; k < 4; ++k) o[k] = static_cast<float>(area > 0 ? sum[k] / area : 0);
            }
        }
    }

    // Over the background, back to sRGB, and luma.
    std::vector<double> luma(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* const c = &linear[4 * i];
        double srgb[3];
        for (int k = 0; k < 3; ++k) srgb[k] = to_srgb(c[k] + to_linear[s.background[k]] * (1 - c[3]));
        luma[i] = luma_1000(srgb[0], srgb[1], srgb[2]) / 1000;
    }

    // One bit. Error diffusion runs left to right over each row; Atkinson
    // passes on six eighths of the error, Floyd-Steinberg all of it.
    struct Share {
        int dx, dy, part;
    };
    static constexpr Share floyd_steinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
    static constexpr Share atkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
    const std::span<const Share> shares = s.dither == Dither::floyd_steinberg ? std::span<const Share>(floyd_steinberg)
                                          : s.dither == Dither::atkinson      ? std::span<const Share>(atkinson)
                                                                              : std::span<const Share>();
    const double whole = s.dither == Dither::atkinson ? 8 : 16;
    std::vector<std::uint8_t> ink(n);
    for (std::uint32_t y = 0; y < screen_rows; ++y)
        for (std::uint32_t x = 0; x < screen_columns; ++x) {
            const std::size_t i = std::size_t{y} * screen_columns + x;
            bool dark;
            if (s.dither == Dither::bayer) {
                // The 8 x 8 Bayer index: the bits of x ^ y and y interleaved, lowest first.
                unsigned index = 0;
                for (int bit = 0; bit < 3; ++bit) index = index << 2 | (((x ^ y) >> bit & 1) << 1) | (y >> bit & 1);
                dark = luma[i] + ((index + 0.5) / 64 - 0.5) * 255 < s.threshold;
            } else {
                dark = luma[i] < s.threshold;
                const double error = luma[i] - (dark ? 0 : 255);
                for (const Share& share : shares) {
                    const std::int64_t xx = std::int64_t{x} + share.dx, yy = std::int64_t{y} + share.dy;
                    if (xx >= 0 && xx < screen_columns && yy < screen_rows)
                        luma[static_cast<std::size_t>(yy) * screen_columns + static_cast<std::size_t>(xx)] +=
                            error * share.part / whole;
                }
            }
            ink[i] = dark != s.invert;
        }
    return ink;
}

}  // namespace bmp2screen

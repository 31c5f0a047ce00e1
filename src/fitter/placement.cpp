/*
 * Works out where and how large the picture lands in a screen area after its rotation, flip and
 * scaling, and then fills the canvas from the picture's blocks. place builds a Placement from the
 * settings, shown_across and shown_down clip it to its area, and copy_at_full_size or box_filter
 * write premultiplied linear RGBA into canvas.rgba and mark canvas.covered. window_at_full_size
 * runs the same placement at scale none to say which rectangle of the picture's own pixels
 * copy_at_full_size needs as its window.
 */
#include "fitter/placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace bmp2screen {
namespace fitting {
namespace {

// Each Axis says which picture axis a screen direction runs along (down) and whether it runs
// backwards (reversed). Unturned, screen across follows picture x forward and screen down follows
// picture y forward.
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
    // The flip toggles the reversal of the screen's axes after the turn, so horizontal always
    // mirrors across the screen whatever the rotation.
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
    // For a reversed axis, place 0 is the picture's last index: with 100 pixels, at = 0 gives 99.
    return axis.reversed ? count - 1 - at : at;
}

}  // namespace

std::int64_t aligned(int align, std::int64_t room, std::int64_t size) {
    // Below zero is the start side, above zero the end, and zero the middle. An odd gap in the
    // middle rounds down rather than toward zero: room 10 and size 13 give -3 / 2 = -1, minus 1
    // for odd and negative, so -2, while room 13 and size 10 give 1.
    return align < 0 ? 0 : align > 0 ? room - size : (room - size) / 2 - ((room - size) % 2 != 0 && room < size);
}

Placement place(const Reduction& r, const FitSettings& s, const ScreenArea& area) {
    const Orientation o = orientation(s);
    // Sizes come from the turned axes, so a quarter turn swaps the picture's width and height.
    const std::uint32_t across = size_along(r, o.across).pixels, down = size_along(r, o.down).pixels;
    const std::int64_t columns = std::max(area.width, 0), rows = std::max(area.height, 0);
    std::int64_t w = across, h = down;
    // Stretch fills the area exactly, at least 1 by 1 even when the area is empty; area sizes
    // below zero count as zero.
    if (s.scale == FitScale::stretch) {
        w = std::max<std::int64_t>(1, columns);
        h = std::max<std::int64_t>(1, rows);
    } else if (s.scale == FitScale::fit || s.scale == FitScale::fill) {
        const double kx = double(columns) / across, ky = double(rows) / down;
        // Fit takes the smaller ratio so that the whole picture shows, fill the larger so that the
        // area is covered. A 200 by 100 picture in 100 by 100 gives 0.5 and 1: fit makes 100 by
        // 50, fill 200 by 100.
        const double k = s.scale == FitScale::fit ? std::min(kx, ky) : std::max(kx, ky);
        w = std::max<std::int64_t>(1, std::llround(across * k));
        h = std::max<std::int64_t>(1, std::llround(down * k));
    }
    return {o, w, h, area.x + aligned(s.halign, columns, w), area.y + aligned(s.valign, rows, h), area};
}

namespace {

// The placed picture's columns or rows that show on the screen, from the
// picture's start: [first, end).
struct Shown {
    std::int64_t first, end;
};
// Clips one axis to the room. The picture starting at -3 with size 10 in room 5 shows [3, 8). When
// end <= first nothing shows, and the loops that use it run no times.
Shown shown(std::int64_t at, std::int64_t size, std::int64_t room) {
    return {std::max<std::int64_t>(0, -at), std::min<std::int64_t>(size, room - at)};
}
// Those within the placement's area.
Shown shown_across(const Placement& p) { return shown(p.x - p.area.x, p.width, std::max(p.area.width, 0)); }
Shown shown_down(const Placement& p) { return shown(p.y - p.area.y, p.height, std::max(p.area.height, 0)); }

// Along one axis: for each shown screen cell, the blocks it covers and by how much.
struct Cover {
    std::uint32_t first;
    std::vector<float> weights;
};
std::vector<Cover> coverage(const Reduction& r, Axis axis, std::int64_t size, Shown cells) {
    const AxisSize a = size_along(r, axis);
    // Block units: 10 pixels at factor 4 give span 2.5 across 3 blocks, so the last block counts
    // only its filled half.
    const double span = static_cast<double>(a.pixels) / a.factor;  // the last block may be partly empty
    const double step = span / static_cast<double>(size);
    std::vector<Cover> out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, cells.end - cells.first)));
    for (std::int64_t t = cells.first; t < cells.end; ++t) {
        double from = static_cast<double>(t) * step, to = static_cast<double>(t + 1) * step;
        // A reversed axis mirrors the cell's interval within span, so cell 0 takes the picture's
        // last blocks.
        if (axis.reversed) std::tie(from, to) = std::pair{span - to, span - from};
        from = std::max(0.0, from);
        Cover c{static_cast<std::uint32_t>(from), {}};
        // Each weight is the overlap of [from, to) with block b's [b, b + 1). With span 2.5 and
        // size 2 the step is 1.25: cell 0 gives 1 and 0.25 for blocks 0 and 1, and cell 1 gives
        // 0.75 and 0.5 for blocks 1 and 2.
        for (std::uint32_t b = c.first; b < a.blocks && b < to; ++b)
            c.weights.push_back(static_cast<float>(std::min<double>(to, b + 1) - std::max<double>(from, b)));
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

// At 1:1, one picture pixel a screen pixel: the window's own pixels, or the
// blocks when they are single pixels. False when the window is needed and
// not given.
bool copy_at_full_size(const Reduction& r, const FitSettings& s, const Placement& p,
                       std::span<const std::uint8_t> window, Canvas& canvas) {
    const Window w = window_at_full_size(r, s, p.area);
    // Blocks averaging more than one pixel cannot be copied 1:1, so the RGBA8 window of picture
    // pixels from window_at_full_size is read instead, and it must hold its full width times
    // height times 4 bytes.
    const bool from_window = r.factor_x > 1 || r.factor_y > 1;
    if (from_window && window.size() < std::uint64_t{w.width} * w.height * 4) return false;
    const Orientation& o = p.orientation;
    const std::uint32_t across = size_along(r, o.across).pixels, down = size_along(r, o.down).pixels;
    const Shown columns = shown_across(p), rows = shown_down(p);
    for (std::int64_t v = rows.first; v < rows.end; ++v)
        for (std::int64_t u = columns.first; u < columns.end; ++u) {
            const std::uint32_t a = along(o.across, across, static_cast<std::uint32_t>(u));
            const std::uint32_t d = along(o.down, down, static_cast<std::uint32_t>(v));
            // When screen across runs along the picture's y axis, a is the picture row and d the
            // picture column.
            const std::uint32_t x = o.across.down ? d : a, y = o.across.down ? a : d;
            const std::size_t i = static_cast<std::size_t>((p.y + v) * screen_columns + p.x + u);
            float* const out = &canvas.rgba[4 * i];
            if (from_window) {
                const std::uint8_t* q = window.data() + (std::uint64_t{y - w.y} * w.width + (x - w.x)) * 4;
                const float alpha = q[3] / 255.0f;
                // Window bytes become linear light premultiplied by alpha, the same form the
                // blocks hold, so the canvas stays in one form.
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
    const Shown columns = shown_across(p), rows = shown_down(p);
    const auto across = coverage(r, o.across, p.width, columns);
    const auto down = coverage(r, o.down, p.height, rows);
    const float* const blocks = r.blocks.data.get();
    for (std::int64_t v = rows.first; v < rows.end; ++v) {
        const Cover& dv = down[static_cast<std::size_t>(v - rows.first)];
        for (std::int64_t u = columns.first; u < columns.end; ++u) {
            const Cover& du = across[static_cast<std::size_t>(u - columns.first)];
            // Each block weighs the product of its overlaps on both axes; the sum is divided by
            // their total below to make an average.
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
            // A cell that covers no block area is left transparent black rather than divided by
            // zero.
            for (int k = 0; k < 4; ++k) canvas.rgba[4 * at + k] = static_cast<float>(area > 0 ? sum[k] / area : 0);
            canvas.covered[at] = 1;
        }
    }
}

}  // namespace fitting

using namespace fitting;

Window window_at_full_size(const Reduction& r, const FitSettings& s, ScreenArea area) {
    FitSettings full = s;
    full.scale = FitScale::none;
    const Placement p = place(r, full, area);
    const Shown across = shown_across(p), down = shown_down(p);
    // Nothing shown gives an empty window.
    if (across.end <= across.first || down.end <= down.first) return {};
    // The shown span of the turned picture, as a span of the picture's own axis.
    const auto span = [](Axis axis, std::uint32_t pixels, Shown part) {
        const auto first = static_cast<std::uint32_t>(part.first), end = static_cast<std::uint32_t>(part.end);
        // Turns a shown range on the turned axis into one on the picture's own axis: with 100
        // pixels, shown [10, 30) reversed starts at 70 and is 20 long.
        return axis.reversed ? std::pair{pixels - end, end - first} : std::pair{first, end - first};
    };
    const auto [ax, aw] = span(p.orientation.across, size_along(r, p.orientation.across).pixels, across);
    const auto [dx, dw] = span(p.orientation.down, size_along(r, p.orientation.down).pixels, down);
    // When the turned across axis is the picture's y, the spans swap back so the window is given
    // in the picture's own x and y.
    return p.orientation.across.down ? Window{dx, ax, dw, aw} : Window{ax, dx, aw, dw};
}

}  // namespace bmp2screen

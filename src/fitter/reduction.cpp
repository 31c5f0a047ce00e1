/*
 * Shrinks an RGBA picture, fed in strips of rows, into a grid of blocks. Each block holds the
 * average of its pixels' linear-light colour, premultiplied by alpha, and their average alpha.
 * start_reduction checks the size, picks the horizontal and vertical factors, and allocates a
 * zeroed grid and a one-row band. add_rows sums each block row in the band in double precision and
 * flushes the band into the float blocks when the rows move on to another block row.
 * finish_reduction flushes the last band and divides each block by the number of pixels it holds,
 * after which more rows are refused by check_rows and ignored by add_rows.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "fitter/canvas.h"
#include "fitter/fit.h"

namespace bmp2screen {

using namespace fitting;

namespace {

constexpr auto pixel_blocks = static_cast<std::uint32_t>(blocks_per_pixel);

}  // namespace

Result<Reduction> start_reduction(std::uint32_t width, std::uint32_t height) {
    // Both sides are checked against 1 to largest_side before anything is sized or allocated, and
    // the pair's first member names the failing side in the message.
    for (const auto& [name, v] : {std::pair{"width", width}, std::pair{"height", height}})
        if (v < 1 || v > largest_side)
            return Failure{std::string("the picture's ") + name + " is not a whole number from 1 to " +
                           std::to_string(largest_side) + "\n"};
    Reduction r;
    r.width = width;
    r.height = height;
    // Integer division floors, so whenever the width reaches pixel_blocks × screen_columns the
    // blocks across never fall below that product, and a narrower picture keeps one block per
    // pixel column.
    r.factor_x = std::max<std::uint32_t>(1, r.width / (pixel_blocks * screen_columns));
    // Rounded up, so the last block column takes the leftover pixels: a width of 10 with factor 3
    // gives 4 columns, the last holding one pixel.
    r.columns = (r.width + r.factor_x - 1) / r.factor_x;
    // Down, as many rows as the screen's columns need when the picture is
    // turned, as far as the bound allows: at least half of most_rows, and
    // most_rows is at least 2 x pixel_blocks x screen_rows - 1.
    const auto most_rows = static_cast<std::uint32_t>(reduction_most_blocks / r.columns);
    // The largest of the three wins: with a height of 1000 and most_rows at 300, the ceiling gives
    // 4, so rows is 250 and stays within the bound even when the other term is smaller.
    r.factor_y = std::max({1u, r.height / (pixel_blocks * screen_columns), (r.height + most_rows - 1) / most_rows});
    r.rows = (r.height + r.factor_y - 1) / r.factor_y;
    // Four floats per block (premultiplied linear R, G and B, then alpha) and four doubles per
    // block column for one block row's running sums; the sizes are multiplied in 64 bits so they
    // cannot wrap before allocate_buffer sees them.
    if (!allocate_buffer(r.blocks, std::uint64_t{r.columns} * r.rows * 4) ||
        !allocate_buffer(r.band, std::uint64_t{r.columns} * 4))
        return failure_of(image_memory_message);
    // Both start at zero because add_rows and flush_band only ever add into them.
    std::fill(r.blocks.data.get(), r.blocks.data.get() + r.blocks.size, 0.0f);
    std::fill(r.band.data.get(), r.band.data.get() + r.band.size, 0.0);
    return r;
}

namespace {

// Adds the band's sums to its row of blocks, and empties it.
void flush_band(Reduction& r) {
    // Nothing has gone into the band since the last flush, so there is nothing to add.
    if (!r.band_used) return;
    // band_row's slice of the grid; band.size is columns × 4, so the loop covers exactly that row,
    // and the sums are narrowed to float only here.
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

// Returns nothing when the strip fits. For example, with a width of 3 a row is 12 bytes, so 36
// bytes are 3 rows; starting at row 8 of a 10-row picture they go past the bottom, since only 2
// rows remain.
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
    // The count is cut to the rows left below top and to the whole rows rgba holds, so a strip
    // that check_rows never saw is shortened rather than read past.
    count = std::min({count, r.height > top ? r.height - top : 0u,
                      static_cast<std::uint32_t>(rgba.size() / (std::uint64_t{r.width} * 4))});
    for (std::uint32_t y = 0; y < count; ++y) {
        // The band is flushed whenever a row belongs to another block row. Because a flush adds
        // rather than stores, strips given out of order still land in the right blocks.
        const std::uint32_t band_row = (top + y) / r.factor_y;
        if (band_row != r.band_row) flush_band(r);
        r.band_row = band_row;
        r.band_used = true;
        const std::uint8_t* p = rgba.data() + std::uint64_t{y} * r.width * 4;
        double* b = r.band.data.get();
        // b steps four doubles per block while p walks the row pixel by pixel, so the last block
        // in the row takes whatever pixels are left after the full factor_x groups.
        for (std::uint32_t x0 = 0; x0 < r.width; x0 += r.factor_x, b += 4) {
            const std::uint32_t x1 = std::min(r.width, x0 + r.factor_x);
            float sum[4] = {0, 0, 0, 0};  // at most factor_x pixels of one row
            for (std::uint32_t x = x0; x < x1; ++x, p += 4) {
                // Each colour is converted through to_linear and weighted by alpha, so a
                // transparent pixel adds no colour but still counts among the pixels
                // finish_reduction divides by.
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
        // The last block row may be short: a height of 10 with factor 4 gives 3 rows, the last
        // holding 2, and the same holds for the last column. n is never 0 because each block
        // starts inside the picture.
        const std::uint64_t held_rows = std::min(r.factor_y, r.height - by * r.factor_y);
        for (std::uint32_t bx = 0; bx < r.columns; ++bx) {
            const auto n = static_cast<float>(held_rows * std::min(r.factor_x, r.width - bx * r.factor_x));
            float* const b = r.blocks.data.get() + (std::uint64_t{by} * r.columns + bx) * 4;
            for (int k = 0; k < 4; ++k) b[k] /= n;
        }
    }
}

}  // namespace bmp2screen

/*
 * Converts between a MonoBitmap's stored bits and the one-byte-per-pixel ink form. ink_of walks
 * picture rows from the top through stored_row and stored_byte, so top-down and bottom-up bitmaps
 * give the same ink, and bytes past a cut-short block come out as ink. bitmap_from_ink checks its
 * sizes, then builds a bottom-up bitmap at the padded stride.
 */
#include "bitmap/ink.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace bmp2screen {

void ink_of(const MonoBitmap& bitmap, std::span<std::uint8_t> ink) {
    const auto width = static_cast<std::uint64_t>(bitmap.width);
    const auto height = static_cast<std::uint64_t>(bitmap.height);
    std::uint8_t* out = ink.data();
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint64_t y = stored_row(bitmap, r);
        for (std::uint64_t i = 0; i < row_bytes(bitmap.width); ++i) {
            const std::uint8_t byte = stored_byte(bitmap, y, i);
            // The pixels this byte carries: for width 10, byte 0 gives 8 and byte 1 gives 10 - 8 =
            // 2, so padding bits are never copied.
            const std::uint64_t n = std::min<std::uint64_t>(8, width - 8 * i);
            for (std::uint64_t b = 0; b < n; ++b) *out++ = (byte >> (7 - b) & 1) == 0;
        }
    }
}

Result<MonoBitmap> bitmap_from_ink(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> ink) {
    // Both sizes are checked before use; width 0 yields "width 0 is not a whole number from 1 to
    // 2147483647".
    for (const auto& [name, v] : {std::pair{"width", width}, std::pair{"height", height}})
        if (v < 1) return Failure{std::string(name) + " " + std::to_string(v) + std::string(dimension_range)};
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // Both sizes are below 2^31, so w * h cannot overflow 64 bits.
    if (ink.size() != w * h)
        return Failure{"the ink holds " + std::to_string(ink.size()) + " bytes, but a " + std::to_string(width) + " x " +
                       std::to_string(height) + " picture needs " + std::to_string(w * h) + "\n"};
    MonoBitmap bitmap;
    bitmap.width = static_cast<std::int32_t>(w);
    bitmap.height = static_cast<std::int32_t>(h);
    bitmap.row_stride = static_cast<std::uint32_t>(padded_stride(bitmap.width));
    if (!allocate_buffer(bitmap.pixels, std::uint64_t{bitmap.row_stride} * h)) return failure_of(image_memory_message);
    // Ink is a stored 0, as are the bits and bytes past the last column.
    std::memset(bitmap.pixels.data.get(), 0, bitmap.pixels.size);
    const std::uint8_t* in = ink.data();
    for (std::uint64_t r = 0; r < h; ++r) {
        // top_down stays false, so picture row 0 goes to the last stored row, h - 1.
        std::uint8_t* row = bitmap.pixels.data.get() + stored_row(bitmap, r) * bitmap.row_stride;
        for (std::uint64_t x = 0; x < w; ++x, ++in)
            if (!*in) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | 0x80u >> (x % 8));
    }
    return bitmap;
}

}  // namespace bmp2screen

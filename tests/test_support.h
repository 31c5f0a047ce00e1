// Helpers shared by the tests: a bitmap writer for hand-made headers, a
// picture notation, and straightforward reference packings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/mono_bitmap.h"

namespace testing_support {

// A picture as text, top row first: '#' is ink (stored bit 0, a set bit in
// the output), anything else is paper.
using Picture = std::vector<std::string>;

struct BmpFields {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    std::int16_t bit_count = 1;
    std::uint32_t compression = 0;
    std::uint32_t info_size = 40;                     // 12 writes an OS/2 core header
    std::optional<std::uint32_t> size_image;          // default: the pixel bytes written
    std::optional<std::int32_t> off_bits;             // default: just after a two-entry colour table
    std::uint32_t colours[2] = {0x000000, 0xFFFFFF};  // the table's entries as 0xRRGGBB
    std::vector<std::uint8_t> pixels;                 // stored rows as they go in the file
};

std::vector<std::uint8_t> build_bmp(const BmpFields& fields);

// Stored rows of `picture` in file order (bottom row first unless top_down),
// each `stride` bytes, padding bits and bytes filled with `pad`.
std::vector<std::uint8_t> store_rows(const Picture& picture, bool top_down, std::size_t stride, std::uint8_t pad = 0);

// A whole bitmap file of `picture` with the standard stride.
std::vector<std::uint8_t> picture_bmp(const Picture& picture, bool top_down = false);

// The picture as the reader gives it back from a bitmap of rows `stride`
// bytes apart, padded with 0xA5; aborts where the reader refuses it.
bmp2screen::MonoBitmap bitmap_of(const Picture& picture, bool top_down, std::size_t stride);

// The packed hex text of `picture`, derived from the drawing alone.
std::string picture_hex(const Picture& picture);

// The packed hex text of `bitmap`, one bit at a time: the reference that the
// fast packing must match. Bytes beyond the pixel block read as 0.
std::string reference_hex(const bmp2screen::MonoBitmap& bitmap);

// The document the converter must print for a picture of this size and text.
std::string document(std::int64_t height, std::int64_t width, std::string_view hex);

// A picture of the given size with ink wherever ink(x, y) holds.
template <class F>
Picture draw(int width, int height, F ink) {
    Picture p(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink(x, y)) p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    return p;
}

std::vector<std::uint8_t> read_file(const std::string& path);

// Writes `bytes` to `path` and returns the path.
std::string write_temp_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support

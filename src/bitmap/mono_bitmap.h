// Reading a one-bit-per-pixel Windows bitmap into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/buffer.h"
#include "base/failure.h"
#include "bitmap/byte_source.h"

namespace bmp2screen {

inline constexpr std::string_view too_wide_warning = "This image is too wide for a K series phone\n";
inline constexpr std::string_view too_tall_warning = "This image is too tall for a K series phone\n";
inline constexpr std::string_view inverted_warning =
    "This image will appear inverted: its colour table lists the lighter colour first\n";
inline constexpr std::string_view cut_short_warning = "The image data is cut short: the missing pixels show as ink\n";

struct MonoBitmap {
    std::int32_t width = 0;        // columns, at least 1
    std::int32_t height = 0;       // picture rows, at least 1, whatever the row order
    bool top_down = false;         // stored row 0 is the top row (negative height in the header)
    std::uint32_t row_stride = 0;  // bytes per stored row, at least (width + 7) / 8
    // The stored rows from the data offset on, stored row 0 first. May stop
    // short of the last row when the file does: missing bytes read as 0.
    Buffer<std::uint8_t> pixels;
};

// What a message says of a width or height that no MonoBitmap can have,
// after the name and the value.
inline constexpr std::string_view dimension_range = " is not a whole number from 1 to 2147483647\n";

// Bytes that carry a row of `width` pixels, eight to a byte.
constexpr std::uint64_t row_bytes(std::int32_t width) { return (static_cast<std::uint64_t>(width) + 7) / 8; }

// The standard stored row of a Windows bitmap: whole 32-bit words.
constexpr std::uint64_t padded_stride(std::int32_t width) { return (static_cast<std::uint64_t>(width) + 31) / 32 * 4; }

// A byte whose first `pixels` bits (1 to 8), from the top bit down, are set.
constexpr std::uint8_t leading_bits(std::uint64_t pixels) { return static_cast<std::uint8_t>(0xFF00u >> pixels); }

// The bits of a row's last byte that carry pixels.
constexpr std::uint8_t last_byte_mask(std::int32_t width) {
    return leading_bits((static_cast<std::uint64_t>(width) - 1) % 8 + 1);
}

// Row `r` of a picture `height` rows tall counted from the other end: a
// bottom-up bitmap's stored row of picture row r, and the other way round.
constexpr std::uint64_t opposite_row(std::int32_t height, std::uint64_t r) {
    return static_cast<std::uint64_t>(height) - 1 - r;
}

// The stored row that holds picture row `r`, counted from the top.
inline std::uint64_t stored_row(const MonoBitmap& bitmap, std::uint64_t r) {
    return bitmap.top_down ? r : opposite_row(bitmap.height, r);
}

// Byte `i` of stored row `y`; past the end of the block it reads as 0, ink.
inline std::uint8_t stored_byte(const MonoBitmap& bitmap, std::uint64_t y, std::uint64_t i) {
    const std::uint64_t at = y * bitmap.row_stride + i;
    return at < bitmap.pixels.size ? bitmap.pixels.data[at] : 0;
}

// The bitmap in the file at `path` ("-": standard input), or the failure
// that stops it. A pipe is read up to the pixel data's end, no further.
Result<MonoBitmap> read_mono_bitmap(const std::string& path, const WarningSink& warn);

// The same reader over bytes in memory; `name` stands for the path in messages.
Result<MonoBitmap> read_mono_bitmap(std::span<const std::uint8_t> bytes, std::string_view name,
                                    const WarningSink& warn);

// The same reader over any source, read no further than the pixel data's end.
Result<MonoBitmap> read_mono_bitmap_from(const ByteSource& in, std::string_view name, const WarningSink& warn);

// True when `bytes` begin as a one-bit Windows bitmap: the signature and an
// info header that gives one bit per pixel. Such a file is for the reader;
// any other picture is not.
bool is_mono_bitmap(std::span<const std::uint8_t> bytes);

// Byte count of one stored row as the reader chooses it: the header's image
// size per row when that is a possible row, the standard padded stride otherwise.
std::uint32_t choose_row_stride(std::int32_t width, std::uint32_t height, std::uint32_t size_image);

}  // namespace bmp2screen

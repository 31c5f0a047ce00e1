// Packing a monochrome bitmap into columns of bytes, top pixel first, and
// each packed byte into two lowercase hex digits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// Bytes per packed column: the height rounded up to whole bytes.
constexpr std::uint64_t column_bytes(std::int32_t height) { return (static_cast<std::uint64_t>(height) + 7) / 8; }

// Characters of hex text: two per packed byte, every column.
constexpr std::uint64_t hex_text_size(std::int32_t width, std::int32_t height) {
    return 2 * column_bytes(height) * static_cast<std::uint64_t>(width);
}

// Writes the hex text of `bitmap` into `hex`, which holds hex_text_size()
// characters: columns left to right, each top pixel first, a pixel of
// stored value 0 giving a set bit. False when its column scratch cannot be had.
bool pack_columns(const MonoBitmap& bitmap, char* hex);

// Hex digits decoded two to a byte, across any number of runs of text.
struct HexDecoder {
    std::uint8_t* out;         // next byte to write
    std::uint64_t digits = 0;  // digits decoded so far
    int high = -1;             // the first digit of an unfinished byte
};

// Decodes text[0, size), digits in either case, skipping XML white space.
// Returns the offset of the first character that is neither (a NUL ends
// the text so), or `size`.
// `out` may trail the text in the same buffer: it never overtakes what is
// still to be read.
std::size_t decode_hex(const char* text, std::size_t size, HexDecoder& hex);

// The inverse of the packing, without the hex: fills the stored rows of
// `bitmap` (its size, stride and row order set, its pixel block allocated at
// stride x height bytes) from `packed`, column_bytes(height) bytes per column,
// columns left to right. A set bit becomes a stored 0; the bits after the last
// column and the bytes after the row's last are stored as 0.
void unpack_columns(const std::uint8_t* packed, MonoBitmap& bitmap);

// The same for the `count` groups of eight columns from group `first` on
// (the last group may be short where the picture ends), `packed` holding
// them from column 8 * first: the stored bytes of those groups alone.
void unpack_column_groups(const std::uint8_t* packed, MonoBitmap& bitmap, std::uint64_t first, std::uint64_t count);

}  // namespace bmp2screen

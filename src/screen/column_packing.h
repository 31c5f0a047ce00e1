// Packing a monochrome bitmap into columns of bytes, top pixel first, and
// each packed byte into two lowercase hex digits: the layout of the packed
// columns, and the packing. Decoding the hex and unpacking the columns are
// hex_decoding.h and column_unpacking.h.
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

// Bytes of column scratch that packing `bitmap` works in (at most 264 KiB).
std::uint64_t packing_scratch_size(const MonoBitmap& bitmap);

// Writes the hex text of `bitmap` into `hex`, which holds hex_text_size()
// characters: columns left to right, each top pixel first, a pixel of
// stored value 0 giving a set bit. `scratch` holds packing_scratch_size()
// bytes.
void pack_columns(const MonoBitmap& bitmap, std::uint8_t* scratch, char* hex);

}  // namespace bmp2screen

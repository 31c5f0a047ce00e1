// The inverse of the packing, without the hex: packed columns back into the
// stored rows of a bitmap.
#pragma once

#include <cstdint>

#include "bitmap/mono_bitmap.h"
#include "screen/column_packing.h"

namespace bmp2screen {

// Fills the stored rows of `bitmap` (its size, stride and row order set,
// its pixel block allocated at stride x height bytes) for the `count`
// groups of eight columns from group `first` on (the last group may be
// short where the picture ends), from `packed`, column_bytes(height) bytes
// per column from column 8 * first on: the stored bytes of those groups
// alone. A set bit becomes a stored 0; the bits after the last column are
// stored as 0.
void unpack_column_groups(const std::uint8_t* packed, MonoBitmap& bitmap, std::uint64_t first, std::uint64_t count);

}  // namespace bmp2screen

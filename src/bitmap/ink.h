// A picture as one byte a pixel, rows from the top, 1 for ink and 0 for
// none: the form in which a program that draws hands a picture over, and
// takes one back.
#pragma once

#include <cstdint>
#include <span>

#include "base/failure.h"
#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// Fills `ink` (width x height bytes) from `bitmap`: 1 where a pixel is a stored 0.
void ink_of(const MonoBitmap& bitmap, std::span<std::uint8_t> ink);

// The bitmap of the picture `ink` draws (any byte but 0 is ink), bottom-up
// at the standard padded stride: `width` and `height` from 1 up each, and
// `ink` exactly width x height bytes, or the failure says which is wrong.
Result<MonoBitmap> bitmap_from_ink(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> ink);

}  // namespace bmp2screen

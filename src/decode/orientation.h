// A picture's EXIF orientation: how the rows a camera stored are turned to
// show it upright.
#pragma once

#include <cstdint>
#include <span>

namespace bmp2screen {

// The Orientation tag (1 to 8) of an APP1 segment's payload ("Exif\0\0" and
// a TIFF structure), or 1 when it has none or it cannot be read.
int exif_orientation(std::span<const std::uint8_t> app1);

// Whether orientation `o` swaps width and height (5 to 8).
constexpr bool swaps_sides(int o) { return o >= 5 && o <= 8; }

// The stored pixel (sx, sy) of a stored picture `width` x `height` that
// shows at (x, y) of the upright one.
void stored_position(int o, std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y,
                     std::uint32_t& sx, std::uint32_t& sy);

}  // namespace bmp2screen

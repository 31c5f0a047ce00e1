// Reading an X11 PCF font of character cells (the format Debian installs
// its bitmap fonts in, once gunzipped) into whole cells, one byte a pixel.
// Built into the host tool that writes the font tables, not the programs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/failure.h"

namespace bmp2screen {

struct CellGlyph {
    char32_t code_point = 0;
    std::vector<std::uint8_t> cell;  // width x height, rows from the top, 1 for ink
};

struct CellFont {
    int width = 0, height = 0, ascent = 0;  // the cell: every glyph advances by width
    std::vector<CellGlyph> glyphs;          // by code point, rising
};

// A font whose glyphs do not all advance by the same width, or draw outside
// their cell, is refused: only a character-cell font keeps its promise on a
// screen of pixels.
Result<CellFont> read_pcf_font(std::span<const std::uint8_t> bytes);

}  // namespace bmp2screen

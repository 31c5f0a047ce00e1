// The bitmap fonts compiled into the programs: tables written at build time
// from the fonts Debian installs (fonts-spleen, xfonts-base), each glyph a
// whole character cell.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace bmp2screen {

struct Font {
    std::string_view name;     // as users give it: "fixed-6x10", "spleen-8x16"
    std::string_view package;  // the Debian package it was read from
    int width = 0, height = 0, ascent = 0;  // the cell; every glyph advances by width
    std::span<const char32_t> code_points;  // rising
    // Each glyph's cell after the other, in order of code_points: height rows
    // of row_bytes(font) bytes, the leftmost pixel in the top bit, 1 for ink.
    const std::uint8_t* rows = nullptr;
};

// Every font, in the order a list shows them: smallest cell first.
std::span<const Font> builtin_fonts();

// The font of that name, or null.
const Font* find_font(std::string_view name);

constexpr int row_bytes(const Font& font) { return (font.width + 7) / 8; }

// The glyph's rows, or empty when the font lacks the character.
std::span<const std::uint8_t> glyph_rows(const Font& font, char32_t code_point);

}  // namespace bmp2screen

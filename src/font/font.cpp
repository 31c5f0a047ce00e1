/*
 * Finds fonts by name among the built-in ones, and finds a glyph by binary search in the font's
 * rising code_points; the position found there also picks the glyph's cell in rows.
 */
#include "font/font.h"

#include <algorithm>

namespace bmp2screen {

const Font* find_font(std::string_view name) {
    for (const Font& font : builtin_fonts())
        if (font.name == name) return &font;
    return nullptr;
}

std::span<const std::uint8_t> glyph_rows(const Font& font, char32_t code_point) {
    auto found = std::lower_bound(font.code_points.begin(), font.code_points.end(), code_point);
    if (found == font.code_points.end() || *found != code_point) return {};
    std::size_t size = static_cast<std::size_t>(font.height) * row_bytes(font);
    return {font.rows + static_cast<std::size_t>(found - font.code_points.begin()) * size, size};
}

}  // namespace bmp2screen

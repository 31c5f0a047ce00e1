// Which characters text may hold: one rule, which the build's font tables
// are filtered by and text is checked against, so that a font never offers
// a character that text refuses, nor the other way round.
#pragma once

namespace bmp2screen {

// The scripts written left to right without combining marks (Latin, Greek,
// Cyrillic) and the punctuation and symbols up to the dingbats. Controls,
// combining marks (U+0300 to U+036F, Cyrillic's U+0483 to U+0489, those for
// symbols from U+20D0), right-to-left and complex scripts, which a cell at
// a time would draw wrongly, and invisible format characters (the soft
// hyphen, zero-width spaces and joiners, direction marks and overrides) are
// left out.
constexpr bool drawn_character(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xad) return false;
    if (c >= 0x300 && c < 0x370) return false;   // combining marks
    if (c >= 0x483 && c < 0x48a) return false;   // Cyrillic's combining marks
    if (c >= 0x530 && c < 0x1e00) return false;  // Armenian to Vietnamese's marks
    if ((c >= 0x200b && c < 0x2010) || (c >= 0x2028 && c < 0x202f) || (c >= 0x2060 && c < 0x2070)) return false;
    if (c >= 0x20d0 && c < 0x2100) return false;  // combining marks for symbols
    return c < 0x2700;
}

}  // namespace bmp2screen

// The build's host tool: reads Debian's installed PCF fonts (gzip'd or not)
// and writes them as C++ tables for font/font.h, so that no font data lives
// in the sources.
//
//   make_font_tables OUT.cpp NAME=PACKAGE=FILE.pcf.gz...
//
// Fonts are written in the order given.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "font/pcf_font.h"
#include "text/drawn_characters.h"

namespace {

using bmp2screen::CellFont;

// Reads the whole file through zlib in 64 KiB blocks and appends each to bytes. gzread returns 0
// at the end and a negative number on error, so the read counts as successful only when the loop
// stopped at 0.
bool read_gzip(const std::string& path, std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "rb");  // reads a file that is not gzip'd as it is
    if (!file) return false;
    std::uint8_t block[65536];
    int got;
    while ((got = gzread(file, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + got);
    bool ok = got == 0;
    gzclose(file);
    return ok;
}

// Writes two arrays named by index: the code points in hex, twelve to a line, and the cells'
// bytes, sixteen to a line. Both loops skip the same glyphs, so the i-th code point's cell is the
// i-th in rows_, as glyph_rows requires.
void write_font(std::ostream& out, std::size_t index, const CellFont& font) {
    out << "constexpr char32_t code_points_" << index << "[] = {";
    std::size_t column = 0;
    for (const auto& glyph : font.glyphs) {
        // Only characters that drawn_character accepts are written; the others are dropped from
        // both arrays.
        if (!bmp2screen::drawn_character(glyph.code_point)) continue;
        out << (column++ % 12 ? " " : "\n    ") << "0x" << std::hex << static_cast<std::uint32_t>(glyph.code_point) << std::dec << ",";
    }
    out << "\n};\nconstexpr std::uint8_t rows_" << index << "[] = {";
    // The same rounding as row_bytes in font.h, so the size glyph_rows computes matches what is
    // written here.
    int row_bytes = (font.width + 7) / 8;
    column = 0;
    for (const auto& glyph : font.glyphs) {
        if (!bmp2screen::drawn_character(glyph.code_point)) continue;
        for (int y = 0; y < font.height; ++y) {
            for (int b = 0; b < row_bytes; ++b) {
                unsigned byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = b * 8 + bit;
                    // The leftmost pixel goes in the top bit, and bits past the width stay 0: with
                    // a width of 6, pixel 0 sets 0x80 and pixel 5 sets 0x04.
                    if (x < font.width && glyph.cell[static_cast<std::size_t>(y) * font.width + x]) byte |= 0x80u >> bit;
                }
                out << (column++ % 16 ? " " : "\n    ") << byte << ",";
            }
        }
    }
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_font_tables OUT.cpp NAME=PACKAGE=FILE...\n";
        return 2;
    }
    std::ostringstream out;
    out << "// Written by make_font_tables from the installed font files; not edited by hand.\n"
           "#include \"font/font.h\"\n\nnamespace bmp2screen {\nnamespace {\n\n";
    std::ostringstream list;
    // Arguments begin at 2, after the output path, and i itself names each font's arrays, so every
    // font's array names differ.
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        // The name comes before the first '=' and the package between the two, and everything
        // after the second is the path, so a path may itself hold '='. A malformed argument exits
        // with 2, like the usage error, while a read or parse failure exits with 1.
        std::size_t first = argument.find('='), second = argument.find('=', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            std::cerr << "make_font_tables: " << argument << " is not NAME=PACKAGE=FILE\n";
            return 2;
        }
        std::string name = argument.substr(0, first), package = argument.substr(first + 1, second - first - 1);
        std::string path = argument.substr(second + 1);
        std::vector<std::uint8_t> bytes;
        if (!read_gzip(path, bytes)) {
            std::cerr << "make_font_tables: cannot read " << path << "\n";
            return 1;
        }
        auto font = bmp2screen::read_pcf_font(bytes);
        if (!font.ok()) {
            std::cerr << "make_font_tables: " << path << ": " << font.failure().message;
            return 1;
        }
        // The arrays are written before the fonts[] list that refers to them, which is appended
        // after the loop.
        write_font(out, static_cast<std::size_t>(i), font.value());
        list << "    {\"" << name << "\", \"" << package << "\", " << font.value().width << ", " << font.value().height
             << ", " << font.value().ascent << ", code_points_" << i << ", rows_" << i << "},\n";
    }
    out << "constexpr Font fonts[] = {\n" << list.str() << "};\n\n}  // namespace\n\n"
        << "std::span<const Font> builtin_fonts() { return fonts; }\n\n}  // namespace bmp2screen\n";
    // Written whole or not at all, so that a failed run leaves no table behind.
    std::string temporary = std::string(argv[1]) + ".tmp";
    {
        // flush reports whether every write reached the file, and the file closes at the end of
        // the block before the rename.
        std::ofstream file(temporary, std::ios::binary);
        file << out.str();
        if (!file.flush()) {
            std::cerr << "make_font_tables: cannot write " << temporary << "\n";
            return 1;
        }
    }
    // The output appears under its own name only once the temporary copy is complete.
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::cerr << "make_font_tables: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

// Every glyph of every built-in font against the font files as two other
// readers see them: the BDF that pcf2bdf writes from the same PCF, and for
// Spleen the console (PSF) font of the same package, read here directly.
#include "font/font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "text/drawn_characters.h"

using namespace bmp2screen;

namespace {

// Each glyph as a whole cell, one string a row, '#' for ink.
using Cell = std::vector<std::string>;
using Glyphs = std::map<char32_t, Cell>;

Cell built_in_cell(const Font& font, char32_t c) {
    std::span<const std::uint8_t> rows = glyph_rows(font, c);
    Cell cell(static_cast<std::size_t>(font.height), std::string(static_cast<std::size_t>(font.width), '.'));
    for (int y = 0; y < font.height; ++y)
        for (int x = 0; x < font.width; ++x)
            if (rows[static_cast<std::size_t>(y * row_bytes(font) + x / 8)] >> (7 - x % 8) & 1)
                cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    return cell;
}

// The files the build read each font from: NAME=PACKAGE=PATH;...
std::map<std::string, std::string> font_files() {
    std::map<std::string, std::string> files;
    std::stringstream list(BMP2SCREEN_FONT_FILES);
    std::string entry;
    while (std::getline(list, entry, ';')) {
        std::size_t first = entry.find('='), second = entry.find('=', first + 1);
        files[entry.substr(0, first)] = entry.substr(second + 1);
    }
    return files;
}

// BDF as pcf2bdf writes it: each glyph's box placed in the font's cell.
Glyphs bdf_glyphs(const std::string& bdf, int width, int height) {
    Glyphs glyphs;
    std::istringstream in(bdf);
    std::string line;
    int ascent = -1;
    long encoding = -1;
    int box_w = 0, box_h = 0, box_x = 0, box_y = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FONT_ASCENT") words >> ascent;
        if (key == "ENCODING") words >> encoding;
        if (key == "BBX") words >> box_w >> box_h >> box_x >> box_y;
        if (key != "BITMAP") continue;
        Cell cell(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
        for (int y = 0; y < box_h; ++y) {
            std::getline(in, line);
            unsigned long bits = std::stoul(line, nullptr, 16);
            int digits = static_cast<int>(line.size());
            for (int x = 0; x < box_w; ++x) {
                if (!(bits >> (digits * 4 - 1 - x) & 1)) continue;
                int cx = box_x + x, cy = ascent - (box_y + box_h) + y;
                if (cx < 0 || cx >= width || cy < 0 || cy >= height)
                    ADD_FAILURE() << "glyph " << encoding << " draws outside its cell";
                else
                    cell[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)] = '#';
            }
        }
        if (encoding >= 0) glyphs[static_cast<char32_t>(encoding)] = cell;
    }
    EXPECT_GE(ascent, 0) << "no FONT_ASCENT in pcf2bdf's output";
    return glyphs;
}

std::vector<std::uint8_t> gunzip(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return bytes;
    std::uint8_t block[65536];
    int got;
    while ((got = gzread(file, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + got);
    gzclose(file);
    return bytes;
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// A PSF console font (version 1 or 2) with its Unicode table.
Glyphs psf_glyphs(const std::vector<std::uint8_t>& b, int& width, int& height) {
    Glyphs glyphs;
    std::size_t start, count, size, table;
    bool psf2 = b.size() > 32 && le(b, 0, 4) == 0x864ab572;
    if (psf2) {
        start = le(b, 8, 4), count = le(b, 16, 4), size = le(b, 20, 4);
        height = static_cast<int>(le(b, 24, 4)), width = static_cast<int>(le(b, 28, 4));
    } else {
        EXPECT_TRUE(b.size() > 4 && b[0] == 0x36 && b[1] == 0x04) << "not a PSF font";
        start = 4, count = b[2] & 1 ? 512 : 256, size = b[3], height = b[3], width = 8;
    }
    table = start + count * size;
    std::size_t stride = static_cast<std::size_t>(width + 7) / 8;
    std::size_t at = table;
    for (std::size_t g = 0; g < count && at < b.size(); ++g) {
        Cell cell(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (b.at(start + g * size + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8) >>
                        (7 - x % 8) &
                    1)
                    cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        // The glyph's characters up to the end mark; after a sequence mark come
        // sequences of combining characters, which a cell does not draw alone.
        // The first is the glyph's own; those after it, stand-ins the console
        // draws with it (a light line for a heavy one).
        bool sequences = false, first = true;
        while (at < b.size()) {
            char32_t c;
            if (psf2) {
                std::uint8_t lead = b[at];
                if (lead == 0xff) { ++at; break; }
                if (lead == 0xfe) { sequences = true; ++at; continue; }
                int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
                c = length == 1 ? lead : lead & (0x7f >> length);
                for (int k = 1; k < length; ++k) c = c << 6 | (b.at(at + static_cast<std::size_t>(k)) & 0x3f);
                at += static_cast<std::size_t>(length);
            } else {
                c = le(b, at, 2);
                at += 2;
                if (c == 0xffff) break;
                if (c == 0xfffe) { sequences = true; continue; }
            }
            if (!sequences && first) glyphs[c] = cell;
            first = false;
        }
    }
    return glyphs;
}

std::string shown(const Cell& cell) {
    std::string text;
    for (const auto& row : cell) text += row + "\n";
    return text;
}

// A console font holds 512 glyphs at most: there, only the characters both have.
std::size_t expect_same_glyphs(const Font& font, const Glyphs& reference, const std::string& source,
                               bool reference_whole = true) {
    std::size_t compared = 0;
    for (char32_t c : font.code_points) {
        auto found = reference.find(c);
        if (found == reference.end()) {
            if (!reference_whole) continue;
            ADD_FAILURE() << font.name << " has U+" << std::hex << static_cast<std::uint32_t>(c) << ", " << source
                          << " has not";
            continue;
        }
        EXPECT_EQ(shown(built_in_cell(font, c)), shown(found->second))
            << font.name << ", U+" << std::hex << static_cast<std::uint32_t>(c) << " against " << source;
        ++compared;
    }
    if (reference_whole) {
        EXPECT_EQ(compared, font.code_points.size());
    }
    return compared;
}

TEST(Fonts, TheChosenFacesAreBuiltInWithLatin1) {
    std::vector<std::string> names;
    for (const Font& font : builtin_fonts()) names.emplace_back(font.name);
    EXPECT_EQ(names, (std::vector<std::string>{"fixed-4x6", "fixed-5x7", "fixed-6x10", "fixed-6x13", "spleen-5x8",
                                               "spleen-6x12", "spleen-8x16"}));
    for (const Font& font : builtin_fonts()) {
        EXPECT_EQ(find_font(font.name), &font);
        for (char32_t c = 0x20; c <= 0xff; ++c) {
            if ((c >= 0x7f && c < 0xa0) || c == 0xad) continue;  // controls and the soft hyphen are left out
            EXPECT_FALSE(glyph_rows(font, c).empty()) << font.name << " lacks U+" << std::hex << static_cast<std::uint32_t>(c);
        }
        // No control characters, and no glyph for what the font file lacks.
        EXPECT_TRUE(glyph_rows(font, U'\t').empty());
        EXPECT_TRUE(glyph_rows(font, 0x10ffff).empty());
    }
    EXPECT_EQ(find_font("fixed"), nullptr);
}

// The fonts offer what text takes and nothing else: every glyph passes the
// rule, and the marks and invisible characters the files hold are gone.
TEST(Fonts, HoldOnlyTheCharactersTextTakes) {
    const char32_t left_out[] = {
        0x09,   0x7f,   0x85,   0xad,                           // controls, the soft hyphen
        0x300,  0x301,  0x36f,                                  // combining marks
        0x483,  0x484,  0x487,  0x488,  0x489,                  // Cyrillic's combining marks
        0x5d0,  0x627,                                          // right to left
        0x200b, 0x200d, 0x200e, 0x202e, 0x2060, 0x2066,         // invisible format characters
        0x20d0, 0x20d2, 0x20dd, 0x20e1, 0x20e3, 0x20ea, 0x20f0  // combining marks for symbols
    };
    for (const char32_t c : left_out) EXPECT_FALSE(drawn_character(c)) << std::hex << static_cast<std::uint32_t>(c);
    for (const char32_t c : {U' ', U'A', U'\u00e9', U'\u0416', U'\u03a9', U'\u20ac', U'\u2192', U'\u263a'})
        EXPECT_TRUE(drawn_character(c)) << std::hex << static_cast<std::uint32_t>(c);
    for (const Font& font : builtin_fonts()) {
        for (const char32_t c : font.code_points)
            EXPECT_TRUE(drawn_character(c)) << font.name << " has U+" << std::hex << static_cast<std::uint32_t>(c);
        for (const char32_t c : left_out)
            EXPECT_TRUE(glyph_rows(font, c).empty()) << font.name << " has U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

// The references, where Debian puts them; the environment may name others
// (the suite's test without them names none that exist).
std::string reference(const char* variable, const char* debian) {
    const char* given = std::getenv(variable);
    return given ? given : debian;
}

TEST(Fonts, EveryGlyphMatchesPcf2bdf) {
    const std::string pcf2bdf = reference("PCF2BDF", "/usr/bin/pcf2bdf");
    if (!std::filesystem::exists(pcf2bdf)) GTEST_SKIP() << "NOT RUN: no " << pcf2bdf << " (Debian package pcf2bdf)";
    auto files = font_files();
    for (const Font& font : builtin_fonts()) {
        ASSERT_TRUE(files.count(std::string(font.name))) << font.name;
        const std::string& path = files[std::string(font.name)];
        auto outcome = testing_support::run_child(pcf2bdf, {"pcf2bdf", path});
        ASSERT_EQ(outcome.status, 0) << "pcf2bdf (Debian package pcf2bdf) could not read " << path << ": " << outcome.err;
        expect_same_glyphs(font, bdf_glyphs(outcome.out, font.width, font.height), "pcf2bdf's " + path);
    }
}

TEST(Fonts, EverySpleenGlyphMatchesTheConsoleFont) {
    const std::string folder = reference("CONSOLE_FONTS", BMP2SCREEN_CONSOLE_FONTS);
    int checked = 0;
    for (const Font& font : builtin_fonts()) {
        if (font.package != "fonts-spleen") continue;
        std::string path = folder + "/" + std::string(font.name) + ".psfu.gz";
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "NOT RUN: no " << path << " (Debian package fonts-spleen)";
        std::vector<std::uint8_t> bytes = gunzip(path);
        ASSERT_FALSE(bytes.empty()) << "cannot read " << path << " (Debian package fonts-spleen)";
        int width = 0, height = 0;
        Glyphs glyphs = psf_glyphs(bytes, width, height);
        ASSERT_EQ(width, font.width) << path;
        ASSERT_EQ(height, font.height) << path;
        // Latin-1's 191 printable characters at least.
        EXPECT_GE(expect_same_glyphs(font, glyphs, path, false), 191u) << path;
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

}  // namespace

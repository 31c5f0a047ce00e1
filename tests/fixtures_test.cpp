// Bitmaps written by ImageMagick, netpbm and Pillow from the drawings beside
// them (one of them edited by make_fixtures.sh): each conversion must show
// the drawing, and a white-first table draws its warning.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bitmap/bmp_headers.h"
#include "bitmap/mono_bitmap.h"
#include "screen/image_screen.h"
#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

namespace {

const std::string fixtures = BMP2SCREEN_FIXTURES;
// The exact text a white-first colour table must produce, trailing newline included, since the
// collected warnings are compared as a whole string.
const char* const inverted = "This image will appear inverted: its colour table lists the lighter colour first\n";

// A plain (P1) PBM: 1 is black.
Picture read_pbm(const std::string& path, bool black_is_ink) {
    std::ifstream in(path);
    std::string magic, token;
    in >> magic;
    // Reads the next token and skips comments: a token starting with '#' makes getline throw away
    // the rest of that line before reading again.
    auto next = [&] {
        while (in >> token && token[0] == '#') std::getline(in, token);
        return token;
    };
    const int w = std::stoi(next());
    const int h = std::stoi(next());
    // Every cell starts as '.', and only the pixels picked below become '#'.
    Picture p(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
    char c;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Skips whitespace and any other character, so P1 pixels are read whether or not they
            // are separated.
            while (in.get(c) && c != '0' && c != '1') {
            }
            // When index 0 is black, '1' (black) pixels become ink; when it is white, '0' (white)
            // pixels do. Either way '#' lands on the pixels the bitmap stores as index 0.
            if ((c == '1') == black_is_ink) p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        }
    return p;
}

// Whether colour index 0 of the file's table is black, read straight from the
// table (which the converter itself never looks at).
bool index0_is_black(const std::vector<std::uint8_t>& bmp) {
    // The 14-byte file header is followed by the info header, whose little-endian size sits at
    // offset 14; the table comes right after it. A 40-byte header puts it at 54, a 12-byte OS/2
    // header at 26.
    const std::size_t table = 14 + load_le<4>(bmp, 14);
    // Sums the first entry's three channel bytes. A total below 384 (an average under 128) counts
    // as black.
    return bmp.at(table) + bmp.at(table + 1) + bmp.at(table + 2) < 3 * 128;
}

}  // namespace

TEST(Fixtures, RealToolBitmapsShowTheirDrawing) {
    // The example paths climb two directories up from the fixtures directory. Each large case
    // expects both size warnings, in that order.
    const struct {
        const char* file;
        const char* drawing;
        const char* warnings;
    } cases[] = {
        {"glyph-im-bmp3.bmp", "glyph.pbm", ""},
        {"glyph-im-bmp.bmp", "glyph.pbm", ""},
        {"glyph-im-bmp2.bmp", "glyph.pbm", ""},
        {"glyph-netpbm-windows.bmp", "glyph.pbm", ""},
        {"glyph-netpbm-os2.bmp", "glyph.pbm", ""},
        {"glyph-pillow.bmp", "glyph.pbm", ""},
        {"glyph-white-first.bmp", "glyph.pbm", inverted},
        {"text-im-antialiased.bmp", "text-im-antialiased.pbm", inverted},
        {"../../examples/screen.bmp", "screen.pbm", ""},
        {"../../examples/diagonal.bmp", "diagonal.pbm", ""},
        {"large-im-bmp3.bmp", "large.pbm",
         "This image is too wide for a K series phone\nThis image is too tall for a K series phone\n"},
        {"large-im-bmp.bmp", "large.pbm",
         "This image is too wide for a K series phone\nThis image is too tall for a K series phone\n"},
        {"large-im-bmp2.bmp", "large.pbm",
         "This image is too wide for a K series phone\nThis image is too tall for a K series phone\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixtures + "/" + c.file;
        const auto bytes = read_file(path);
        // Anything no longer than a 14-byte file header plus a 40-byte info header fails here,
        // before the table is read.
        ASSERT_GT(bytes.size(), 54u);
        const Picture drawing = read_pbm(fixtures + "/" + c.drawing, index0_is_black(bytes));

        std::string warnings;
        // Warnings are joined in the order the reader reports them.
        const auto bitmap = read_mono_bitmap(path, [&](std::string_view w) { warnings += w; });
        ASSERT_TRUE(bitmap.ok()) << bitmap.failure().message;
        EXPECT_EQ(warnings, c.warnings);
        const auto screen = encode_image_screen(bitmap.value());
        ASSERT_TRUE(screen.ok());
        // The expected screen is built from the drawing's row count, its first row's width and its
        // hex form.
        EXPECT_EQ(screen.value().view(), document(static_cast<std::int64_t>(drawing.size()),
                                                  static_cast<std::int64_t>(drawing[0].size()), picture_hex(drawing)));
    }
}

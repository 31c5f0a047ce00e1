// The preview that screen2bmp draws: its caption, both forms, colours, and
// the pieces it is handed on in.
#include "screen/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

namespace {

// Collects every piece handed to the sink into one string. The sink returns true to let the
// drawing go on, and the test fails when draw_preview reports failure.
std::string drawn(const MonoBitmap& bitmap, const PreviewStyle& style = {}) {
    std::string text;
    EXPECT_TRUE(draw_preview(bitmap, style, [&](std::string_view piece) {
        text += piece;
        return true;
    }));
    return text;
}

// UTF-8 of one code point, written out by its general rule.
std::string utf8(char32_t c) {
    // Covers only code points below 0x10000, in one to three bytes, which is enough for the
    // braille and block characters. For example, 0x2801 gives E2 A0 81.
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The braille lines of `p`, a dot at a time in the order of the Unicode
// braille patterns: dots 1-3 down the left column, 4-6 down the right, then
// 7 and 8 on the fourth row.
std::string braille_reference(const Picture& p) {
    // Each cell is 2 pixels wide and 4 tall. Pixels past the picture's edge count as paper, so a
    // last cell of odd width, or of a height that is not a multiple of 4, is partly blank.
    struct Dot {
        int dx, dy;
        unsigned bit;
    };
    // For example, ink only at the cell's top right sets bit 0x08 and gives U+2808.
    constexpr Dot dots[8] = {{0, 0, 0x01}, {0, 1, 0x02}, {0, 2, 0x04}, {1, 0, 0x08},
                             {1, 1, 0x10}, {1, 2, 0x20}, {0, 3, 0x40}, {1, 3, 0x80}};
    const int width = static_cast<int>(p[0].size()), height = static_cast<int>(p.size());
    std::string out;
    for (int y = 0; y < height; y += 4) {
        for (int x = 0; x < width; x += 2) {
            unsigned bits = 0;
            for (const Dot& d : dots) {
                const int px = x + d.dx, py = y + d.dy;
                if (px < width && py < height && p[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] == '#')
                    bits |= d.bit;
            }
            // The braille patterns start at U+2800, and the eight dot bits are added to it.
            out += utf8(0x2800 + bits);
        }
        out += '\n';
    }
    return out;
}

// The block lines of `p`, a character for each column of two rows.
std::string blocks_reference(const Picture& p) {
    // Each character covers one column of two rows. With an odd height, the last line has no lower
    // row, so it uses only the upper half block or a space.
    std::string out;
    for (std::size_t y = 0; y < p.size(); y += 2) {
        for (std::size_t x = 0; x < p[0].size(); ++x) {
            const bool upper = p[y][x] == '#', lower = y + 1 < p.size() && p[y + 1][x] == '#';
            out += upper && lower ? "█" : upper ? "▀" : lower ? "▄" : " ";
        }
        out += '\n';
    }
    return out;
}

// Ink that is neither regular nor symmetric.
Picture scattered(int width, int height, unsigned seed) {
    // Hashes x, y and the seed, and makes a pixel ink when the result mod 5 is below 2, about two
    // pixels in five. A given seed always gives the same picture.
    return draw(width, height, [seed](int x, int y) {
        const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^ seed;
        return (h * 2654435761u >> 13) % 5 < 2;
    });
}

const Picture glyph = {"#....#####", "##.......#", "#.#......#", "#########.", "...#......"};

}  // namespace

// The default preview of the 10 x 5 glyph is blocks: three lines for five rows, the last showing
// only upper halves.
TEST(Preview, DrawsTwoRowsACharacterUnderItsCaption) {
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    EXPECT_TRUE(write_preview(f, bitmap_of(glyph, false, 4)));
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    EXPECT_EQ(text,
              "10 x 5, fits a K series screen (144 x 40)\n"
              "█▄   ▀▀▀▀█\n"
              "█▄█▄▄▄▄▄▄▀\n"
              "   ▀      \n");
}

TEST(Preview, TheCaptionSaysHowThePictureFitsAndWhenTheTerminalIsTooNarrow) {
    const auto blocks = PreviewForm::blocks, braille = PreviewForm::braille;
    const struct {
        int w, h;
        PreviewForm form;
        std::uint32_t columns;
        const char* caption;
    } cases[] = {
        {144, 40, blocks, 0, "144 x 40, fits a K series screen (144 x 40)"},
        {145, 40, blocks, 0, "145 x 40, too wide for a K series screen (144 x 40)"},
        {144, 41, blocks, 0, "144 x 41, too tall for a K series screen (144 x 40)"},
        {200, 60, blocks, 0, "200 x 60, too wide and too tall for a K series screen (144 x 40)"},
        // Braille fits 80 columns up to 160 pixels: the caption stays.
        {144, 40, braille, 80, "144 x 40, fits a K series screen (144 x 40)"},
        {144, 40, blocks, 80, "144 x 40, fits a K series screen (144 x 40)"},
        {160, 40, braille, 80, "160 x 40, too wide for a K series screen (144 x 40)"},
        {161, 40, braille, 80,
         "161 x 40, too wide for a K series screen (144 x 40); drawn in 81 columns, the terminal has 80"},
        {161, 40, blocks, 80,
         "161 x 40, too wide for a K series screen (144 x 40); drawn in 161 columns, the terminal has 80"},
        {9, 1, braille, 4, "9 x 1, fits a K series screen (144 x 40); drawn in 5 columns, the terminal has 4"},
        {2147483647, 1, braille, 65535,
         "2147483647 x 1, too wide for a K series screen (144 x 40); drawn in 1073741824 columns, the terminal has "
         "65535"},
    };
    // The caption compares the size with 144 x 40. When a terminal width is given and the drawing
    // is wider, it adds the columns needed: w for blocks and (w + 1) / 2 for braille. So 161 takes
    // 81 braille columns, and 9 takes 5. For 2147483647 the count must come out as 1073741824,
    // without overflowing int. A column count of 0 adds no note.
    for (const auto& c : cases) {
        MonoBitmap b;
        b.width = c.w;
        b.height = c.h;
        EXPECT_EQ(preview_caption(b, {c.form, false, c.columns}), c.caption);
    }
}

TEST(Preview, PlainPreviewTakesBlocksWhenTheyFitTheTerminal) {
    const struct {
        int width;
        std::uint32_t columns;
        PreviewForm form;
    } cases[] = {
        {144, 0, PreviewForm::blocks},    {144, 144, PreviewForm::blocks},
        {145, 144, PreviewForm::braille}, {144, 80, PreviewForm::braille},
        {80, 80, PreviewForm::blocks},    {81, 80, PreviewForm::braille},
        {100000, 0, PreviewForm::blocks}, {400, 80, PreviewForm::braille},
        {1, 1, PreviewForm::blocks},      {2147483647, 65535, PreviewForm::braille},
    };
    // Blocks are chosen when the width fits the columns, or when the columns are 0. Braille is
    // chosen otherwise: 145 in 144 and 81 in 80 both switch.
    for (const auto& c : cases)
        EXPECT_EQ(choose_preview_form(c.width, c.columns), c.form) << c.width << " in " << c.columns;
}

TEST(Preview, EachBrailleDotIsItsPixel) {
    // One pixel of a 2 x 4 cell at a time, the characters written out.
    const char* expected[4][2] = {{"⠁", "⠈"}, {"⠂", "⠐"}, {"⠄", "⠠"}, {"⡀", "⢀"}};
    // Lights one pixel at a time and expects the dot for that position.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
            const Picture p = draw(2, 4, [&](int px, int py) { return px == x && py == y; });
            EXPECT_EQ(drawn(bitmap_of(p, false, 4), {PreviewForm::braille, false, 0}),
                      "2 x 4, fits a K series screen (144 x 40)\n" + std::string(expected[y][x]) + "\n")
                << x << "," << y;
        }
    }
    const Picture none = draw(2, 4, [](int, int) { return false; });
    const Picture all = draw(2, 4, [](int, int) { return true; });
    // substr(41) skips the 41-byte caption line "2 x 4, fits ... (144 x 40)\n". With stride 1 and
    // top-down rows, an empty cell gives the blank pattern U+2800 and a full one gives U+28FF.
    EXPECT_EQ(drawn(bitmap_of(none, true, 1), {PreviewForm::braille, false, 0}).substr(41), "⠀\n");
    EXPECT_EQ(drawn(bitmap_of(all, true, 1), {PreviewForm::braille, false, 0}).substr(41), "⣿\n");
}

TEST(Preview, BrailleMatchesTheDotOrderForAnySize) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 9}, {3, 5}, {5, 7}, {7, 3}, {2, 4}, {9, 9}, {13, 6}, {17, 11}, {33, 2}, {144, 40}};
    for (const auto& s : sizes) {
        for (const bool top_down : {false, true}) {
            const Picture p = scattered(s.w, s.h, static_cast<unsigned>(s.w * 31 + s.h));
            // Each size is drawn with the least stride its width needs and with the padded one, so
            // the drawing must step by the bitmap's stride, not by its width.
            const std::size_t least = (static_cast<std::size_t>(s.w) + 7) / 8;
            for (const std::size_t stride : {least, static_cast<std::size_t>(padded_stride(s.w))}) {
                SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + (top_down ? " top-down" : "") +
                             " stride " + std::to_string(stride));
                const MonoBitmap b = bitmap_of(p, top_down, stride);
                const std::string text = drawn(b, {PreviewForm::braille, false, 0});
                // Each braille character is 3 UTF-8 bytes plus one newline per line. For example,
                // 17 x 11 gives 9 characters and 28 bytes a line, over 3 lines: 84 bytes after the
                // caption.
                EXPECT_EQ(text, preview_caption(b) + "\n" + braille_reference(p));
                // (w + 1) / 2 characters of three bytes a line, (h + 3) / 4 lines.
                EXPECT_EQ(text.size(), preview_caption(b).size() + 1 +
                                           static_cast<std::size_t>((s.h + 3) / 4 * ((s.w + 1) / 2 * 3 + 1)));
            }
        }
    }
}

TEST(Preview, ColoursPaintEachPictureLineAndResetBeforeItsEnd) {
    const MonoBitmap b = bitmap_of(glyph, false, 4);
    // Foreground 16 and background 231 of the 256-colour palette, with a reset after them. The
    // caption is left uncoloured.
    const std::string on = "\x1b[38;5;16;48;5;231m", off = "\x1b[0m";
    EXPECT_EQ(drawn(b, {PreviewForm::blocks, true, 0}), "10 x 5, fits a K series screen (144 x 40)\n" + on +
                                                            "█▄   ▀▀▀▀█" + off + "\n" + on + "█▄█▄▄▄▄▄▄▀" + off + "\n" +
                                                            on + "   ▀      " + off + "\n");
    EXPECT_EQ(drawn(b, {PreviewForm::braille, true, 0}),
              "10 x 5, fits a K series screen (144 x 40)\n" + on + "⣗⣄⣈⣉⡹" + off + "\n" + on + "⠀⠈⠀⠀⠀" + off + "\n");
    // Ties the reference to hand-worked output, so the other braille tests do not rest on
    // braille_reference alone.
    EXPECT_EQ(braille_reference(glyph), "⣗⣄⣈⣉⡹\n⠀⠈⠀⠀⠀\n");  // worked out by hand
}

TEST(Preview, AWideLineGoesInBoundedPiecesOfWholeCharacters) {
    // 30001 x 3: lines of 90003 and 45003 bytes, and no piece holds one whole.
    const Picture p = scattered(30001, 3, 7);
    // A 30001-pixel line is 90003 bytes as blocks and 15001 * 3 = 45003 as braille, so every line
    // must be split.
    for (const PreviewForm form : {PreviewForm::blocks, PreviewForm::braille}) {
        for (const bool colour : {false, true}) {
            const MonoBitmap b = bitmap_of(p, false, padded_stride(30001));
            std::string text;
            std::size_t pieces = 0;
            EXPECT_TRUE(draw_preview(b, {form, colour, 0}, [&](std::string_view piece) {
                EXPECT_LE(piece.size(), 16384u);
                EXPECT_FALSE(piece.empty());
                // Starts and ends on a character: no continuation byte first,
                // none missing at the end.
                EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80);
                // Walks back over continuation bytes, those of the form 10xxxxxx, to the last lead
                // byte.
                std::size_t lead = piece.size();
                while (lead > 0 && (static_cast<unsigned char>(piece[lead - 1]) & 0xC0) == 0x80) --lead;
                EXPECT_GT(lead, 0u);
                const unsigned char c = static_cast<unsigned char>(piece[lead - 1]);
                // A lead byte below 0x80 starts a 1-byte character, 0xE0 and above a 3-byte one,
                // and anything else a 2-byte one. The escape codes are ASCII and so count as
                // single bytes.
                const std::size_t length = c < 0x80 ? 1 : c >= 0xE0 ? 3 : 2;
                EXPECT_EQ(piece.size() - (lead - 1), length);
                text += piece;
                ++pieces;
                return true;
            }));
            // With no piece longer than 16384 bytes, there must be at least this many.
            EXPECT_GE(pieces, text.size() / 16384 + 1);
            std::string whole = preview_caption(b) + "\n";
            const std::string lines = form == PreviewForm::braille ? braille_reference(p) : blocks_reference(p);
            if (!colour) {
                whole += lines;
            } else {
                // Wraps each reference line in the colour code and reset, the way the drawing
                // must.
                for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
                    whole += "\x1b[38;5;16;48;5;231m" + lines.substr(at, end - at) + "\x1b[0m\n";
            }
            EXPECT_EQ(text, whole);
        }
    }
}

TEST(Preview, ARefusedPieceStopsTheDrawing) {
    const MonoBitmap b = bitmap_of(scattered(30001, 40, 3), false, padded_stride(30001));
    int calls = 0;
    // The sink refuses on its third call. The drawing must then return false and make no more
    // calls.
    EXPECT_FALSE(draw_preview(b, {}, [&](std::string_view) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

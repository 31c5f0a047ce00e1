// Setting lines of text on the one-bit screen: placement, clipping and its
// warnings, the modes, refusals, settings by name, and text over a dithered
// picture left as drawn.
#include "text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/screen_format.h"
#include "fitter/fit.h"
#include "fitter/fit_settings.h"
#include "font/font.h"
#include "base/utf8.h"

using namespace bmp2screen;

namespace {

// A Screen holds one byte per pixel, row by row, 1 for ink and 0 for paper; the worked numbers
// below take W as 144 and H as 40, as the expected warnings bear out.
constexpr int W = screen_width, H = screen_height;
using Screen = std::vector<std::uint8_t>;

Screen filled(std::uint8_t value) { return Screen(static_cast<std::size_t>(W) * H, value); }

// Indexes y * W + x with no bounds check, so callers keep x and y on the screen.
std::uint8_t& at(Screen& s, int x, int y) { return s[static_cast<std::size_t>(y) * W + x]; }

// Glyph rows lie row_bytes(font) bytes apart, with the leftmost pixel in a byte's top bit, so
// pixel 2 of row 3 is bit 5 of byte 3 * row_bytes.
bool glyph_ink(const Font& font, char32_t c, int x, int y) {
    std::span<const std::uint8_t> rows = glyph_rows(font, c);
    return rows[static_cast<std::size_t>(y * row_bytes(font) + x / 8)] >> (7 - x % 8) & 1;
}

// What a line drawn in ink from (left, top) makes of `screen`, worked out
// pixel by pixel.
void expect_line(Screen& expected, const Font& font, std::u32string_view text, int left, int top) {
    // Characters take cells font.width wide side by side, character i starting at left + i *
    // width; pixels off the screen are dropped, so clipped lines can be predicted, and only ink is
    // set, so paper keeps whatever the screen already held.
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x) {
                int sx = left + static_cast<int>(i) * font.width + x, sy = top + y;
                if (sx >= 0 && sx < W && sy >= 0 && sy < H && glyph_ink(font, text[i], x, y)) at(expected, sx, sy) = 1;
            }
}

// Settings from name and value pairs, each of which must be taken.
TextSettings settings_of(std::vector<std::pair<std::string, std::string>> pairs) {
    // Pairs are applied in order because a style setting reaches only the texts after it; gtest
    // streams the message only when the expectation fails, so failure is read only when it holds
    // one.
    TextSettings settings;
    for (const auto& [name, value] : pairs) {
        auto failure = set_text_setting(settings, name, value);
        EXPECT_FALSE(failure) << name << "=" << value << ": " << failure->message;
    }
    return settings;
}

// One draw_text call's result: the screen it drew on, each warning in the order given, and any
// failure.
struct Drawn {
    Screen screen;
    std::vector<std::string> warnings;
    std::optional<Failure> failure;
};

// The screen is paper unless a picture is passed; it is moved into the result so that draw_text
// works on the copy the caller gets back.
Drawn draw(const TextSettings& settings, Screen screen = filled(0)) {
    Drawn drawn{std::move(screen), {}, std::nullopt};
    drawn.failure = draw_text(drawn.screen, settings, [&](std::string_view w) { drawn.warnings.emplace_back(w); });
    return drawn;
}

// An unknown font name fails the test.
const Font& font(std::string_view name) {
    const Font* found = find_font(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// "Hé!g_" is 5 cells wide in any font, so fixed-6x10 centred in the middle starts at x (144 - 30)
// / 2 = 57 and row (40 - 10) / 2 = 15; a place given as a number is the line's top row.
TEST(Text, LinesStandWhereTheirAlignmentAndPlaceSay) {
    struct Case {
        std::string align, place, font;
        int x, y;
    } cases[] = {
        {"left", "top", "fixed-6x10", 0, 0},
        {"center", "middle", "fixed-6x10", (W - 5 * 6) / 2, (H - 10) / 2},
        {"right", "bottom", "fixed-6x10", W - 5 * 6, H - 10},
        {"center", "7", "spleen-8x16", (W - 5 * 8) / 2, 7},
        {"right", "0", "fixed-4x6", W - 5 * 4, 0},
        {"left", "bottom", "spleen-5x8", 0, H - 8},
    };
    for (const auto& c : cases) {
        // The text comes last, so the font, alignment and place set before it apply to it.
        Drawn drawn = draw(settings_of({{"font", c.font}, {"text-align", c.align}, {"text-place", c.place}, {"text", "Hé!g_"}}));
        ASSERT_FALSE(drawn.failure) << drawn.failure->message;
        EXPECT_TRUE(drawn.warnings.empty()) << c.align << " " << c.place;
        Screen expected = filled(0);
        expect_line(expected, font(c.font), U"Hé!g_", c.x, c.y);
        EXPECT_EQ(drawn.screen, expected) << c.align << " " << c.place << " " << c.font;
    }
}

// The style carries forward, so "two\nthree" takes the later font and the bottom place, and the
// newline makes it two lines; "four" then goes alone to the top, aligned left.
TEST(Text, LinesThatShareAPlaceStackInOrder) {
    TextSettings settings = settings_of({{"text-place", "bottom"}, {"font", "spleen-8x16"}, {"text", "one"},
                                         {"font", "fixed-5x7"}, {"text", "two\nthree"},
                                         {"text-place", "top"}, {"text-align", "left"}, {"text", "four"}});
    ASSERT_EQ(settings.lines.size(), 4u);
    Drawn drawn = draw(settings);
    ASSERT_FALSE(drawn.failure);
    EXPECT_TRUE(drawn.warnings.empty());
    // The bottom block is 16 + 7 + 7 rows tall and ends at the last row; the
    // top block holds the last line alone.
    Screen expected = filled(0);
    // Each line is centred on its own width: "one" is 3 cells of 8, so it starts at (144 - 24) / 2
    // = 60, and the 30-row block starts at 40 - 30 = 10.
    expect_line(expected, font("spleen-8x16"), U"one", (W - 24) / 2, H - 30);
    expect_line(expected, font("fixed-5x7"), U"two", (W - 15) / 2, H - 14);
    expect_line(expected, font("fixed-5x7"), U"three", (W - 25) / 2, H - 7);
    expect_line(expected, font("fixed-5x7"), U"four", 0, 0);
    EXPECT_EQ(drawn.screen, expected);
}

// The letters run A to Z, then A to D: 30 × 6 = 180 pixels. Centring 180 in 144 starts the line at
// -18, cutting 18 off each end; right alignment starts it at -36.
TEST(Text, ALineWiderThanTheScreenIsCutWithAWarning) {
    // 30 cells of 6 pixels: 36 more than the screen's 144, cut at the end
    // the alignment leaves free.
    std::u32string text;
    for (int i = 0; i < 30; ++i) text += static_cast<char32_t>(U'A' + i % 26);
    // Each character is narrowed to one byte, which holds since all are ASCII letters.
    std::string utf8(text.begin(), text.end());
    struct Case {
        std::string align;
        int left;
    } cases[] = {{"left", 0}, {"center", -18}, {"right", -36}};
    for (const auto& c : cases) {
        Drawn drawn = draw(settings_of({{"text-align", c.align}, {"text-place", "top"}, {"text", "x"}, {"text", utf8}}));
        ASSERT_FALSE(drawn.failure);
        EXPECT_EQ(drawn.warnings, std::vector<std::string>{"text line 2 is 36 pixels wider than the screen, and is cut\n"});
        Screen expected = filled(0);
        // Both lines share the alignment, so "x" stands at 0, 144 - 6 or (144 - 6) / 2 = 69.
        expect_line(expected, font("fixed-6x10"), U"x", c.align == "left" ? 0 : c.align == "right" ? W - 6 : (W - 6) / 2, 0);
        expect_line(expected, font("fixed-6x10"), text, c.left, 10);
        EXPECT_EQ(drawn.screen, expected) << c.align;
    }
}

// At row 35 a 10-row line ends at row 45, 5 past the last row, 39.
TEST(Text, LinesPastTheTopOrBottomAreCutWithAWarning) {
    Drawn low = draw(settings_of({{"text-place", "35"}, {"text", "low"}}));
    EXPECT_EQ(low.warnings, std::vector<std::string>{"text line 1 is 5 pixels below the bottom of the screen, and is cut\n"});
    Screen expected = filled(0);
    expect_line(expected, font("fixed-6x10"), U"low", (W - 18) / 2, 35);
    EXPECT_EQ(low.screen, expected);

    // Three lines of 16 rows in the middle: 48 rows, 4 past each edge.
    Drawn tall = draw(settings_of({{"font", "spleen-8x16"}, {"text", "a\nb\nc"}}));
    // 48 rows centred in 40 start at (40 - 48) / 2 = -4, so the lines stand at rows -4, 12 and 28;
    // the middle line fits and gets no warning, and the last ends at row 44.
    EXPECT_EQ(tall.warnings, (std::vector<std::string>{"text line 1 is 4 pixels above the top of the screen, and is cut\n",
                                                       "text line 3 is 4 pixels below the bottom of the screen, and is cut\n"}));
    expected = filled(0);
    for (int i = 0; i < 3; ++i)
        expect_line(expected, font("spleen-8x16"), std::u32string(1, U'a' + static_cast<char32_t>(i)), (W - 8) / 2, -4 + 16 * i);
    EXPECT_EQ(tall.screen, expected);
}

// "Ab" in fixed-6x13 is 12 pixels wide, so centred it starts at x 66, row 13, and the band runs
// from x 65 to 78. In ink mode glyphs are inked over the picture; light-on-dark inks the band and
// leaves the glyphs paper; band mode clears the band and inks the glyphs.
TEST(Text, ModesSetInkOverThePictureOrInABand) {
    // The band: the line's rows, its text's width and a pixel more each side.
    const Font& f = font("fixed-6x13");
    const int left = (W - 2 * 6) / 2, top = (H - 13) / 2;
    struct Case {
        std::string mode;
        std::uint8_t picture;
        std::uint8_t band, ink;  // the band's pixels, and the glyphs' ink in it
    } cases[] = {{"ink", 0, 0, 1}, {"ink", 1, 1, 1}, {"light-on-dark", 0, 1, 0}, {"light-on-dark", 1, 1, 0},
                 {"band", 1, 0, 1}, {"band", 0, 0, 1}};
    for (const auto& c : cases) {
        Drawn drawn = draw(settings_of({{"font", "fixed-6x13"}, {"text-mode", c.mode}, {"text", "Ab"}}), filled(c.picture));
        ASSERT_FALSE(drawn.failure);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool in_band = c.mode != "ink" && y >= top && y < top + 13 && x >= left - 1 && x <= left + 12;
                bool in_text = y >= top && y < top + 13 && x >= left && x < left + 12;
                // Columns left of left + 6 are in the 'A' cell and the rest in 'b', at column (x -
                // left) % 6.
                bool ink = in_text && glyph_ink(f, x < left + 6 ? U'A' : U'b', (x - left) % 6, y - top);
                std::uint8_t want = ink ? c.ink : in_band ? c.band : c.picture;
                // ASSERT ends the test at the first wrong pixel instead of reporting every one.
                ASSERT_EQ(at(drawn.screen, x, y), want) << c.mode << " over " << int(c.picture) << " at " << x << "," << y;
            }
    }
}

// A pixel is beside a glyph when any pixel of the 3 by 3 square around it, itself included, is
// glyph ink; such pixels become ink if they are glyph and paper otherwise, and all the others keep
// the picture's ink.
TEST(Text, TheDefaultOutlinesEveryGlyphPixelInPaper) {
    // Over a picture all ink: the glyphs' own pixels ink, each pixel beside
    // one (corners too) paper, the rest the picture's; given explicitly the same.
    const Font& f = font("fixed-6x13");
    const int left = (W - 2 * 6) / 2, top = (H - 13) / 2;
    Screen expected = filled(1);
    auto glyph = [&](int x, int y) {
        return x >= left && x < left + 12 && y >= top && y < top + 13 &&
               glyph_ink(f, x < left + 6 ? U'A' : U'b', (x - left) % 6, y - top);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool beside = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) beside = beside || glyph(x + dx, y + dy);
            if (beside) at(expected, x, y) = glyph(x, y);
        }
    // The same expected screen must come from the default mode and from naming outline outright.
    for (const auto& pairs : {std::vector<std::pair<std::string, std::string>>{{"font", "fixed-6x13"}, {"text", "Ab"}},
                              {{"font", "fixed-6x13"}, {"text", "Ab"}, {"text-mode", "outline"}}}) {
        Drawn drawn = draw(settings_of(pairs), filled(1));
        ASSERT_FALSE(drawn.failure);
        EXPECT_EQ(drawn.screen, expected);
    }
    EXPECT_EQ(TextStyle{}.mode, TextMode::outline);
    // On paper an outline is the ink mode's screen, so text alone is as it was;
    // one line's outline never cuts into another's glyphs.
    TextSettings overlapping = settings_of({{"text-place", "10"}, {"text", "HHHH"}, {"text-place", "14"}, {"text", "WWWW"}});
    TextSettings in_ink = overlapping;
    // Every line is switched to ink mode, with all else left as it was.
    for (TextLine& line : in_ink.lines) line.style.mode = TextMode::ink;
    EXPECT_EQ(draw(overlapping).screen, draw(in_ink).screen);
    // Keeps the equality above from holding merely because nothing was drawn.
    EXPECT_NE(draw(in_ink).screen, filled(0));
}

// text_areas splits the screen into the text's area and the picture's, one row or column apart:
// text below in a 10-row font takes rows 30 to 39, leaving the picture rows 0 to 28 and row 29
// between them. A column takes the widest line, "Help desk" at 9 × 6 = 54 against "4410" at 4 × 8
// = 32.
TEST(Text, ABandOrAColumnIsTheTextsOwnSize) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> pairs;
        ScreenArea text, picture;
    } cases[] = {
        {{{"text", "Dial 4410 for help"}, {"text-layout", "below"}}, {0, H - 10, W, 10}, {0, 0, W, H - 11}},
        {{{"font", "spleen-8x16"}, {"text", "Hi"}, {"text-layout", "above"}}, {0, 0, W, 16}, {0, 17, W, H - 17}},
        {{{"font", "fixed-5x7"}, {"text", "two\nlines"}, {"text-layout", "above"}}, {0, 0, W, 14}, {0, 15, W, H - 15}},
        // The widest line's width, whatever the font of each.
        {{{"text-layout", "right"}, {"text", "Help desk"}, {"font", "spleen-8x16"}, {"text", "4410"}},
         {W - 54, 0, 54, H}, {0, 0, W - 55, H}},
        {{{"text-layout", "left"}, {"font", "fixed-4x6"}, {"text", "ab\nabcde"}}, {0, 0, 20, H}, {21, 0, W - 21, H}},
        // Over the picture, or with no text, the picture has the screen.
        {{{"text", "x"}}, {}, {}},
        {{{"text-layout", "over"}, {"text", "x"}}, {}, {}},
        {{{"text-layout", "below"}}, {}, {}},
        // Text as tall or as wide as the screen leaves the picture no room.
        {{{"font", "spleen-8x16"}, {"text", "a\nb\nc"}, {"text-layout", "below"}}, {0, 0, W, H}, {0, 0, 0, 0}},
        {{{"text", std::string(24, 'w')}, {"text-layout", "right"}}, {0, 0, W, H}, {0, 0, 0, 0}},
        {{{"text", std::string(30, 'w')}, {"text-layout", "left"}}, {0, 0, W, H}, {0, 0, 0, 0}},
    };
    // Cases with no text set apart expect both areas as four zeros; text that fills the screen
    // leaves the picture four zeros, and 24 cells of 6 are exactly 144 wide while 30 are wider and
    // are held to the screen.
    for (const auto& c : cases) {
        auto areas = text_areas(settings_of(c.pairs));
        ASSERT_TRUE(areas.ok());
        const ScreenArea& t = areas.value().text;
        const ScreenArea& p = areas.value().picture;
        // The last pair's value labels a failing case.
        std::string what = c.pairs.back().second;
        EXPECT_EQ((std::vector{t.x, t.y, t.width, t.height}),
                  (std::vector{c.text.x, c.text.y, c.text.width, c.text.height})) << what;
        EXPECT_EQ((std::vector{p.x, p.y, p.width, p.height}),
                  (std::vector{c.picture.x, c.picture.y, c.picture.width, c.picture.height})) << what;
    }
    // A character the font lacks makes text_areas refuse as well.
    EXPECT_FALSE(text_areas(settings_of({{"font", "spleen-5x8"}, {"text", "Ж"}, {"text-layout", "left"}})).ok());
}

// In a band the place is ignored, so "bottom" with "above" still stands at row 0; in a column it
// counts, and two 10-row lines in the middle start at row (40 - 20) / 2 = 10, with "4410", 24
// wide, centred at (54 - 24) / 2 = 15 within the column.
TEST(Text, InABandOrAColumnTheLinesArePlacedWithinIt) {
    // Over a picture all ink: the band or column is cleared, and the lines
    // stand as one block, aligned within it, at the place given in a column.
    const Font& f = font("fixed-6x10");
    // "4410" in spleen-8x16 is 32 wide, so aligned right in the 54-wide column it starts at 54 -
    // 32 = 22, below the 10-row first line.
    const Font& big = font("spleen-8x16");
    struct Line {
        const Font* font;
        std::u32string text;
        int x, y;
    };
    struct Case {
        std::vector<std::pair<std::string, std::string>> pairs;
        ScreenArea cleared;
        std::vector<Line> lines;
    } cases[] = {
        {{{"text", "Dial 4410 for help"}, {"text-layout", "below"}}, {0, 30, W, 10}, {{&f, U"Dial 4410 for help", (W - 108) / 2, 30}}},
        {{{"text-align", "left"}, {"text", "Hi"}, {"text-layout", "above"}}, {0, 0, W, 10}, {{&f, U"Hi", 0, 0}}},
        // A place other than the band's own is no place in a band.
        {{{"text-place", "bottom"}, {"text-align", "right"}, {"text", "Hi"}, {"text-layout", "above"}}, {0, 0, W, 10},
         {{&f, U"Hi", W - 12, 0}}},
        // Two lines in a column right of the picture, in the middle, centred in it.
        {{{"text-layout", "right"}, {"text", "Help desk\n4410"}}, {W - 54, 0, 54, H},
         {{&f, U"Help desk", W - 54, 10}, {&f, U"4410", W - 54 + 15, 20}}},
        {{{"text-layout", "left"}, {"text-place", "top"}, {"text-align", "right"}, {"text", "Help desk"},
          {"font", "spleen-8x16"}, {"text", "4410"}}, {0, 0, 54, H},
         {{&f, U"Help desk", 0, 0}, {&big, U"4410", 54 - 32, 10}}},
        {{{"text-layout", "left"}, {"text-place", "bottom"}, {"text-align", "left"}, {"text", "ab\nabcd"}}, {0, 0, 24, H},
         {{&f, U"ab", 0, H - 20}, {&f, U"abcd", 0, H - 10}}},
        {{{"text-layout", "right"}, {"text-place", "5"}, {"text", "ab\nabcd"}}, {W - 24, 0, 24, H},
         {{&f, U"ab", W - 24 + 6, 5}, {&f, U"abcd", W - 24, 15}}},
    };
    // The picture is all ink, so every pixel outside the cleared area must stay ink.
    for (const auto& c : cases) {
        Drawn drawn = draw(settings_of(c.pairs), filled(1));
        ASSERT_FALSE(drawn.failure);
        EXPECT_TRUE(drawn.warnings.empty());
        Screen expected = filled(1);
        for (int y = c.cleared.y; y < c.cleared.y + c.cleared.height; ++y)
            for (int x = c.cleared.x; x < c.cleared.x + c.cleared.width; ++x) at(expected, x, y) = 0;
        for (const Line& line : c.lines) expect_line(expected, *line.font, line.text, line.x, line.y);
        // Wrong pixels are counted and the first kept, to be reported as x,y rather than as two
        // whole screens.
        int wrong = 0, first = -1;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (drawn.screen[i] != expected[i] && wrong++ == 0) first = static_cast<int>(i);
        EXPECT_EQ(wrong, 0) << c.pairs.front().second << " " << c.pairs.back().second << ", first at " << first % W << ","
                            << first / W;
    }
    // Text alone is the same in any layout.
    for (std::string_view layout : text_layout_names) {
        auto alone = text_ink(settings_of({{"text", "Help desk\n4410"}, {"text-layout", std::string(layout)}}),
                                 [](std::string_view) {});
        ASSERT_TRUE(alone.ok());
        EXPECT_EQ(alone.value(), text_ink(settings_of({{"text", "Help desk\n4410"}}), [](std::string_view) {}).value());
    }
    // Too large for the screen, warned as over a picture.
    Drawn tall = draw(settings_of({{"font", "spleen-8x16"}, {"text", "a\nb\nc"}, {"text-layout", "below"}}));
    EXPECT_EQ(tall.warnings, std::vector<std::string>{"text line 1 is 8 pixels above the top of the screen, and is cut\n"});
    Drawn wide = draw(settings_of({{"text", std::string(30, 'w')}, {"text-layout", "right"}}));
    // A column as wide as the screen still cuts the 180-pixel line by 36, with the same warning as
    // over a picture.
    EXPECT_EQ(wide.warnings, std::vector<std::string>{"text line 1 is 36 pixels wider than the screen, and is cut\n"});
}

// The line number counts lines after the newline split, and the character is named as U+ with at
// least four hex digits; the screen stays all ink, so even "ok", which the font can draw, is not
// drawn.
TEST(Text, ACharacterTheFontLacksIsRefusedByNameAndNothingIsDrawn) {
    struct Case {
        std::string font, text, message;
    } cases[] = {
        {"spleen-5x8", "ok\nЖар", "text line 2: the font spleen-5x8 has no character U+0416\n"},
        {"fixed-6x10", "smile \xF0\x9F\x98\x80", "text line 1: the font fixed-6x10 has no character U+1F600\n"},
        {"fixed-4x6", "tab\there", "text line 1: the font fixed-4x6 has no character U+0009\n"},
    };
    for (const auto& c : cases) {
        Drawn drawn = draw(settings_of({{"font", c.font}, {"text", c.text}}), filled(1));
        ASSERT_TRUE(drawn.failure) << c.text;
        EXPECT_EQ(drawn.failure->message, c.message);
        EXPECT_EQ(drawn.screen, filled(1));
    }
    // The same text in a font that has it.
    EXPECT_FALSE(draw(settings_of({{"font", "fixed-6x10"}, {"text", "Жар"}})).failure);
}

// "Help desk" is 54 pixels wide and "☎ 4410" six cells of 6, 36; their 26 rows centred start at
// row (40 - 26) / 2 = 7.
TEST(Text, AScreenOfTextAlone) {
    TextSettings settings = settings_of({{"font", "fixed-6x13"}, {"text", "Help desk\n☎ 4410"}});
    std::vector<std::string> warnings;
    auto screen = text_ink(settings, [&](std::string_view w) { warnings.emplace_back(w); });
    ASSERT_TRUE(screen.ok()) << screen.failure().message;
    EXPECT_TRUE(warnings.empty());
    Screen expected = filled(0);
    expect_line(expected, font("fixed-6x13"), U"Help desk", (W - 54) / 2, (H - 26) / 2);
    expect_line(expected, font("fixed-6x13"), U"☎ 4410", (W - 36) / 2, (H - 26) / 2 + 13);
    EXPECT_EQ(screen.value(), expected);
    EXPECT_NE(screen.value(), filled(0));

    // Settings with no text give a screen of paper alone.
    auto blank = text_ink(TextSettings{}, [](std::string_view) {});
    ASSERT_TRUE(blank.ok());
    EXPECT_EQ(blank.value(), filled(0));
    // text_ink refuses a missing character too.
    EXPECT_FALSE(text_ink(settings_of({{"font", "spleen-5x8"}, {"text", "Ж"}}), [](std::string_view) {}).ok());
}

TEST(Text, TextOverADitheredPictureIsLeftUndithered) {
    // A photograph's smooth shading, dithered to the screen.
    auto started = start_reduction(288, 80);
    // start_reduction, add_rows and finish_reduction run in that order before fit_to_screen; the
    // gradient is twice the screen's size each way, in RGBA with full alpha.
    ASSERT_TRUE(started.ok());
    Reduction reduction = std::move(started.value());
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 288; ++x) {
            auto v = static_cast<std::uint8_t>((x * 255 / 287 + y * 2) % 256);
            rgba.insert(rgba.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), 255});
        }
    add_rows(reduction, 0, 80, rgba);
    finish_reduction(reduction);
    FitSettings fit;
    fit.dither = Dither::floyd_steinberg;
    Screen picture = fit_to_screen(reduction, fit).ink;
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(W) * H);

    Drawn drawn = draw(settings_of({{"text-mode", "band"}, {"text-place", "bottom"}, {"font", "spleen-8x16"},
                                    {"text", "Welcome"}}),
                       picture);
    ASSERT_FALSE(drawn.failure);
    // "Welcome" is 7 cells of 8, 56 wide, so it starts at x (144 - 56) / 2 = 44 and row 40 - 16 =
    // 24; the band clears x 43 to 100 over the last 16 rows, and every other pixel must equal the
    // dithered picture exactly.
    const int left = (W - 56) / 2, top = H - 16;
    Screen expected = picture;
    int band_ink_before = 0;
    for (int y = top; y < H; ++y)
        for (int x = left - 1; x <= left + 56; ++x) {
            band_ink_before += at(expected, x, y);
            at(expected, x, y) = 0;
        }
    expect_line(expected, font("spleen-8x16"), U"Welcome", left, top);
    EXPECT_EQ(drawn.screen, expected);
    // More than 100 ink pixels in the band before clearing show that the clearing was tried
    // against a real picture.
    EXPECT_GT(band_ink_before, 100);  // there was a dithered picture to clear
}

// bad counts bytes from 1; where a character is cut short, the place is its lead byte when the
// text ends there, and otherwise the first byte that cannot continue it, so "x\xc3" gives 2 and
// "\xe2\x82z" gives 3.
TEST(Text, TextMustBeUtf8) {
    struct Case {
        std::string bytes;
        std::size_t bad;  // the place of the refused byte, from 1
    } refused[] = {{"\xff", 1},          {"ab\x80", 3},         {"\xc0\x80", 1},        {"\xe0\x80\x80", 1},
                   {"\xed\xa0\x80", 1},  {"\xf4\x90\x80\x80", 1}, {"x\xc3", 2},         {"\xe2\x82z", 3},
                   {"\xf5\x80\x80\x80", 1}};
    for (const auto& c : refused) {
        auto decoded = decode_utf8(c.bytes);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.failure().message, "the text is not UTF-8: byte " + std::to_string(c.bad) +
                                                 " is not part of a character\n");
        TextSettings settings;
        // The text setting refuses with the decoder's own message and adds no line.
        auto failure = set_text_setting(settings, "text", c.bytes);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, decoded.failure().message);
        EXPECT_TRUE(settings.lines.empty());
    }
    // The last character, 0x10FFFF, is the highest taken.
    auto decoded = decode_utf8("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), (std::u32string{U'a', 0xe9, 0x20ac, 0x1f600, 0x10ffff}));
}

// Refused values are shown quoted, with control characters escaped, so "inverse\n" shows its
// newline as \n; a row runs from 0 to 39, the screen's last row.
TEST(Text, SettingsByNameSayWhatTheyTake) {
    std::string fonts = "fixed-4x6, fixed-5x7, fixed-6x10, fixed-6x13, spleen-5x8, spleen-6x12, spleen-8x16";
    std::string places = "one of top, middle, bottom, or a row: a whole number from 0 to 39\n";
    struct Case {
        std::string name, value, message;
    } cases[] = {
        {"font", "fixed", "font \"fixed\" is not one of " + fonts + "\n"},
        {"text-align", "middle", "text-align \"middle\" is not one of left, center, right\n"},
        {"text-place", "40", "text-place \"40\" is not " + places},
        {"text-place", "-1", "text-place \"-1\" is not " + places},
        {"text-place", "1.5", "text-place \"1.5\" is not " + places},
        {"text-mode", "inverse\n", "text-mode \"inverse\\n\" is not one of ink, light-on-dark, band, outline\n"},
        {"colour", "red", "there is no text setting \"colour\": the text settings are text, font, text-align, "
                          "text-place, text-mode, text-layout\n"},
        {"text-layout", "under", "text-layout \"under\" is not one of over, above, below, left, right\n"},
        {"text-place", "+-5", "text-place \"+-5\" is not " + places},
        {"text-place", "5 ", "text-place \"5 \" is not " + places},
    };
    for (const auto& c : cases) {
        TextSettings settings;
        auto failure = set_text_setting(settings, c.name, c.value);
        ASSERT_TRUE(failure) << c.name << "=" << c.value;
        EXPECT_EQ(failure->message, c.message);
    }
    // Each setting's default is one of its own values and the style's own.
    for (const TextSetting& setting : text_settings()) {
        TextSettings settings;
        // Each default must be taken; for every kind but text, the style must then still equal
        // TextStyle's own defaults.
        EXPECT_FALSE(set_text_setting(settings, setting.name, setting.default_value)) << setting.name;
        if (setting.kind != TextSettingKind::text) {
            EXPECT_EQ(settings.style.font, TextStyle{}.font);
            EXPECT_EQ(settings.style.align, TextStyle{}.align);
            EXPECT_EQ(settings.style.place, TextStyle{}.place);
            EXPECT_EQ(settings.style.mode, TextStyle{}.mode);
        }
    }
}

// A combining mark or an invisible character is refused as any character
// the font lacks, in every font: the fonts hold none.
TEST(Text, MarksAndInvisibleCharactersAreRefusedInEveryFont) {
    // Every built-in font refuses each of the five texts, each holding a mark or an invisible
    // character; only the words "has no character U+" are checked, and the screen stays paper.
    for (const Font& font : builtin_fonts())
        for (const char* text : {"\u0410\u0483", "e\u0301", "\u20ac\u20dd", "soft\u00adhyphen", "a\u200db"}) {
            Drawn drawn = draw(settings_of({{"font", std::string(font.name)}, {"text", text}}), filled(0));
            ASSERT_TRUE(drawn.failure) << font.name << " " << text;
            EXPECT_NE(drawn.failure->message.find("has no character U+"), std::string::npos) << drawn.failure->message;
            EXPECT_EQ(drawn.screen, filled(0));
        }
}

// Every whole number a setting takes, the fitter's or the text's, is read by
// one grammar: a sign or none, then digits.
TEST(Text, EveryWholeNumberHasOneGrammar) {
    // The same text goes to text-place, to threshold, brightness and contrast, and into the middle
    // of a background list; 99999999999 is beyond an int and must be refused everywhere.
    const struct {
        std::string text;
        std::optional<int> value;
    } cases[] = {{"5", 5},         {"+5", 5},       {"-0", 0},        {"+0", 0},       {"007", 7},
                 {"+-5", {}},      {"-+5", {}},     {"++5", {}},      {"+", {}},       {"", {}},
                 {" 5", {}},       {"5 ", {}},      {"5.0", {}},      {"0x5", {}},     {"5e0", {}},
                 {"\u0665", {}},   {"99999999999", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextSettings text;
        // A refused setting returns a failure, so taken means none came back.
        const bool row_taken = !set_text_setting(text, "text-place", c.text);
        EXPECT_EQ(row_taken, c.value.has_value());
        if (row_taken) {
            EXPECT_EQ(text.style.row, *c.value);
        }
        for (const std::string name : {"threshold", "brightness", "contrast"}) {
            FitSettings fit;
            const bool taken = !set_fit_setting(fit, name, c.text);
            EXPECT_EQ(taken, c.value.has_value()) << name;
            if (taken) {
                // The value is read back through the setting's table entry.
                EXPECT_EQ(fit_setting_value(*find_fit_setting(name), fit), *c.value) << name;
            }
        }
        FitSettings fit;
        // Background takes three numbers separated by commas; the text under test is the middle
        // one.
        const bool taken = !set_fit_setting(fit, "background", "1," + c.text + ",3");
        EXPECT_EQ(taken, c.value.has_value()) << "background";
        if (taken) {
            EXPECT_EQ(fit.background[1], *c.value);
        }
    }
    // A yes-or-no is true or false, as written.
    for (const std::string text : {"yes", "no", "on", "off", "1", "0", "TRUE", "False", ""}) {
        // Each of these spellings is refused, the capitalised TRUE and False among them.
        FitSettings fit;
        EXPECT_TRUE(set_fit_setting(fit, "invert", text)) << text;
    }
}

// A name that is no setting is refused with every setting named, the text's
// too, by a front end that takes both.
TEST(Text, AnUnknownSettingNamesEverySetting) {
    // The list names the fitter's settings first, then the text's.
    EXPECT_EQ(unknown_setting("zoom").message,
              "there is no setting \"zoom\": the settings are scale, halign, valign, background, dither, refine, threshold, "
              "brightness, contrast, levels, rotate, flip, invert, text, font, text-align, text-place, text-mode, text-layout\n");
    // The name is shown escaped, its newline as \n; only the message's first 27 characters are
    // compared.
    EXPECT_EQ(unknown_setting("a\nb").message.substr(0, 27), "there is no setting \"a\\nb\":");
}

// Settings after the last text reach that text too, so "d" ends in band mode at the top while the
// earlier lines keep outline and middle; "b\r\nc" breaks once, into "b" and "c"; align is -1 for
// left, 0 for center and 1 for right.
TEST(Text, AStyleHoldsForTheTextsAfterItAndTheLastTextBeforeIt) {
    TextSettings settings = settings_of({{"font", "fixed-4x6"}, {"text", "a"}, {"text-align", "left"},
                                         {"text", "b\r\nc"}, {"font", "spleen-8x16"}, {"text-align", "right"},
                                         {"text", "d"}, {"text-mode", "band"}, {"text-place", "top"}});
    ASSERT_EQ(settings.lines.size(), 4u);
    struct Want {
        std::u32string text;
        std::string font;
        int align;
        TextMode mode;
        TextPlace place;
    } want[] = {{U"a", "fixed-4x6", 0, TextMode::outline, TextPlace::middle},
                {U"b", "fixed-4x6", -1, TextMode::outline, TextPlace::middle},
                {U"c", "fixed-4x6", -1, TextMode::outline, TextPlace::middle},
                {U"d", "spleen-8x16", 1, TextMode::band, TextPlace::top}};
    for (std::size_t i = 0; i < 4; ++i) {
        // style_of gives line i's style, worked out from where the line falls among the settings.
        TextStyle style = style_of(settings, i);
        EXPECT_EQ(settings.lines[i].text, want[i].text) << i;
        EXPECT_EQ(style.font, want[i].font) << i;
        EXPECT_EQ(style.align, want[i].align) << i;
        EXPECT_EQ(style.mode, want[i].mode) << i;
        EXPECT_EQ(style.place, want[i].place) << i;
    }
}

}  // namespace

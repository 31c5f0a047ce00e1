// A picture and its text side by side: the picture fitted into the rows or
// columns that the text's band or column leaves, the text exact in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/screen_format.h"
#include "composed_file.h"
#include "font/font.h"
#include "fitter/fit_settings.h"

using namespace bmp2screen;

namespace {

// W and H are the screen's size in pixels. Every ink buffer here holds W * H bytes, one per pixel,
// row by row, so pixel (x, y) is at y * W + x. A nonzero byte is ink and zero is paper.
constexpr int W = screen_width, H = screen_height;
// BMP2SCREEN_FIXTURES is a macro the build defines. Fixture file names are joined to it with "/".
const std::string fixtures = BMP2SCREEN_FIXTURES;

// Each pair goes to the text settings when find_text_setting knows its name, and to the fit
// settings otherwise. A truthy result from the setter counts as a refusal. A refusal fails the
// test and names the pair, but the loop goes on, so later pairs still take effect. An empty list
// gives the default settings.
ComposeSettings settings_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
    ComposeSettings settings;
    for (const auto& [name, value] : pairs) {
        auto refused = find_text_setting(name) ? set_text_setting(settings.text, name, value)
                                               : set_fit_setting(settings.fit, name, value);
        EXPECT_FALSE(refused) << name << "=" << value;
    }
    return settings;
}

// What one render leaves: the screen's ink and the warnings in the order they were reported.
struct Rendered {
    std::vector<std::uint8_t> ink;
    std::vector<std::string> warnings;
};

// Composes the fixture and renders it, copying each warning view into an owned string. When the
// render fails, the test fails with the failure's message and ink is left empty.
Rendered rendered(const std::string& file, const ComposeSettings& settings) {
    Composer composer = composed_file(fixtures + "/" + file, settings);
    Rendered out;
    auto screen = render_screen(composer, settings, {}, [&](std::string_view w) { out.warnings.emplace_back(w); });
    EXPECT_TRUE(screen.ok()) << (screen.ok() ? "" : screen.failure().message);
    if (screen.ok()) out.ink = screen.value().ink;
    return out;
}

// There is no range check here, so callers must keep 0 <= x < W and 0 <= y < H.
std::uint8_t at(const std::vector<std::uint8_t>& ink, int x, int y) { return ink[static_cast<std::size_t>(y) * W + x]; }

// The ink's bounds within an area: first and last ink column and row, or
// none (first past last) when it holds no ink.
struct Bounds {
    // Starting with left past right and top past bottom lets an area without ink come back as
    // "none". The first ink pixel then sets all four sides at once.
    int left = W, right = -1, top = H, bottom = -1;
};
// Scans the area row by row and widens the bounds at each ink pixel. The area must lie on the
// screen, because at() does not check it.
Bounds ink_bounds(const std::vector<std::uint8_t>& ink, const ScreenArea& area) {
    Bounds b;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (at(ink, x, y)) b = {std::min(b.left, x), std::max(b.right, x), std::min(b.top, y), std::max(b.bottom, y)};
    return b;
}

// Whether the area holds exactly the lines, each from (x, y), as the font
// draws them, on paper.
void expect_text(const std::vector<std::uint8_t>& ink, const ScreenArea& area,
                 const std::vector<std::tuple<const Font*, std::u32string, int, int>>& lines, const std::string& what) {
    // A blank screen on which every pixel the lines would draw is marked 1. It is then compared
    // with the rendered ink inside the area only.
    std::vector<std::uint8_t> want(static_cast<std::size_t>(W) * H, 0);
    for (const auto& [font, text, left, top] : lines) {
        // The fonts are fixed-width, so character i of a line starts at left + i * font->width.
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::span<const std::uint8_t> rows = glyph_rows(*font, text[i]);
            for (int y = 0; y < font->height; ++y)
                for (int x = 0; x < font->width; ++x)
                    if (rows[static_cast<std::size_t>(y * row_bytes(*font) + x / 8)] >> (7 - x % 8) & 1) {
                        const int sx = left + static_cast<int>(i) * font->width + x, sy = top + y;
                        // Pixels that fall off the screen are dropped. A line may therefore start
                        // above row 0 (the no-room test uses top -8), and only its visible rows
                        // are expected.
                        if (sx >= 0 && sx < W && sy >= 0 && sy < H) want[static_cast<std::size_t>(sy) * W + sx] = 1;
                    }
        }
    }
    // Counts pixels that differ in either direction, so stray ink on the paper around the text
    // fails as surely as a missing stroke. Pixels outside the area are not looked at.
    int wrong = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) wrong += at(ink, x, y) != at(want, x, y);
    EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

TEST(Layout, TheCaptionBelowALogoIsExactAndTheLogoEndsAboveIt) {
    // logo.png is 300 x 150: over the screen it fits 80 x 40; above a band
    // of 10 rows and the row between, 58 x 29.
    const Font& font = *find_font("fixed-6x10");
    // The PNG and JPEG fixtures are expected to give the same geometry, so both go through every
    // check.
    for (const char* file : {"logo.png", "logo.jpg"}) {
        Rendered over = rendered(file, settings_of({}));
        Bounds whole = ink_bounds(over.ink, {});

        // The caption "Dial 4410 for help" is 18 characters of 6 pixels, 108 wide, and is centred
        // at (W - 108) / 2. The gap row is row 29 and the band covers rows 30 to 39.
        Rendered below = rendered(file, settings_of({{"text", "Dial 4410 for help"}, {"text-layout", "below"}}));
        EXPECT_TRUE(below.warnings.empty()) << file;
        // The gap row and the band: the caption exactly, on paper.
        expect_text(below.ink, {0, 29, W, 11}, {{&font, U"Dial 4410 for help", (W - 108) / 2, 30}}, file);
        // The logo's ink, scaled by 29/40 about the top centre.
        Bounds logo = ink_bounds(below.ink, {0, 0, W, 29});
        // The picture's height shrinks from 40 rows to 29, so each vertical bound scales by k. The
        // top is scaled from 0, and bottom + 1 is used as the end past the last row. The width is
        // scaled too. left + right, twice the centre, stays put because the scaling is about the
        // top centre.
        const double k = 29.0 / 40;
        EXPECT_NEAR(logo.top, whole.top * k, 1) << file;
        EXPECT_NEAR(logo.bottom + 1, (whole.bottom + 1) * k, 1) << file;
        EXPECT_NEAR(logo.right - logo.left + 1, (whole.right - whole.left + 1) * k, 2) << file;
        EXPECT_NEAR(logo.left + logo.right, whole.left + whole.right, 2) << file;
        // Row 28 is the last row of the picture's area, so this checks that the logo's ink stops
        // short of it.
        EXPECT_LT(logo.bottom, 28) << file;

        // The picture in its rows is the picture fitted to those rows alone.
        ComposeSettings plain = settings_of({});
        Composer composer = composed_file(fixtures + "/" + file, plain);
        // The tests read composer.reduction only after finish_composer has been called.
        finish_composer(composer);
        const FittedScreen alone = fit_to_screen(composer.reduction, plain.fit, {}, {0, 0, W, 29});
        // ASSERT stops at the first differing pixel and names it, instead of reporting every pixel
        // of the screen.
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(at(below.ink, x, y), at(alone.ink, x, y)) << file << " " << x << "," << y;
    }
}

// "Help desk" is 9 characters (54 pixels) and "4410" is 4 (24 pixels), two 10-row lines in all.
// Above or below, the text takes 20 rows plus a gap row, so the picture keeps 19. Left or right,
// the column is 54 pixels plus a gap column, the two lines are centred down the screen (top 10),
// and "4410" is centred in the column at 15 = (54 - 24) / 2, which is W - 39 on the right.
TEST(Layout, EachLayoutFitsThePictureIntoWhatTheTextLeaves) {
    const Font& font = *find_font("fixed-6x10");
    struct Case {
        std::string layout;
        ScreenArea picture, text;  // the text's band or column with the gap
        std::vector<std::tuple<const Font*, std::u32string, int, int>> lines;
    } cases[] = {
        {"above", {0, 21, W, 19}, {0, 0, W, 21}, {{&font, U"Help desk", (W - 54) / 2, 0}, {&font, U"4410", (W - 24) / 2, 10}}},
        {"below", {0, 0, W, 19}, {0, 19, W, 21}, {{&font, U"Help desk", (W - 54) / 2, 20}, {&font, U"4410", (W - 24) / 2, 30}}},
        {"left", {55, 0, W - 55, H}, {0, 0, 55, H}, {{&font, U"Help desk", 0, 10}, {&font, U"4410", 15, 20}}},
        {"right", {0, 0, W - 55, H}, {W - 55, 0, 55, H}, {{&font, U"Help desk", W - 54, 10}, {&font, U"4410", W - 39, 20}}},
    };
    // The second setting list must leave the text's area unchanged: black background, inversion
    // and fill scaling may only change the picture's pixels.
    for (const auto& c : cases) {
        // A black background and inverting stay in the picture's own area.
        for (const auto& extra : {std::vector<std::pair<std::string, std::string>>{},
                                  {{"background", "black"}, {"invert", "true"}, {"scale", "fill"}}}) {
            auto pairs = extra;
            // The text and layout pairs go after the extra ones, so they are always set whatever
            // the extra list holds.
            pairs.insert(pairs.end(), {{"text", "Help desk\n4410"}, {"text-layout", c.layout}});
            ComposeSettings settings = settings_of(pairs);
            Rendered shown = rendered("logo.png", settings);
            const std::string what = c.layout + (extra.empty() ? "" : " filled");
            expect_text(shown.ink, c.text, c.lines, what);
            Composer composer = composed_file(fixtures + "/logo.png", settings);
            finish_composer(composer);
            // The reference is the same settings fitted into the picture's area alone. Every pixel
            // of that area must match it.
            const FittedScreen alone = fit_to_screen(composer.reduction, settings.fit, {}, c.picture);
            int differ = 0;
            for (int y = c.picture.y; y < c.picture.y + c.picture.height; ++y)
                for (int x = c.picture.x; x < c.picture.x + c.picture.width; ++x) differ += at(shown.ink, x, y) != at(alone.ink, x, y);
            EXPECT_EQ(differ, 0) << what;
            Bounds logo = ink_bounds(shown.ink, c.picture);
            // left < right holds only when ink spans at least two columns, so the picture really
            // shows something in its area.
            EXPECT_LT(logo.left, logo.right) << what;
        }
    }
}

// At scale none the 300 x 150 logo is cut, not scaled. "Hi" above leaves 29 rows. (300 - 144) / 2
// = 78 centres the screen's 144 columns, and valign bottom keeps rows 150 - 29 = 121 onward.
TEST(Layout, AtFullSizeThePictureIsCutToItsArea) {
    // At 1:1 the window kept is the part that shows in the rows left.
    ComposeSettings settings = settings_of({{"scale", "none"}, {"valign", "bottom"}, {"text", "Hi"}, {"text-layout", "above"}});
    Composer composer = composed_file(fixtures + "/logo.png", settings);
    const Window w = window_for(composer, settings);
    // Comparing the fields as vectors prints all four on a failure.
    EXPECT_EQ((std::vector{w.x, w.y, w.width, w.height}), (std::vector<std::uint32_t>{78, 121, 144, 29}));
    Rendered shown = rendered("logo.png", settings);
    // "Hi" is 12 pixels wide, centred in the first row band. Rows 0 to 10, gap row included, must
    // hold nothing else.
    expect_text(shown.ink, {0, 0, W, 11}, {{find_font("fixed-6x10"), U"Hi", (W - 12) / 2, 0}}, "1:1");
    // Checks that the picture's ink reaches below row 11, the first row of its area.
    EXPECT_GT(ink_bounds(shown.ink, {0, 11, W, 29}).bottom, 11);
}

// fit_to_screen must cut an area to the screen. x -10 with width 200 becomes columns 0 to W - 1,
// and rows 30 to 79 become the 10 rows 30 to 39. Rows -5 to 14 become rows 0 to 14, and columns
// from 100 run to the edge.
TEST(Layout, AnAreaPastTheScreenIsCutToIt) {
    ComposeSettings plain = settings_of({});
    Composer composer = composed_file(fixtures + "/logo.png", plain);
    finish_composer(composer);
    // Each call returns a whole W * H screen, so areas are compared by their full results.
    const auto fitted = [&](ScreenArea area) { return fit_to_screen(composer.reduction, plain.fit, {}, area).ink; };
    EXPECT_EQ(fitted({-10, 30, 200, 50}), fitted({0, 30, W, 10}));
    EXPECT_EQ(fitted({100, -5, 1000, 20}), fitted({100, 0, W - 100, 15}));
    const auto paper = std::vector<std::uint8_t>(static_cast<std::size_t>(W) * H, 0);
    // An area starting at column W lies wholly off screen and leaves only paper. The next check
    // shows that a real area does not, so this comparison means something.
    EXPECT_EQ(fitted({W, 0, 10, H}), paper);
    EXPECT_NE(fitted({0, 30, W, 10}), paper);
}

// Three 16-row lines take 48 rows, more than the 40 of the screen, so the picture gets no rows.
// The text is placed to end at the bottom: "c" at 24, "b" at 8, and "a" at -8, cut by 8 rows. That
// is also the order of the two warnings.
TEST(Layout, TextThatLeavesNoRoomLeavesNoPicture) {
    Rendered shown = rendered("logo.png", settings_of({{"font", "spleen-8x16"}, {"text", "a\nb\nc"}, {"text-layout", "below"}}));
    EXPECT_EQ(shown.warnings, (std::vector<std::string>{"the screen is all paper: nothing of the picture shows\n",
                                                        "text line 1 is 8 pixels above the top of the screen, and is cut\n"}));
    const Font& font = *find_font("spleen-8x16");
    // The lines are painted into one expected screen, so their order in this list does not matter.
    expect_text(shown.ink, {}, {{&font, U"b", (W - 8) / 2, 8}, {&font, U"c", (W - 8) / 2, 24}, {&font, U"a", (W - 8) / 2, -8}}, "no room");
}

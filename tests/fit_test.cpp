// Fitting colour pictures to the screen: the box filter in linear light, the
// placement, the background, and each way of making the picture one bit.
#include "fitter/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

using namespace bmp2screen;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// A reduction of a width x height picture whose pixel (x, y) is colour(x, y),
// handed over in strips of `strip` rows.
Reduction reduce(std::uint32_t width, std::uint32_t height, const std::function<Rgba(int, int)>& colour,
                 std::uint32_t strip = 7) {
    auto started = start_reduction(width, height);
    EXPECT_TRUE(started.ok());
    Reduction r = std::move(started.value());
    for (std::uint32_t top = 0; top < height; top += strip) {
        const std::uint32_t rows = std::min(strip, height - top);
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t y = top; y < top + rows; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgba c = colour(static_cast<int>(x), static_cast<int>(y));
                rgba.insert(rgba.end(), c.begin(), c.end());
            }
        add_rows(r, top, rows, rgba);
    }
    finish_reduction(r);
    return r;
}

// The screen's ink alone.
std::vector<std::uint8_t> ink_of(const Reduction& r, const FitSettings& s, std::span<const std::uint8_t> window = {}) {
    return fit_to_screen(r, s, window).ink;
}

Rgba grey(std::uint8_t v) { return {v, v, v, 255}; }

// Ink on the screen within [x0, x1) x [y0, y1), as a share.
double ink_share(const std::vector<std::uint8_t>& ink, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += ink[static_cast<std::size_t>(y * 144 + x)];
    return sum / ((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(Fit, PlacesThePictureAsTheScaleAndAlignmentSay) {
    // A black 300 x 150 picture on a white screen.
    const Reduction r = reduce(300, 150, [](int, int) { return grey(0); });
    const struct {
        FitScale scale;
        int halign, valign;
        int x0, x1, y0, y1;  // where the ink must be, exactly
    } cases[] = {
        {FitScale::fit, 0, 0, 32, 112, 0, 40}, {FitScale::fit, -1, 0, 0, 80, 0, 40},
        {FitScale::fit, 1, 1, 64, 144, 0, 40}, {FitScale::stretch, 0, 0, 0, 144, 0, 40},
        {FitScale::none, 0, 0, 0, 144, 0, 40},
    };
    for (const auto& c : cases) {
        FitSettings s;
        s.scale = c.scale;
        s.halign = c.halign;
        s.valign = c.valign;
        const auto ink = ink_of(r, s);
        ASSERT_EQ(ink.size(), 144u * 40);
        const double inside = ink_share(ink, c.x0, c.x1, c.y0, c.y1);
        const double all = std::accumulate(ink.begin(), ink.end(), 0.0);
        EXPECT_EQ(inside, 1.0) << c.x0;
        EXPECT_EQ(all, (c.x1 - c.x0) * (c.y1 - c.y0)) << c.x0;
    }
    // A small picture at 1:1 sits where the alignment puts it: 10 x 4 at the bottom right.
    const Reduction small = reduce(10, 4, [](int, int) { return grey(0); });
    FitSettings s;
    s.scale = FitScale::none;
    s.halign = s.valign = 1;
    const auto ink = ink_of(small, s);
    EXPECT_EQ(ink_share(ink, 134, 144, 36, 40), 1.0);
    EXPECT_EQ(std::accumulate(ink.begin(), ink.end(), 0), 40);
}

TEST(Fit, AveragesInLinearLight) {
    // Black and white stripes one pixel wide, reduced tenfold: linear light
    // averages to half the light, sRGB 188, which a threshold of 128 leaves
    // white; averaging the sRGB values (127.5) would turn it all to ink.
    const Reduction r = reduce(1440, 200, [](int x, int) { return grey(x % 2 ? 255 : 0); });
    FitSettings s;
    s.scale = FitScale::stretch;
    EXPECT_EQ(ink_share(ink_of(r, s), 0, 144, 0, 40), 0.0);
    s.threshold = 189;
    EXPECT_EQ(ink_share(ink_of(r, s), 0, 144, 0, 40), 1.0);
    s.threshold = 187;
    EXPECT_EQ(ink_share(ink_of(r, s), 0, 144, 0, 40), 0.0);
}

TEST(Fit, LaysTransparencyOverTheBackground) {
    // Transparent but for a black square in the middle.
    const Reduction r = reduce(300, 150, [](int x, int y) {
        return x >= 100 && x < 200 && y >= 50 && y < 100 ? grey(0) : Rgba{255, 0, 0, 0};
    });
    FitSettings s;
    const auto on_white = ink_of(r, s);
    EXPECT_GT(ink_share(on_white, 60, 84, 15, 25), 0.99);
    EXPECT_EQ(ink_share(on_white, 0, 50, 0, 40), 0.0);
    s.background[0] = s.background[1] = s.background[2] = 0;
    EXPECT_EQ(ink_share(ink_of(r, s), 0, 144, 0, 40), 1.0);
    // The colour under the transparency never shows: pure red would not be ink at 80.
    s.background[0] = s.background[1] = s.background[2] = 255;
    s.threshold = 80;
    EXPECT_EQ(ink_share(ink_of(r, s), 0, 50, 0, 40), 0.0);
}

TEST(Fit, EachDitheringKeepsTheLightOfAFlatGrey) {
    // The phone's pixels mix light linearly: the share of white dots in a
    // flat grey must be its linear light, for every level.
    double atkinson_white = 0;
    for (int v = 0; v < 256; ++v) {
        const Reduction r = reduce(144, 40, [&](int, int) { return grey(static_cast<std::uint8_t>(v)); }, 40);
        const double c = v / 255.0, light = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        FitSettings s;
        s.scale = FitScale::stretch;
        s.dither = Dither::none;
        EXPECT_EQ(ink_share(ink_of(r, s), 0, 144, 0, 40), v < 128 ? 1.0 : 0.0) << v;
        const struct {
            Dither dither;
            double tolerance;
        } cases[] = {
            {Dither::floyd_steinberg, 0.02},
            {Dither::bayer, 1.0 / 64},  // one step of the 8 x 8 matrix
        };
        for (const auto& d : cases) {
            s.dither = d.dither;
            const auto ink = ink_of(r, s);
            EXPECT_NEAR(1 - ink_share(ink, 0, 144, 0, 40), light, d.tolerance) << v << " " << static_cast<int>(d.dither);
            s.invert = true;
            EXPECT_NEAR(ink_share(ink_of(r, s), 0, 144, 0, 40), 1 - ink_share(ink, 0, 144, 0, 40), 1e-9);
            s.invert = false;
        }
        // Atkinson passes on six eighths of the error, by design: greys
        // from 11 % to 38 % of white's light keep it within 0.05, and up to
        // 60 % within 0.1; darker ones go darker and lighter ones lighter, up
        // to all ink below 6 % and all paper above 85 %.
        s.dither = Dither::atkinson;
        const double white = 1 - ink_share(ink_of(r, s), 0, 144, 0, 40);
        if (light > 0.11 && light < 0.38) {
            EXPECT_NEAR(white, light, 0.05) << v;
        }
        if (light < 0.6) {
            EXPECT_NEAR(white, light, 0.1) << v;
        }
        EXPECT_NEAR(white, light, 0.17) << v;
        if (light < 0.06) {
            EXPECT_EQ(white, 0) << v;
        }
        if (light > 0.85) {
            EXPECT_EQ(white, 1) << v;
        }
        EXPECT_GE(white, atkinson_white - 0.01) << v;  // no lighter grey gives fewer white dots
        atkinson_white = white;
    }
    // Bayer's 8 x 8 pattern: every tile of a flat grey holds the same dots,
    // here sRGB 128, 21.6 % of white's light: 14 of the 64.
    const Reduction mid = reduce(144, 40, [](int, int) { return grey(128); });
    FitSettings s;
    s.scale = FitScale::stretch;
    s.dither = Dither::bayer;
    const auto ink = ink_of(mid, s);
    EXPECT_EQ(ink_share(ink, 0, 8, 0, 8), 50 / 64.0);
    EXPECT_EQ(ink_share(ink, 8, 16, 8, 16), 50 / 64.0);
}

TEST(Fit, ReadsALargePictureAtFullSizeThroughItsWindowAtEveryTurn) {
    // 2000 x 1000 of columns black and white by turns, reduced 3-fold
    // across and twice down, so 1:1 needs the window's own pixels: the
    // middle 144 x 40 of the picture as turned. Turned a quarter, it is
    // 1000 x 2000, whose middle is picture columns 980 to 1019 and rows
    // 428 to 571.
    const struct {
        Rotation turn;
        std::uint32_t strip, x, y, width, height;
    } cases[] = {
        {Rotation::none, 64, 928, 480, 144, 40},
        {Rotation::quarter, 100, 980, 428, 40, 144},
        {Rotation::half, 64, 928, 480, 144, 40},
        {Rotation::three_quarters, 100, 980, 428, 40, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.turn));
        const Reduction r = reduce(2000, 1000, [](int x, int) { return grey(x % 2 ? 255 : 0); }, c.strip);
        EXPECT_EQ(r.factor_x, 3u);
        EXPECT_EQ(r.factor_y, 2u);
        FitSettings s;
        s.scale = FitScale::none;
        s.rotate = c.turn;
        const Window w = window_at_full_size(r, s);
        EXPECT_EQ(w.x, c.x);
        EXPECT_EQ(w.y, c.y);
        EXPECT_EQ(w.width, c.width);
        EXPECT_EQ(w.height, c.height);
        std::vector<std::uint8_t> window;
        for (std::uint32_t y = 0; y < w.height; ++y)
            for (std::uint32_t x = 0; x < w.width; ++x) {
                const Rgba colour = grey((w.x + x) % 2 ? 255 : 0);
                window.insert(window.end(), colour.begin(), colour.end());
            }
        // Each screen pixel shows the window's column that the turn brings
        // there (turned clockwise, as TurnsAndMirrorsBeforeFitting pins).
        const auto ink = ink_of(r, s, window);
        int wrong = 0;
        for (int v = 0; v < 40; ++v)
            for (int u = 0; u < 144; ++u) {
                int column = u;
                if (c.turn == Rotation::quarter) column = v;
                if (c.turn == Rotation::half) column = 143 - u;
                if (c.turn == Rotation::three_quarters) column = 39 - v;
                const bool black = (w.x + static_cast<std::uint32_t>(column)) % 2 == 0;
                wrong += ink[static_cast<std::size_t>(v * 144 + u)] != (black ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0);
        // Without the window nothing is drawn rather than a wrong picture.
        const auto blank = ink_of(r, s);
        EXPECT_EQ(std::accumulate(blank.begin(), blank.end(), 0), 0);
    }
}

TEST(Fit, RefusesSizesThatNoPictureHas) {
    // A value that is no whole number is the bindings' to refuse (tests/npm).
    const struct {
        std::uint32_t width, height;
        const char* message;
    } cases[] = {
        {0, 10, "the picture's width is not a whole number from 1 to 1048576\n"},
        {10, 0, "the picture's height is not a whole number from 1 to 1048576\n"},
        {1048577, 1, "the picture's width is not a whole number from 1 to 1048576\n"},
        {2097152, 0, "the picture's width is not a whole number from 1 to 1048576\n"},
        {1, 4294967295, "the picture's height is not a whole number from 1 to 1048576\n"},
    };
    for (const auto& c : cases) {
        const auto r = start_reduction(c.width, c.height);
        ASSERT_FALSE(r.ok()) << c.width << " x " << c.height;
        EXPECT_EQ(r.failure().message, c.message);
    }
}

TEST(Fit, RefusesStripsThatAreNotRowsOfThePicture) {
    auto started = start_reduction(10, 10);
    ASSERT_TRUE(started.ok());
    Reduction& r = started.value();
    const struct {
        std::uint32_t top;
        std::uint64_t bytes;
        const char* message;  // none: taken
    } cases[] = {
        {0, 400, nullptr},
        {9, 40, nullptr},
        {10, 40, "row 10 is not a row of the 10 x 10 picture\n"},
        {4294967295, 0, "row 4294967295 is not a row of the 10 x 10 picture\n"},
        {0, 41, "the strip holds 41 bytes, not whole rows of 40 bytes\n"},
        {8, 120, "the strip's 3 rows from row 8 go past the bottom of the 10 x 10 picture\n"},
    };
    for (const auto& c : cases) {
        const auto refused = check_rows(r, c.top, c.bytes);
        EXPECT_EQ(refused ? refused->message : "", c.message ? c.message : "") << c.top << ", " << c.bytes;
    }
    EXPECT_EQ(not_a_row(r, "1.5").message, "row 1.5 is not a row of the 10 x 10 picture\n");
    finish_reduction(r);
    const auto finished = check_rows(r, 0, 40);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->message, "the picture is finished: it takes no more rows\n");
}

TEST(Fit, KeepsAnyPictureWithinTheBound) {
    // Each axis its own factor: a panorama, a 1 x N and the largest square
    // all stay under the bound, which the worst sizes come close to. Down,
    // a picture keeps as many rows as its columns leave room for, up to
    // 4 x 144 for a picture turned a quarter.
    const struct {
        std::uint32_t width, height, factor_x, factor_y, columns, rows;
    } cases[] = {
        {1048576, 127, 1820, 1, 577, 127}, {127, 1048576, 1, 1820, 127, 577}, {1048576, 1048576, 1820, 1820, 577, 577},
        {1, 1048576, 1, 1820, 1, 577},     {1151, 319, 1, 1, 1151, 319},      {1152, 320, 2, 1, 576, 320},
        {32767, 150, 56, 1, 586, 150},     {65535, 159, 113, 1, 580, 159},    {1151, 1151, 1, 4, 1151, 288},
        {4000, 3000, 6, 6, 667, 500},
    };
    for (const auto& c : cases) {
        const auto started = start_reduction(c.width, c.height);
        ASSERT_TRUE(started.ok()) << c.width << " x " << c.height;
        const Reduction& r = started.value();
        EXPECT_EQ(r.factor_x, c.factor_x) << c.width << " x " << c.height;
        EXPECT_EQ(r.factor_y, c.factor_y) << c.width << " x " << c.height;
        EXPECT_EQ(r.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(r.rows, c.rows) << c.width << " x " << c.height;
        EXPECT_LE(r.blocks.size * sizeof(float) + r.band.size * sizeof(double), reduction_bound_bytes);
    }
    EXPECT_LT(reduction_bound_bytes, std::uint64_t{6} << 20);
}

TEST(Fit, FitsAPanoramaAndATallStripAsTheirHalves) {
    // 20000 x 100, black on its left half: reduced 34-fold across, 1-fold
    // down, fitted as 144 x 1 in row 19, ink on the left half only.
    const Reduction wide = reduce(
        20000, 100, [](int x, int) { return grey(x < 10000 ? 0 : 255); }, 50);
    FitSettings s;
    const auto ink = ink_of(wide, s);
    EXPECT_EQ(ink_share(ink, 0, 72, 19, 20), 1.0);
    EXPECT_EQ(ink_share(ink, 72, 144, 19, 20), 0.0);
    EXPECT_EQ(std::accumulate(ink.begin(), ink.end(), 0), 72);
    // 3 x 30000, black on its upper half: 1 x 40 in column 71.
    const Reduction tall = reduce(
        3, 30000, [](int, int y) { return grey(y < 15000 ? 0 : 255); }, 1000);
    const auto ink2 = ink_of(tall, s);
    EXPECT_EQ(ink_share(ink2, 71, 72, 0, 20), 1.0);
    EXPECT_EQ(ink_share(ink2, 71, 72, 20, 40), 0.0);
    EXPECT_EQ(std::accumulate(ink2.begin(), ink2.end(), 0), 20);
}

TEST(Fit, FinishesOnceAndTakesNoRowAfterwards) {
    // A second finish must not divide the averages again, nor late rows add to them.
    Reduction r = reduce(300, 150, [](int, int) { return grey(0); });
    const auto first = ink_of(r, FitSettings{});
    finish_reduction(r);
    const std::vector<std::uint8_t> white(300 * 4 * 150, 255);
    add_rows(r, 0, 150, white);
    EXPECT_EQ(ink_of(r, FitSettings{}), first);
    EXPECT_EQ(std::accumulate(first.begin(), first.end(), 0), 80 * 40);
}

namespace {

// A small deterministic noise from -1 to 1.
double noise(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffff) / 32767.5 - 1;
}

// How much of a pixel at (x, y) a shape covers, from 4 x 4 samples: the
// smoothed edge that anti-aliased drawing gives.
double covered(int x, int y, const std::function<bool(double, double)>& inside) {
    int n = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) n += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
    return n / 16.0;
}

// Letter-like strokes: rings, bars and slants 6 px thick, in rows of 18 px.
bool in_text(double x, double y) {
    const double cell_x = std::fmod(x, 30), row = std::floor(y / 30), cell_y = std::fmod(y, 30);
    if (cell_y < 4 || cell_y > 26 || x < 6 || x > 594) return false;
    const int glyph = static_cast<int>(x / 30 + row * 7) % 4;
    const double cx = cell_x - 15, cy = cell_y - 15;
    switch (glyph) {
    case 0: return std::abs(std::hypot(cx, cy) - 8) < 3;                 // o
    case 1: return std::abs(cx) < 3 || (cy < -7 && std::abs(cx) < 9);    // T
    case 2: return std::abs(cx - cy * 0.45) < 3;                         // slash
    default: return std::abs(cx + 6) < 3 || std::abs(cy - 8) < 3.5;      // L
    }
}

}  // namespace

TEST(Fit, AutoThresholdsFewTonesAndDithersMany) {
    const struct {
        const char* picture;
        std::uint32_t width, height;
        std::function<Rgba(int, int)> colour;
        Dither method;
        std::string why;
        FitScale scale = FitScale::stretch;
    } cases[] = {
        {"a two-colour logo", 600, 200,
         [](int x, int y) {
             const bool ink = std::hypot(x - 150, y - 100) < 70 || (x > 280 && x < 560 && y > 60 && y < 140);
             return ink ? Rgba{20, 40, 140, 255} : Rgba{250, 250, 250, 255};
         },
         Dither::none, "few tones"},
        // Cream on white is a border of near tones, and the box filter at
        // 5.4 blends every border: still flat areas, and few tones.
        {"a logo on a cream panel, unsmoothed", 433, 217,
         [](int x, int y) {
             if (x < 6 || y < 6 || x > 426 || y > 210) return Rgba{0, 0, 0, 0};
             if (std::hypot(x - 300, y - 108) < 72) return Rgba{110, 10, 20, 255};
             if (x > 29 && x < 188 && y > 29 && y < 188)
                 return x > 86 && x < 131 && y > 86 && y < 131 ? Rgba{200, 230, 250, 255} : Rgba{16, 24, 64, 255};
             return Rgba{248, 240, 216, 255};
         },
         Dither::none, "few tones", FitScale::fit},
        {"a one-bit picture", 144, 40, [](int x, int y) { return grey((x / 3 + y / 5) % 2 ? 255 : 0); }, Dither::none,
         "few tones"},
        {"anti-aliased text", 600, 180,
         [](int x, int y) {
             const auto v = static_cast<std::uint8_t>(std::lround(255 * (1 - covered(x, y, in_text))));
             return grey(v);
         },
         Dither::none, "few tones"},
        // A badge logo as GNOME's and libxslt's are drawn: a black frame and
        // anti-aliased lettering on white, beside a shaded panel (a
        // gradient over a fifth of the picture) that spreads its tones
        // over many levels; paper, ink and the ramps between them are most
        // of the rest.
        {"an anti-aliased badge with a shaded panel", 600, 200,
         [](int x, int y) {
             if (x < 6 || y < 6 || x >= 594 || y >= 194) return grey(0);
             if (x >= 30 && x < 170 && y >= 30 && y < 170)
                 return grey(static_cast<std::uint8_t>(235 - (y - 30) * 140 / 139));
             if (x < 200) return grey(255);
             const auto v = static_cast<std::uint8_t>(std::lround(255 * (1 - covered(x - 200, y, in_text))));
             return grey(v);
         },
         Dither::none, "few tones"},
        {"a gradient", 600, 200, [](int x, int) { return grey(static_cast<std::uint8_t>(x * 255 / 599)); },
         Dither::floyd_steinberg, "many tones"},
        {"a noisy scene", 600, 200,
         [](int x, int y) {
             // Sky over hills, a sun, and the grain of a photograph.
             double v = y < 80 + 30 * std::sin(x / 60.0) ? 200 - y / 2.0 : 90 + 40 * std::sin(x / 25.0 + y / 40.0);
             if (std::hypot(x - 450, y - 40) < 25) v = 250;
             v += 25 * noise(x, y);
             const auto level = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
             return Rgba{level, static_cast<std::uint8_t>(level * 0.9), static_cast<std::uint8_t>(level * 0.8), 255};
         },
         Dither::floyd_steinberg, "many tones"},
        // Dim and low in contrast, as a photograph of the moon's surface: all
        // its tones within 20 levels, as few bands as a logo's, but slopes
        // everywhere.
        {"a dim, flat photograph", 600, 200,
         [](int x, int y) {
             const double v = 60 + 7 * std::sin(x / 4.0) * std::sin(y / 3.0) + 2 * noise(x, y);
             return grey(static_cast<std::uint8_t>(v));
         },
         Dither::floyd_steinberg, "many tones"},
    };
    for (const auto& c : cases) {
        const Reduction r = ::reduce(c.width, c.height, c.colour, 50);
        FitSettings s;
        s.scale = c.scale;
        const FittedScreen screen = fit_to_screen(r, s);
        EXPECT_EQ(screen.method, c.method) << c.picture;
        EXPECT_EQ(screen.why, c.why) << c.picture;
        // Auto gives exactly what the method it took gives when named: the
        // threshold at the picture's own cut, which is 128 here for the
        // pictures of black or navy on white.
        s.dither = c.method;
        const FittedScreen named = fit_to_screen(r, s);
        if (c.method != Dither::none) {
            EXPECT_EQ(named.ink, screen.ink) << c.picture;
        }
        EXPECT_EQ(named.method, c.method);
        EXPECT_EQ(named.why, "") << c.picture;
    }
}

TEST(Fit, FillCoversTheScreenAndCropsByTheAlignment) {
    // 300 x 50, black on its left half: filled to 240 x 40, so that 96
    // columns overflow; the alignment says which part shows.
    const Reduction r = reduce(300, 50, [](int x, int) { return grey(x < 150 ? 0 : 255); });
    const struct {
        int halign, ink_columns;
    } across[] = {{-1, 120}, {0, 72}, {1, 24}};
    for (const auto& c : across) {
        FitSettings s;
        s.scale = FitScale::fill;
        s.halign = c.halign;
        const auto ink = ink_of(r, s);
        EXPECT_EQ(ink_share(ink, 0, c.ink_columns, 0, 40), 1.0) << c.halign;
        EXPECT_EQ(ink_share(ink, c.ink_columns, 144, 0, 40), 0.0) << c.halign;
    }
    // 100 x 100, black on its upper quarter: 144 x 144, 104 rows overflow.
    const Reduction square = reduce(100, 100, [](int, int y) { return grey(y < 25 ? 0 : 255); });
    const struct {
        int valign, ink_rows;
    } down[] = {{-1, 36}, {0, 0}, {1, 0}};
    for (const auto& c : down) {
        FitSettings s;
        s.scale = FitScale::fill;
        s.valign = c.valign;
        const auto ink = ink_of(square, s);
        EXPECT_EQ(std::accumulate(ink.begin(), ink.end(), 0), c.ink_rows * 144) << c.valign;
        if (c.ink_rows) {
            EXPECT_EQ(ink_share(ink, 0, 144, 0, c.ink_rows), 1.0) << c.valign;
        }
    }
    // However long the picture, only what shows is worked out.
    const Reduction strip = reduce(1, 100000, [](int, int y) { return grey(y < 50000 ? 0 : 255); }, 5000);
    FitSettings s;
    s.scale = FitScale::fill;
    s.valign = -1;
    EXPECT_EQ(ink_share(ink_of(strip, s), 0, 144, 0, 40), 1.0);
}

TEST(Fit, TurnsAndMirrorsBeforeFitting) {
    // A picture whose pixel at (x, y) shows where it came from; at 1:1 the
    // screen must show the picture as turned clockwise, then mirrored.
    const auto code = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13) % 256); };
    const Reduction wide = reduce(144, 40, [&](int x, int y) { return grey(code(x, y)); });
    const Reduction tall = reduce(40, 144, [&](int x, int y) { return grey(code(x, y)); });
    for (const Rotation turn : {Rotation::none, Rotation::quarter, Rotation::half, Rotation::three_quarters})
        for (const Flip flip : {Flip::none, Flip::horizontal, Flip::vertical}) {
            const bool sideways = turn == Rotation::quarter || turn == Rotation::three_quarters;
            for (const FitScale scale : {FitScale::none, FitScale::stretch}) {
                FitSettings s;
                s.scale = scale;
                s.rotate = turn;
                s.flip = flip;
                s.dither = Dither::none;
                for (const int threshold : {60, 128, 200}) {
                    s.threshold = threshold;
                    const auto ink = ink_of(sideways ? tall : wide, s);
                    int wrong = 0;
                    for (int v = 0; v < 40; ++v)
                        for (int u = 0; u < 144; ++u) {
                            // Undo the mirror, then the turn.
                            const int mu = flip == Flip::horizontal ? 143 - u : u;
                            const int mv = flip == Flip::vertical ? 39 - v : v;
                            int x = mu, y = mv;  // in the picture: 144 x 40, or 40 x 144 when sideways
                            if (turn == Rotation::quarter) x = mv, y = 143 - mu;
                            if (turn == Rotation::half) x = 143 - mu, y = 39 - mv;
                            if (turn == Rotation::three_quarters) x = 39 - mv, y = mu;
                            wrong += ink[static_cast<std::size_t>(v * 144 + u)] != (code(x, y) < threshold);
                        }
                    EXPECT_EQ(wrong, 0) << static_cast<int>(turn) << " " << static_cast<int>(flip) << " "
                                        << static_cast<int>(scale) << " " << threshold;
                }
            }
        }
    // Fitted: a 300 x 100 picture, black in its top left 60 x 60, turned a
    // quarter, is 13 x 40 from column 65, each column 100 / 13 of the
    // turned picture's: the black is at its top right, columns 70.2 to 78
    // and rows 0 to 8.
    const Reduction marked = reduce(300, 100, [](int x, int y) { return grey(x < 60 && y < 60 ? 0 : 255); });
    FitSettings s;
    s.rotate = Rotation::quarter;
    auto ink = ink_of(marked, s);
    EXPECT_EQ(ink_share(ink, 70, 78, 0, 8), 1.0);
    EXPECT_EQ(std::accumulate(ink.begin(), ink.end(), 0), 8 * 8);
    s.flip = Flip::horizontal;  // now at its top left, columns 65 to 72.8
    ink = ink_of(marked, s);
    EXPECT_EQ(ink_share(ink, 65, 73, 0, 8), 1.0);
    EXPECT_EQ(std::accumulate(ink.begin(), ink.end(), 0), 8 * 8);
}

TEST(Fit, AdjustsTonesOnLightnessBeforeTheOneBit) {
    // Ramps across the screen, one level a column from `from`.
    const auto ramp = [](int from) {
        return reduce(144, 40, [from](int x, int) { return grey(static_cast<std::uint8_t>(from + x)); });
    };
    const Reduction mid = ramp(56);  // 56 to 199
    const Reduction dim = ramp(0);   // 0 to 143
    const struct {
        const Reduction* picture;
        int brightness, contrast;
        Levels levels;
        int threshold, ink_columns;  // ink in columns [0, ink_columns), none after
    } cases[] = {
        {&mid, 0, 0, Levels::none, 128, 72},
        {&mid, 20, 0, Levels::none, 128, 21},    // 51 levels lighter: below 77
        {&mid, -20, 0, Levels::none, 128, 123},  // 51 levels darker: below 179
        {&mid, 100, 0, Levels::none, 255, 0},
        {&mid, -100, 0, Levels::none, 1, 144},
        // Steeper about the middle: 127.5 + (v - 127.5) x tan 67.5 degrees
        // is below 200 for v below 157.53.
        {&mid, 0, 50, Levels::none, 200, 102},
        {&mid, 0, 100, Levels::none, 250, 72},  // upright: a threshold at the middle
        {&mid, 0, -100, Levels::none, 128, 144},  // flat: all 127.5
        {&mid, 0, -100, Levels::none, 127, 0},
        // Levels stretch 0 to 143 over 0 to 255: below 128 is below 71.7.
        {&dim, 0, 0, Levels::none, 128, 128},
        {&dim, 0, 0, Levels::automatic, 128, 72},
    };
    for (const auto& c : cases) {
        FitSettings s;
        s.scale = FitScale::stretch;
        s.dither = Dither::none;
        s.brightness = c.brightness;
        s.contrast = c.contrast;
        s.levels = c.levels;
        s.threshold = c.threshold;
        const auto ink = ink_of(*c.picture, s);
        const std::string what = std::to_string(c.brightness) + " " + std::to_string(c.contrast) + " " +
                                 std::to_string(static_cast<int>(c.levels)) + " " + std::to_string(c.threshold);
        if (c.ink_columns > 0) {
            EXPECT_EQ(ink_share(ink, 0, c.ink_columns, 0, 40), 1.0) << what;
        }
        EXPECT_EQ(std::accumulate(ink.begin(), ink.end(), 0), c.ink_columns * 40) << what;
    }
    // A dithering keeps the adjusted light: contrast -100 makes a flat
    // sRGB 127.5, 21.4 % of white's light.
    FitSettings s;
    s.scale = FitScale::stretch;
    s.dither = Dither::floyd_steinberg;
    s.contrast = -100;
    EXPECT_NEAR(1 - ink_share(ink_of(mid, s), 0, 144, 0, 40), 0.214, 0.02);
    // Levels make a dim picture's lightest white: the light of 0 to 143
    // dithered as it is, then of the levels stretched to 0 to 255.
    const auto light = [](double level) {
        const double c = level / 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double as_is = 0, stretched = 0;
    for (int v = 0; v < 144; ++v) {
        as_is += light(v) / 144;
        stretched += light(v * 255 / 143.0) / 144;
    }
    s.contrast = 0;
    EXPECT_NEAR(1 - ink_share(ink_of(dim, s), 0, 144, 0, 40), as_is, 0.02);
    s.levels = Levels::automatic;
    EXPECT_NEAR(1 - ink_share(ink_of(dim, s), 0, 144, 0, 40), stretched, 0.02);
    EXPECT_GT(stretched, as_is * 2);
}

// Under automatic's threshold the cut lies halfway, in linear light, between
// the picture's own paper and ink: a vertical black stroke on white that
// covers half or more of a screen column stays ink at 2, 3 and 4 times the
// screen's size (at a fixed sRGB 128, whose light is 0.22, each went to
// paper), one covering less stays paper, and a threshold given still cuts
// where it says.
TEST(Fit, AutoThresholdCutsBetweenThePicturesOwnPaperAndInk) {
    const struct {
        int times, from, to;  // the stroke's picture columns [from, to)
        int column;           // the screen column it covers most
        bool ink;
    } cases[] = {
        {2, 20, 21, 10, true},   // half of column 10
        {3, 30, 32, 10, true},   // two thirds
        {4, 40, 42, 10, true},   // half
        {4, 41, 43, 10, true},   // half, inside the column
        {3, 30, 31, 10, false},  // a third
        {4, 40, 41, 10, false},  // a quarter
    };
    for (const auto& c : cases) {
        const auto w = static_cast<std::uint32_t>(144 * c.times), h = static_cast<std::uint32_t>(40 * c.times);
        // The stroke runs down the left half, beside a black block that
        // makes the picture's ink a tone of its own.
        const Reduction r = reduce(w, h, [&](int x, int y) {
            const bool stroke = x >= c.from && x < c.to && y < static_cast<int>(h) / 2;
            const bool block = x >= static_cast<int>(w) - 8 * c.times;
            return grey(stroke || block ? 0 : 255);
        });
        FittedScreen screen = fit_to_screen(r, FitSettings{});
        ASSERT_EQ(screen.method, Dither::none);
        EXPECT_EQ(screen.ink[static_cast<std::size_t>(5 * 144 + c.column)], c.ink ? 1 : 0)
            << c.times << "x, columns " << c.from << " to " << c.to;
        EXPECT_EQ(screen.ink[static_cast<std::size_t>(5 * 144 + c.column + 1)], 0) << c.times << "x";
        EXPECT_EQ(screen.ink[static_cast<std::size_t>(30 * 144 + c.column)], 0) << c.times << "x";
        EXPECT_EQ(screen.ink[static_cast<std::size_t>(5 * 144 + 140)], 1) << c.times << "x";
        // Given, the threshold cuts where it says, 128 too.
        FitSettings given;
        given.threshold = 128;
        given.threshold_given = true;
        EXPECT_EQ(ink_of(r, given)[static_cast<std::size_t>(5 * 144 + c.column)], 0) << c.times << "x";
    }
}

// A sign drawn in greys all lighter than 128 (ink 190 on paper 245, edges
// anti-aliased between) shows under automatic's threshold; a threshold given
// at 128 leaves it blank, and that blank screen is warned.
TEST(Fit, AutoThresholdShowsAPaleSignAndABlankScreenIsWarned) {
    const Reduction r = reduce(288, 80, [](int x, int y) {
        if (y < 20 || y >= 60) return grey(245);
        if (x >= 40 && x < 120) return grey(190);  // the sign's ink
        if (x == 39 || x == 120) return grey(220);  // an anti-aliased edge
        return grey(245);
    });
    const FittedScreen pale = fit_to_screen(r, FitSettings{});
    ASSERT_EQ(pale.method, Dither::none);
    EXPECT_EQ(ink_share(pale.ink, 20, 60, 10, 30), 1.0);
    EXPECT_EQ(ink_share(pale.ink, 0, 19, 0, 40) + ink_share(pale.ink, 61, 144, 0, 40), 0.0);
    EXPECT_EQ(pale.warning, "");
    FitSettings given;
    given.threshold = 128;
    given.threshold_given = true;
    const FittedScreen blank = fit_to_screen(r, given);
    EXPECT_EQ(std::accumulate(blank.ink.begin(), blank.ink.end(), 0), 0);
    EXPECT_EQ(blank.warning, "the screen is all paper: nothing of the picture shows\n");
    // All ink, by a black picture stretched over the screen.
    FitSettings stretched;
    stretched.scale = FitScale::stretch;
    EXPECT_EQ(fit_to_screen(reduce(50, 50, [](int, int) { return grey(0); }), stretched).warning,
              "the screen is all ink: nothing of the picture shows\n");
    // One pixel of either is no blank screen.
    std::vector<std::uint8_t> ink(144 * 40, 0);
    ink[77] = 1;
    EXPECT_EQ(blank_warning(ink), "");
    ink.assign(ink.size(), 1);
    ink[77] = 0;
    EXPECT_EQ(blank_warning(ink), "");
}

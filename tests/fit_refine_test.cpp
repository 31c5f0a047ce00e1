// The direct binary search that refines Floyd-Steinberg (`refine`): it only
// swaps, so it keeps every count of white dots; it brings the screen nearer
// the picture as the eye sees it; `refine: none` is Floyd-Steinberg as it
// was; and it gives the same dots on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fitter/fit.h"

using namespace bmp2screen;

namespace {

constexpr int columns = 144, rows = 40;

// A photograph-like picture: waves of colour, and noise from a fixed sequence.
std::vector<std::uint8_t> plasma_rgba(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int wave = static_cast<int>(128 + 60 * std::sin(x / 23.0) * std::cos(y / 17.0) +
                                              50 * std::sin((x + 2.0 * y) / 61.0));
            const int level = std::clamp(wave + static_cast<int>(noise >> 27) - 16, 0, 255);
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(level);
            p[1] = static_cast<std::uint8_t>(level * 7 / 8);
            p[2] = static_cast<std::uint8_t>(255 - level / 2);
            p[3] = 255;
        }
    return rgba;
}

Reduction reduced(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    auto started = start_reduction(width, height);
    EXPECT_TRUE(started.ok());
    Reduction r = std::move(started.value());
    add_rows(r, 0, height, rgba);
    finish_reduction(r);
    return r;
}

FittedScreen fitted(const Reduction& r, FitScale scale, Dither dither, Refine refine) {
    FitSettings s;
    s.scale = scale;
    s.dither = dither;
    s.refine = refine;
    return fit_to_screen(r, s);
}

std::size_t inks(const std::vector<std::uint8_t>& ink) { return static_cast<std::size_t>(std::count(ink.begin(), ink.end(), 1)); }

std::uint64_t hash_of(const std::vector<std::uint8_t>& ink) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const std::uint8_t v : ink) hash = (hash ^ v) * 1099511628211ull;
    return hash;
}

double linear(double srgb) {
    const double c = srgb / 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Both blurred by a Gaussian of 1 px in linear light (over the screen's own
// pixels), compared in CIE L*: the RMSE.
double seen_error(const std::vector<double>& picture, const std::vector<std::uint8_t>& ink) {
    const auto blurred = [](const std::vector<double>& light) {
        std::vector<double> out(light.size());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                double sum = 0, total = 0;
                for (int yy = std::max(0, y - 3); yy <= std::min(rows - 1, y + 3); ++yy)
                    for (int xx = std::max(0, x - 3); xx <= std::min(columns - 1, x + 3); ++xx) {
                        const double w = std::exp(-0.5 * ((xx - x) * (xx - x) + (yy - y) * (yy - y)));
                        sum += w * light[static_cast<std::size_t>(yy * columns + xx)];
                        total += w;
                    }
                out[static_cast<std::size_t>(y * columns + x)] = sum / total;
            }
        return out;
    };
    const auto lstar = [](double y) {
        return y > 0.008856 ? 116 * std::cbrt(y) - 16 : 903.3 * y;
    };
    std::vector<double> screen(ink.size());
    for (std::size_t i = 0; i < ink.size(); ++i) screen[i] = ink[i] ? 0 : 1;
    const auto a = blurred(picture), b = blurred(screen);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (lstar(a[i]) - lstar(b[i])) * (lstar(a[i]) - lstar(b[i]));
    return std::sqrt(sum / static_cast<double>(a.size()));
}

}  // namespace

TEST(Refine, SwapsKeepEveryCountOfWhiteAndFlatGreysTheirLight) {
    for (int v = 0; v < 256; ++v) {
        const std::vector<std::uint8_t> rgba(144 * 40 * 4, static_cast<std::uint8_t>(v));
        std::vector<std::uint8_t> opaque = rgba;
        for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
        const Reduction r = reduced(144, 40, opaque);
        const auto before = fitted(r, FitScale::stretch, Dither::floyd_steinberg, Refine::none).ink;
        const auto after = fitted(r, FitScale::stretch, Dither::floyd_steinberg, Refine::search).ink;
        ASSERT_EQ(inks(after), inks(before)) << v;
        EXPECT_NEAR(1 - static_cast<double>(inks(after)) / (columns * rows), linear(v), 0.01) << v;
    }
    // A picture of many tones, placed or filling the screen, under auto too.
    for (const auto& [width, height, scale] : {std::tuple{576u, 160u, FitScale::stretch}, {300u, 200u, FitScale::fit},
                                              {200u, 300u, FitScale::fill}}) {
        const Reduction r = reduced(width, height, plasma_rgba(width, height));
        for (const Dither d : {Dither::floyd_steinberg, Dither::automatic}) {
            const auto before = fitted(r, scale, d, Refine::none).ink, after = fitted(r, scale, d, Refine::search).ink;
            EXPECT_EQ(inks(after), inks(before)) << width;
            EXPECT_NE(after, before) << width << ": the search moved no dot";
            // Fitted, the picture covers columns 42 to 101: no dot crosses its border.
            if (scale != FitScale::fit) continue;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; x += x == 41 ? 61 : 1) {
                    EXPECT_EQ(after[static_cast<std::size_t>(y * columns + x)],
                              before[static_cast<std::size_t>(y * columns + x)])
                        << x << ", " << y;
                }
        }
    }
}

TEST(Refine, BringsTheScreenNearerThePictureAsTheEyeSeesIt) {
    const auto rgba = plasma_rgba(576, 160);
    // The picture's light at the screen's pixels: 4 x 4 of its own each.
    std::vector<double> picture(columns * rows, 0);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 576; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 576 + x) * 4];
            picture[static_cast<std::size_t>(y / 4 * columns + x / 4)] +=
                (0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2])) / 16;
        }
    const Reduction r = reduced(576, 160, rgba);
    const double before = seen_error(picture, fitted(r, FitScale::stretch, Dither::floyd_steinberg, Refine::none).ink);
    const double after = seen_error(picture, fitted(r, FitScale::stretch, Dither::floyd_steinberg, Refine::search).ink);
    EXPECT_LT(after, 0.9 * before) << before << " " << after;
}

TEST(Refine, NoneIsFloydSteinbergAsItWasAndEveryBuildGivesTheSameDots) {
    // The hashes of the dots: `none`'s are those of Floyd-Steinberg before
    // the search came, and the search's must come out alike natively and in
    // WebAssembly, and on every run.
    const struct {
        std::uint32_t width, height;
        FitScale scale;
        Dither dither;
        std::uint64_t unrefined, refined;
    } cases[] = {
        {576, 160, FitScale::stretch, Dither::floyd_steinberg, 0x773e169a2b03b644, 0x19a78cf897199408},
        {300, 200, FitScale::fit, Dither::automatic, 0xe77bbccf8b6cb6b7, 0xadc4fa33efd8b16b},
    };
    for (const auto& c : cases) {
        const Reduction r = reduced(c.width, c.height, plasma_rgba(c.width, c.height));
        const FittedScreen none = fitted(r, c.scale, c.dither, Refine::none);
        EXPECT_EQ(hash_of(none.ink), c.unrefined) << c.width;
        const FittedScreen search = fitted(r, c.scale, c.dither, Refine::search);
        EXPECT_EQ(hash_of(search.ink), c.refined) << c.width;
        EXPECT_EQ(fitted(r, c.scale, c.dither, Refine::search).ink, search.ink);
        EXPECT_EQ(search.method, Dither::floyd_steinberg);
        EXPECT_EQ(search.why, none.why);
    }
    // The other ways of making one bit take no search.
    const Reduction r = reduced(576, 160, plasma_rgba(576, 160));
    for (const Dither d : {Dither::none, Dither::atkinson, Dither::bayer})
        EXPECT_EQ(fitted(r, FitScale::stretch, d, Refine::search).ink, fitted(r, FitScale::stretch, d, Refine::none).ink);
}

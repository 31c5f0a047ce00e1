// `auto` on real files, taken the way a front end takes them: decoded into
// strips, reduced as they come, fitted at the screen's sizes. The project's
// logo (flat areas, no smoothing, transparent corners) and a JPEG of it
// must come out clean, by the threshold, however they are fitted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/screen_format.h"
#include "composed_file.h"

using namespace bmp2screen;

namespace {

const std::string fixtures = BMP2SCREEN_FIXTURES;

}  // namespace

TEST(FitPicture, AutoThresholdsTheLogoAndItsJpegAtEveryFitting) {
    // fit scales by 3.75, fill by 0.96 and crops, stretch by 0.48 x 0.27,
    // and a quarter turn fits 150 x 300 into 20 x 40.
    FitSettings fit, fill, stretch, turned;
    fill.scale = FitScale::fill;
    stretch.scale = FitScale::stretch;
    turned.rotate = Rotation::quarter;
    for (const char* name : {"logo.png", "logo.jpg"}) {
        Composer r = composed_file(fixtures + "/" + name);
        ASSERT_EQ(picture_width(r), 300u) << name;
        for (const auto& [how, settings] : {std::pair{"fit", fit}, {"fill", fill}, {"stretch", stretch},
                                            {"rotate 90", turned}}) {
            ComposeSettings with;
            with.fit = settings;
            const auto screen = render_screen(r, with, {}, [](std::string_view) {});
            ASSERT_TRUE(screen.ok()) << name << ", " << how;
            EXPECT_EQ(screen.value().method, Dither::none) << name << ", " << how;
            EXPECT_EQ(screen.value().one_bit, "threshold (auto: few tones)") << name << ", " << how;
        }
        // Fitted, the cream panel is paper with no speck: the 80 x 40
        // picture's rows 5 to 34, columns 34 to 36, left of the navy square
        // (column 37 is two thirds navy, and ink).
        const auto screen = render_screen(r, ComposeSettings{}, {}, [](std::string_view) {});
        ASSERT_TRUE(screen.ok()) << name;
        int ink = 0;
        for (int y = 5; y < 35; ++y)
            for (int x = 34; x < 37; ++x) ink += screen.value().ink[static_cast<std::size_t>(y * screen_width + x)];
        EXPECT_EQ(screen.value().ink[static_cast<std::size_t>(20 * screen_width + 37)], 1) << name;
        EXPECT_EQ(ink, 0) << name;
    }
}

// Pictures as one byte a pixel, to and from bitmaps.
#include "bitmap/ink.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bitmap/mono_bitmap.h"
#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

TEST(Ink, RoundTripsThroughBitmapsOfEveryRowOrder) {
    // The fixed seed makes every run draw the same pictures. The sizes include widths that are not
    // multiples of 8 (7, 9 and 33) and the 144 x 40 screen.
    std::mt19937 rng(3);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {8, 8}, {9, 2}, {33, 5}, {144, 40}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Picture picture = draw(w, h, [&](int, int) { return rng() % 2 == 0; });
        std::vector<std::uint8_t> ink;
        for (const auto& row : picture)
            for (const char c : row) ink.push_back(c == '#' ? static_cast<std::uint8_t>(1 + rng() % 255) : 0);
        // The bitmap built from the ink is bottom-up and uses the padded row stride.
        const auto bitmap = bitmap_from_ink(w, h, ink);
        ASSERT_TRUE(bitmap.ok()) << bitmap.failure().message;
        const MonoBitmap& b = bitmap.value();
        EXPECT_FALSE(b.top_down);
        EXPECT_EQ(b.row_stride, padded_stride(w));
        EXPECT_EQ(picture_hex(picture), reference_hex(b));
        // Bits and bytes past the last column are 0, as the document reader leaves them.
        for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y)
            for (std::size_t x = static_cast<std::size_t>(w); x < 8 * b.row_stride; ++x)
                EXPECT_EQ(b.pixels.data[y * b.row_stride + x / 8] >> (7 - x % 8) & 1, 0) << x;

        // Back to ink, from this bitmap and from a top-down one with an odd stride.
        std::vector<std::uint8_t> back(ink.size(), 7);
        // `back` starts filled with 7, so every byte must be written, and each byte must come back
        // as exactly 1 or 0.
        ink_of(b, back);
        BmpFields fields;
        fields.width = w;
        // A negative height makes the BMP top-down. Its rows are one byte longer than row_bytes(w)
        // would need.
        fields.height = -h;
        fields.pixels = store_rows(picture, true, row_bytes(w) + 1, 0x5A);
        fields.size_image = static_cast<std::uint32_t>(fields.pixels.size());
        const auto top_down = read_mono_bitmap(build_bmp(fields), "t.bmp", [](std::string_view) {});
        ASSERT_TRUE(top_down.ok());
        std::vector<std::uint8_t> from_top(ink.size(), 7);
        ink_of(top_down.value(), from_top);
        for (std::size_t i = 0; i < ink.size(); ++i) {
            EXPECT_EQ(back[i], ink[i] != 0) << i;
            EXPECT_EQ(from_top[i], ink[i] != 0) << i;
        }
    }
}

// The number of bytes needed is worked out without overflow: 2147483647 x 2147483647 = 2^62 - 2^32
// + 1 = 4611686014132420609. A 3 x 3 picture needs 9 bytes, one more than the 8 given.
TEST(Ink, RefusesSizesAndLengthsThatGiveNoPicture) {
    // Numbers that are no whole numbers are the module's to refuse, before
    // they become sizes (tests/npm).
    const struct {
        std::int32_t width, height;
        std::size_t ink;
        const char* message;
    } cases[] = {
        {0, 3, 0, "width 0 is not a whole number from 1 to 2147483647\n"},
        {3, -1, 0, "height -1 is not a whole number from 1 to 2147483647\n"},
        {-2147483647 - 1, 1, 0, "width -2147483648 is not a whole number from 1 to 2147483647\n"},
        {3, 3, 8, "the ink holds 8 bytes, but a 3 x 3 picture needs 9\n"},
        {2147483647, 2147483647, 1,
         "the ink holds 1 bytes, but a 2147483647 x 2147483647 picture needs "
         "4611686014132420609\n"},
    };
    for (const auto& c : cases) {
        // The ink is all zero bytes, as many as the case gives. Only its length matters here.
        const std::vector<std::uint8_t> ink(c.ink);
        const auto r = bitmap_from_ink(c.width, c.height, ink);
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.failure().message, c.message);
    }
}

// The picture files that screen2bmp writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bitmap/bitmap_writer.h"
#include "bitmap/bmp_headers.h"
#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

namespace {

// Writes the bitmap to an anonymous temporary file and reads it back whole. ftell after writing
// gives the size, and rewind comes before reading. Resizing to what fread returned makes a short
// read show up as a size mismatch.
template <class Write>
std::string written(Write write, const MonoBitmap& bitmap) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(f);
    EXPECT_TRUE(write(f, bitmap));
    std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    return s;
}

// 10 x 5 with '#' as ink and '.' as paper. At 10 pixels wide, each row needs 2 bytes with 6 pad
// bits.
const Picture glyph = {"#....#####", "##.......#", "#.#......#", "#########.", "...#......"};

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Whatever row order and stride the bitmap holds, the file must be the same. 62 bytes is 14 of
// file header, 40 of info header and two 4-byte colours. Each 10-pixel row is padded to 4 bytes,
// giving 5 * 4 pixel bytes.
TEST(BitmapWriter, WritesAStandardBlackFirstBitmapOfThePicture) {
    for (const bool top_down : {false, true}) {
        for (const std::size_t stride : {2u, 3u, 4u}) {
            SCOPED_TRACE(std::to_string(top_down) + " " + std::to_string(stride));
            const std::string bmp = written(write_bmp, bitmap_of(glyph, top_down, stride));
            const auto b = bytes(bmp);
            ASSERT_EQ(bmp.size(), 62u + 5 * 4);
            EXPECT_EQ(bmp.substr(0, 2), "BM");
            EXPECT_EQ(load_le<4>(b, 2), bmp.size());  // bfSize
            EXPECT_EQ(load_le<4>(b, 10), 62u);        // bfOffBits
            EXPECT_EQ(load_le<4>(b, 14), 40u);        // biSize
            EXPECT_EQ(load_le<4>(b, 18), 10u);        // biWidth
            EXPECT_EQ(load_le<4>(b, 22), 5u);         // biHeight: bottom-up
            EXPECT_EQ(load_le<2>(b, 26), 1u);         // biPlanes
            EXPECT_EQ(load_le<2>(b, 28), 1u);         // biBitCount
            EXPECT_EQ(load_le<4>(b, 30), 0u);         // biCompression
            EXPECT_EQ(load_le<4>(b, 34), 20u);        // biSizeImage
            EXPECT_EQ(load_le<4>(b, 38), 2835u);      // pixels per metre
            EXPECT_EQ(load_le<4>(b, 42), 2835u);
            EXPECT_EQ(bmp.substr(54, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));  // black, white
            // Rows bottom-up at the standard stride; ink is index 0.
            std::vector<std::uint8_t> expected = store_rows(glyph, false, 4);
            for (std::size_t y = 0; y < 5; ++y) {
                // The first byte of a row holds pixels 0 to 7 and is compared whole.
                EXPECT_EQ(b[62 + 4 * y], expected[4 * y]) << y;
                // Only the top two bits of the second byte, pixels 8 and 9, are compared, so pad
                // bits are free.
                EXPECT_EQ(b[62 + 4 * y + 1] & 0xC0, expected[4 * y + 1] & 0xC0) << y;
            }
        }
    }
}

TEST(BitmapWriter, WritesARawPbmWithInkBlack) {
    // P4 rows are packed to whole bytes with ink as 1: 10 pixels take 2 bytes per row, for 5 rows
    // after the "P4\n10 5\n" header.
    const std::string pbm = written(write_pbm, bitmap_of(glyph, false, 4));
    // "#....#####" is 1000 0111 11.. ....: pad bits 0.
    const std::string expected =
        std::string("P4\n10 5\n") + "\x87\xC0" + "\xC0\x40" + "\xA0\x40" + "\xFF\x80" + std::string("\x10\x00", 2);
    EXPECT_EQ(pbm, expected);
}

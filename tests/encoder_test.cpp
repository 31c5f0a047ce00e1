/*
 * Checks the bitmap encoder end to end. Small pictures, stored bottom-up and top-down, must give
 * the expected hex inside the document. The fast column packer must match reference_hex over
 * random sizes, strides, orientations and truncated pixel data. An unaffordable size, a full
 * stream and the CRLF writer must each report failure or give exact bytes. The helpers build a
 * MonoBitmap whose buffer holds exactly the bytes given, and encode turns a successful
 * encode_image_screen result into a string.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bitmap/mono_bitmap.h"
#include "screen/image_screen.h"
#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

namespace {

MonoBitmap make_bitmap(std::int32_t width, std::int32_t height, bool top_down, std::uint32_t stride,
                       const std::vector<std::uint8_t>& bytes) {
    MonoBitmap b;
    b.width = width;
    b.height = height;
    b.top_down = top_down;
    b.row_stride = stride;
    // The buffer is exactly bytes.size() long, not height times stride, so a caller can hand over
    // fewer bytes than the rows need.
    EXPECT_TRUE(allocate_buffer(b.pixels, bytes.size()));
    std::copy(bytes.begin(), bytes.end(), b.pixels.data.get());
    return b;
}

MonoBitmap in_memory_bitmap(const Picture& p, bool top_down = false, std::uint8_t pad = 0) {
    const auto w = static_cast<std::int32_t>(p.at(0).size());
    // Rows are padded to whole 32-bit words, as Windows bitmaps store them: a width of 3 gives (3
    // + 31) / 32 * 4 = 4 bytes, and a width of 33 gives 8.
    const auto stride = static_cast<std::uint32_t>((w + 31) / 32 * 4);
    return make_bitmap(w, static_cast<std::int32_t>(p.size()), top_down, stride, store_rows(p, top_down, stride, pad));
}

std::string encode(const MonoBitmap& b) {
    auto screen = encode_image_screen(b);
    EXPECT_TRUE(screen.ok());
    return std::string(screen.value().view());
}

}  // namespace

TEST(Encoder, WorkedExamples) {
    // Each column is packed top to bottom from the most significant bit and padded to whole bytes,
    // with ink as 1. In the 3 x 9 diagonal, column 0 has ink in rows 0, 3 and 6, giving 10010010 =
    // 0x92, then 0x00 for row 8; column 2 has rows 2, 5 and 8, giving 0x24 then 0x80.
    const struct {
        const char* what;
        Picture picture;
        const char* hex;
    } cases[] = {
        {"1 x 1 ink", {"#"}, "80"},
        {"8 x 3 top-left ink", {"#.......", "........", "........"}, "8000000000000000"},
        {"2 x 10 all ink", Picture(10, "##"), "ffc0ffc0"},
        {"2 x 10 no ink", Picture(10, ".."), "00000000"},
        {"3 x 9 diagonal", draw(3, 9, [](int x, int y) { return x == y % 3; }), "920049002480"},
        {"9 rows: second byte 0x80", Picture(9, "#"), "ff80"},
        {"16 rows: no pad bits", Picture(16, "#."), "ffff0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool td : {false, true}) {
            // Both row orders, with a 0xC3 pad byte, must give the same hex, so neither the order
            // nor the pad may reach the output.
            const auto b = in_memory_bitmap(c.picture, td, 0xC3);
            EXPECT_EQ(encode(b), document(b.height, b.width, c.hex));
        }
    }
    // Stored rows given byte for byte: bottom row 0x0F, top row 0xF0.
    const auto b = make_bitmap(8, 2, false, 4, {0x0F, 0, 0, 0, 0xF0, 0, 0, 0});
    // Bottom-up, the second stored row is the top one. Its 0xF0 makes columns 0 to 3 paper at the
    // top, while the bottom row's 0 bits there are ink, giving 0x40. Columns 4 to 7 are ink on top
    // only, giving 0x80. So a stored 0 bit becomes ink.
    EXPECT_EQ(encode(b), document(2, 8, "4040404080808080"));
}

TEST(Encoder, DocumentCarriesTheHeaderSizes) {
    const struct {
        std::int32_t width, height;
        std::size_t hex_chars;
    } cases[] = {{120, 32, 960}, {144, 40, 1440}, {200, 60, 3200}, {1, 1, 2}};
    // The hex runs to width x ceil(height / 8) x 2 digits: 120 x 4 x 2 = 960, and 60 rows take 8
    // bytes a column, so 200 x 8 x 2 = 3200.
    for (const auto& c : cases) {
        const auto b = in_memory_bitmap(draw(c.width, c.height, [](int, int) { return false; }));
        const std::string doc = encode(b);
        EXPECT_EQ(doc, document(c.height, c.width, std::string(c.hex_chars, '0')));
        EXPECT_EQ(hex_text_size(c.width, c.height), c.hex_chars);
    }
}

namespace {

// Packs a random picture both ways; stride and truncation vary with the draw.
void check_against_reference(std::mt19937& rng, std::int32_t w, std::int32_t h) {
    // least is the bytes of one row's pixels; the strides are that, one byte more, and the
    // 4-byte-aligned width, so the packer may assume none of them.
    const auto least = static_cast<std::uint32_t>((w + 7) / 8);
    const std::uint32_t strides[] = {least, least + 1, static_cast<std::uint32_t>((w + 31) / 32 * 4)};
    const std::uint32_t stride = strides[rng() % 3];
    const bool top_down = rng() & 1;
    // The last row needs only least bytes: for w = 9, h = 3 and stride 4, full is 2 x 4 + 2 = 10.
    const std::size_t full = static_cast<std::size_t>(h - 1) * stride + least;
    // Mostly whole blocks, sometimes cut anywhere, down to nothing.
    const std::size_t size = rng() % 4 == 0 ? rng() % (full + 1) : full;
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const auto b = make_bitmap(w, h, top_down, stride, bytes);
    // Prefilled with '?' so that any digit the packer leaves unwritten fails the comparison.
    std::string hex(hex_text_size(w, h), '?');
    std::vector<std::uint8_t> scratch(packing_scratch_size(b));
    pack_columns(b, scratch.data(), hex.data());
    ASSERT_EQ(hex, reference_hex(b)) << w << " x " << h << " stride " << stride << " top_down " << top_down << " bytes "
                                     << size << " of " << full;
}

}  // namespace

TEST(Encoder, FastPackingMatchesTheBitByBitLoop) {
    std::mt19937 rng(20261215);
    for (std::int32_t h = 1; h <= 70; ++h)
        for (std::int32_t w = 1; w <= 70; ++w) check_against_reference(rng, w, h);
    // Wide rows go sixteen bytes at a time, tall ones across several tiles.
    for (const std::int32_t w : {127, 128, 129, 255, 256, 300, 1031, 2050})
        for (const std::int32_t h : {1, 8, 9, 40, 64, 65, 2047, 2049, 2100}) check_against_reference(rng, w, h);
}

TEST(Encoder, UnaffordableDocumentFailsCleanly) {
    // 2^31 - 1 columns of 2^31 rows: about 2^61 hex digits.
    MonoBitmap b;
    b.width = INT32_MAX;
    b.height = INT32_MAX;
    // This is the 4-byte-aligned stride of that width. No pixel buffer is allocated, so the
    // refusal must come from the sizes alone.
    b.row_stride = (INT32_MAX / 32 + 1) * 4;
    const auto screen = encode_image_screen(b);
    ASSERT_FALSE(screen.ok());
    EXPECT_EQ(screen.failure().message, "Unable to allocate memory for the image\n");
}

TEST(Encoder, WriteReportsAStreamThatDidNotTakeTheDocument) {
    const auto screen = encode_image_screen(in_memory_bitmap({"#"}));
    ASSERT_TRUE(screen.ok());
    // Writes to /dev/full fail for lack of space, so the writer must return false.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(write_image_screen(full, screen.value()));
    std::fclose(full);

    std::FILE* tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    EXPECT_TRUE(write_image_screen(tmp, screen.value()));
    EXPECT_EQ(std::ftell(tmp), static_cast<long>(screen.value().text.size));
    std::fclose(tmp);
}

TEST(Encoder, CrLfWriterEndsEveryLineInCrLfAndNothingElse) {
    const auto b = in_memory_bitmap(draw(3, 9, [](int x, int y) { return x == y % 3; }), false, 0xC3);
    const auto screen = encode_image_screen(b);
    ASSERT_TRUE(screen.ok());
    std::FILE* tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    EXPECT_TRUE(write_image_screen_crlf(tmp, screen.value()));
    std::string back(static_cast<std::size_t>(std::ftell(tmp)), '\0');
    std::rewind(tmp);
    ASSERT_EQ(std::fread(back.data(), 1, back.size(), tmp), back.size());
    std::fclose(tmp);
    EXPECT_EQ(back, "<KivrelIPPhoneImageScreen>\r\n<Image height=\"9\" width=\"3\">920049002480</Image>\r\n"
                    "</KivrelIPPhoneImageScreen>\r\n");

    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) return;  // not on Windows
    EXPECT_FALSE(write_image_screen_crlf(full, screen.value()));
    std::fclose(full);
}

TEST(Buffer, AllocatesExactlyOrRefuses) {
    Buffer<char> large;
    ASSERT_TRUE(allocate_buffer(large, 9u << 20));  // big enough for huge pages
    EXPECT_EQ(large.size, 9u << 20);
    large.data[0] = 'a';
    large.data[large.size - 1] = 'z';
    EXPECT_EQ(large.data[0] + large.data[large.size - 1], 'a' + 'z');

    Buffer<std::uint64_t> none;
    EXPECT_TRUE(allocate_buffer(none, 0));
    EXPECT_EQ(none.size, 0u);
    // 2^62 eight-byte elements is 2^65 bytes, more than a 64-bit byte count holds, so the request
    // must be refused rather than wrap.
    EXPECT_FALSE(allocate_buffer(none, std::uint64_t{1} << 62));  // 2^65 bytes
    EXPECT_FALSE(allocate_buffer(large, ~std::uint64_t{0}));
    // A refused request leaves the buffer at size 0, even one that held 9 MiB before.
    EXPECT_EQ(large.size, 0u);
}

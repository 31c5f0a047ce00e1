/*
 * Tests the monochrome bitmap reader by building BMP bytes with the support helpers and comparing
 * the exact failure messages, the warnings and the decoded pixels. Each picture is checked by
 * encoding it as a screen document and comparing its hex text with the hex of the picture that was
 * drawn. That text comparison is the one measure of correctness across header kinds, row orders,
 * strides, padding, colour tables and short files. The tests also cover the row stride chooser,
 * the byte-buffer and file entry points, and the one-bit detector.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/mono_bitmap.h"
#include "screen/image_screen.h"
#include "test_support.h"

using namespace bmp2screen;
using namespace testing_support;

namespace {

// The result is paired with every warning the reader sent, joined in the order they came, so the
// tests can check both content and order with one string comparison.
struct Read {
    Result<MonoBitmap> result;
    std::string warnings;
};

// The callback appends each warning text as it is sent. The default name "in.bmp" is the one that
// appears in the signature failure messages expected below.
Read read_bytes(const std::vector<std::uint8_t>& bytes, std::string_view name = "in.bmp") {
    std::string warnings;
    auto result = read_mono_bitmap(bytes, name, [&](std::string_view w) { warnings += w; });
    return {std::move(result), warnings};
}

// Returns only the hex digits of the encoded screen, so pictures can be compared without the rest
// of the document. EXPECT_TRUE is used because gtest's ASSERT macros cannot be used in a function
// that returns a value.
std::string hex_of(const MonoBitmap& bitmap) {
    const auto screen = encode_image_screen(bitmap);
    EXPECT_TRUE(screen.ok());
    const std::string_view doc = screen.value().view();
    // The + 2 steps past the quote and bracket of the first `">`, which this code treats as the
    // end of the Image start tag. The hex runs from there up to `</Image>`.
    const auto open = doc.find("\">") + 2;
    return std::string(doc.substr(open, doc.find("</Image>") - open));
}

// The picture is 10 columns by 11 rows, with '#' as ink. Each row needs 2 bytes, padded to 4. No
// row or column matches its mirror, so a swapped row order or column order would change the hex.
const Picture glyph = {
    "#....#####", "##.......#", "#.#......#", "#..#.....#", "#...#....#", "#....#...#",
    "#........#", "#.......##", "#........#", "#########.", "...#......",
};

}  // namespace

// Each case below breaks one thing in an otherwise readable file and must fail with its exact
// message text, trailing newline included.
TEST(Reader, FailuresCarryTheirExactMessage) {
    const auto valid = picture_bmp(glyph);
    // The base is a valid 16 x 2 image: 16 columns need 2 bytes a row, padded to 4, so 8 pixel
    // bytes. Each case then changes a single field before building.
    auto with = [](auto edit) {
        BmpFields s;
        s.width = 16;
        s.height = 2;
        s.pixels.assign(8, 0);
        edit(s);
        return build_bmp(s);
    };
    // Keeps the first n bytes of a whole file. The file header is 14 bytes, so 10 and 13 bytes
    // fail on the file header, while 14 to 53 bytes fail on the 40-byte info header.
    auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(valid.begin(), valid.begin() + static_cast<long>(n));
    };
    auto signature = [&](std::uint8_t b0, std::uint8_t b1) {
        auto v = valid;
        v[0] = b0;
        v[1] = b1;
        return v;
    };
    // Builds a file with the 12-byte core header, then keeps only n bytes after the 14-byte file
    // header. With n = 11, the core header lacks its last byte.
    auto core_cut = [&](std::size_t n) {
        BmpFields s;
        s.width = 8;
        s.height = 1;
        s.info_size = 12;
        auto v = build_bmp(s);
        v.resize(14 + n);
        return v;
    };

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty file", {}, "Unable to read bitmap header\n"},
        {"10 bytes", cut(10), "Unable to read bitmap header\n"},
        {"13 bytes", cut(13), "Unable to read bitmap header\n"},
        {"first byte not B", signature('X', 'M'), "in.bmp is not a valid bitmap file\n"},
        {"second byte not M", signature('B', 'A'), "in.bmp is not a valid bitmap file\n"},
        {"lower-case signature", signature('b', 'm'), "in.bmp is not a valid bitmap file\n"},
        {"exactly 14 bytes", cut(14), "Unable to read image header\n"},
        {"no whole biSize", cut(17), "Unable to read image header\n"},
        {"39 of 40 info bytes", cut(53), "Unable to read image header\n"},
        {"11 of 12 core bytes", core_cut(11), "Unable to read image header\n"},
        {"24 bits per pixel", with([](BmpFields& s) { s.bit_count = 24; }), "INVALID: Not a monochrome bitmap\n"},
        {"0 bits per pixel", with([](BmpFields& s) { s.bit_count = 0; }), "INVALID: Not a monochrome bitmap\n"},
        {"run-length coded", with([](BmpFields& s) { s.compression = 1; }),
         "INVALID: Compressed bitmaps are not supported\n"},
        {"Huffman coded", with([](BmpFields& s) { s.compression = 3; }),
         "INVALID: Compressed bitmaps are not supported\n"},
        {"width 0", with([](BmpFields& s) { s.width = 0; }), "INVALID: Bad image dimensions\n"},
        {"width -1", with([](BmpFields& s) { s.width = -1; }), "INVALID: Bad image dimensions\n"},
        {"width INT_MIN", with([](BmpFields& s) { s.width = INT_MIN; }), "INVALID: Bad image dimensions\n"},
        {"height 0", with([](BmpFields& s) { s.height = 0; }), "INVALID: Bad image dimensions\n"},
        {"height INT_MIN", with([](BmpFields& s) { s.height = INT_MIN; }), "INVALID: Bad image dimensions\n"},
        {"core width 0", with([](BmpFields& s) {
             s.info_size = 12;
             s.width = 0;
         }),
         "INVALID: Bad image dimensions\n"},
        {"negative data offset", with([](BmpFields& s) { s.off_bits = -1; }), "Unable to find image data\n"},
        {"data offset INT_MIN", with([](BmpFields& s) { s.off_bits = INT_MIN; }), "Unable to find image data\n"},
        // Checks run in a fixed order: depth, then compression, then dimensions.
        {"24-bit and compressed", with([](BmpFields& s) {
             s.bit_count = 24;
             s.compression = 3;
         }),
         "INVALID: Not a monochrome bitmap\n"},
        {"compressed, no width", with([](BmpFields& s) {
             s.compression = 3;
             s.width = 0;
         }),
         "INVALID: Compressed bitmaps are not supported\n"},
        {"no width, bad offset", with([](BmpFields& s) {
             s.width = 0;
             s.off_bits = -5;
         }),
         "INVALID: Bad image dimensions\n"},
    };
    // SCOPED_TRACE tags any failure with the case name, since every case shares the same two
    // checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_bytes(c.bytes);
        ASSERT_FALSE(r.result.ok());
        EXPECT_EQ(r.result.failure().message, c.message);
    }
}

// The limits here are 144 columns and 40 rows. Warnings are sent before the depth and dimension
// checks, so a file that then fails still reports them. A negative width is not too wide, while a
// negative height is judged by its magnitude: 144 x -41 warns, and INT_MIN counts as too tall.
TEST(Reader, SizeWarningsComeBeforeEveryLaterCheck) {
    const struct {
        std::int32_t width, height;
        std::int16_t bits;
        const char* warnings;
        const char* failure;  // nullptr: converts
    } cases[] = {
        {144, 40, 1, "", nullptr},
        {145, 40, 1, "This image is too wide for a K series phone\n", nullptr},
        {144, 41, 1, "This image is too tall for a K series phone\n", nullptr},
        {200, 60, 1, "This image is too wide for a K series phone\nThis image is too tall for a K series phone\n",
         nullptr},
        {144, -40, 1, "", nullptr},
        {144, -41, 1, "This image is too tall for a K series phone\n", nullptr},
        {200, 60, 24, "This image is too wide for a K series phone\nThis image is too tall for a K series phone\n",
         "INVALID: Not a monochrome bitmap\n"},
        {100, 30, 24, "", "INVALID: Not a monochrome bitmap\n"},
        {-500, 50, 1, "This image is too tall for a K series phone\n", "INVALID: Bad image dimensions\n"},
        {500, INT_MIN, 1, "This image is too wide for a K series phone\nThis image is too tall for a K series phone\n",
         "INVALID: Bad image dimensions\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.bits));
        BmpFields s;
        s.width = c.width;
        s.height = c.height;
        s.bit_count = c.bits;
        // Every converting case gets the padded stride times 60 rows, enough for its at most 60
        // rows, so no cut-short warning is added. For 200 columns this is (200 + 31) / 32 * 4 = 28
        // bytes a row, or 1680 bytes. Failing cases need no pixels because they stop earlier.
        if (!c.failure) s.pixels.assign((static_cast<std::size_t>(c.width) + 31) / 32 * 4 * 60, 0);
        const Read r = read_bytes(build_bmp(s));
        EXPECT_EQ(r.warnings, c.warnings);
        if (c.failure) {
            ASSERT_FALSE(r.result.ok());
            EXPECT_EQ(r.result.failure().message, c.failure);
        } else {
            ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
            EXPECT_EQ(r.result.value().width, c.width);
            // A negative height means the rows are stored top-down. The reader reports the
            // magnitude as the height.
            EXPECT_EQ(r.result.value().height, c.height < 0 ? -c.height : c.height);
        }
    }
}

// The pixel rows must be found through bfOffBits for each supported info header size, not by
// assuming they follow the header and table.
TEST(Reader, EveryHeaderKindFindsTheRowsThroughTheDataOffset) {
    const bool top_down[] = {false, true};
    for (const std::uint32_t info_size : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        for (const std::int32_t gap : {0, 1, 37}) {
            SCOPED_TRACE("header " + std::to_string(info_size) + ", gap " + std::to_string(gap));
            BmpFields s;
            s.width = static_cast<std::int32_t>(glyph[0].size());
            s.height = static_cast<std::int32_t>(glyph.size());
            s.info_size = info_size;
            // The table is two entries of 3 bytes (6) after a 12-byte core header, otherwise two
            // of 4 (8), and gap extra bytes come after it. For example, header 40 and gap 37 gives
            // 14 + 40 + 8 + 37 = 99.
            s.off_bits = static_cast<std::int32_t>(14 + info_size + (info_size == 12 ? 6 : 8)) + gap;
            // The rows are stored bottom-up at the padded stride of 4.
            s.pixels = store_rows(glyph, false, 4);
            const Read r = read_bytes(build_bmp(s));
            ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
            EXPECT_EQ(hex_of(r.result.value()), picture_hex(glyph));
        }
    }
    // Both row orders must give the same picture. The top_down flag records the order, and the
    // height stays positive at 11.
    for (bool td : top_down) {
        const Read r = read_bytes(picture_bmp(glyph, td));
        ASSERT_TRUE(r.result.ok());
        EXPECT_EQ(r.result.value().top_down, td);
        EXPECT_EQ(r.result.value().height, 11);
        EXPECT_EQ(hex_of(r.result.value()), picture_hex(glyph)) << "top_down " << td;
    }
}

// For 13 columns and 3 rows, biSizeImage / height is taken as the stride only if it lies between
// the tight 2 bytes and the padded 4. For example, 7 / 3 = 2 is taken, 15 / 3 = 5 is too wide, 3 /
// 3 = 1 is too narrow, and 0 falls back to 4.
TEST(Reader, RowStrideComesFromTheImageSizeOnlyWhenItIsAPossibleRow) {
    // 13 columns need 2 bytes a row; the standard padded row is 4.
    const struct {
        std::uint32_t size_image;
        std::uint32_t stride;
    } cases[] = {
        {0, 4}, {3, 4}, {6, 2}, {7, 2}, {9, 3}, {12, 4}, {14, 4}, {15, 4}, {0xFFFFFFFF, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size_image);
        EXPECT_EQ(choose_row_stride(13, 3, c.size_image), c.stride);
    }
    // The padded stride for INT_MAX columns does not overflow: (2147483647 + 31) / 32 * 4 =
    // 268435456. The candidate from the image size, 0xFFFFFFFF / 2^31 = 1, is below the tight
    // width, so it is rejected.
    EXPECT_EQ(choose_row_stride(INT_MAX, 1u << 31, 0xFFFFFFFF), (static_cast<std::uint64_t>(INT_MAX) + 31) / 32 * 4);
    EXPECT_EQ(choose_row_stride(1, 1u << 31, 0xFFFFFFFF), 1u);  // 4294967295 / 2^31 = 1: a possible row

    // Tight rows and odd strides convert the drawn picture, both row orders.
    for (const std::size_t stride : {2u, 3u}) {
        for (const bool td : {false, true}) {
            BmpFields s;
            s.width = static_cast<std::int32_t>(glyph[0].size());
            s.height = static_cast<std::int32_t>(td ? -11 : 11);
            s.pixels = store_rows(glyph, td, stride, 0x5A);
            s.size_image = static_cast<std::uint32_t>(s.pixels.size());
            const Read r = read_bytes(build_bmp(s));
            ASSERT_TRUE(r.result.ok());
            EXPECT_EQ(r.result.value().row_stride, stride);
            EXPECT_EQ(hex_of(r.result.value()), picture_hex(glyph)) << stride << " " << td;
        }
    }
}

TEST(Reader, RowPaddingAndColourTableDoNotChangeThePicture) {
    // Padding bytes that are zero, all ones or mixed must never reach the picture. The plain file
    // must also produce no warnings.
    for (const std::uint8_t pad : {0x00, 0xFF, 0xA5}) {
        BmpFields s;
        s.width = 10;
        s.height = 11;
        s.pixels = store_rows(glyph, false, 4, pad);
        auto bytes = build_bmp(s);
        const Read plain = read_bytes(bytes);
        ASSERT_TRUE(plain.result.ok());
        EXPECT_EQ(hex_of(plain.result.value()), picture_hex(glyph)) << int{pad};

        EXPECT_EQ(plain.warnings, "");

        // Swap the two table entries: index 0 now names white. Same text, with a word to the user.
        std::swap_ranges(bytes.begin() + 54, bytes.begin() + 58, bytes.begin() + 58);
        const Read swapped = read_bytes(bytes);
        ASSERT_TRUE(swapped.result.ok());
        EXPECT_EQ(hex_of(swapped.result.value()), picture_hex(glyph));
        EXPECT_EQ(swapped.warnings, inverted_warning);
    }
}

// Pixels the file does not hold are decoded as ink, and a cut-short warning is sent once.
TEST(Reader, BytesTheFileDoesNotHoldReadAsInk) {
    const auto whole = picture_bmp(glyph);
    // Bottom-up: the last stored rows are the top of the picture.
    {
        // There are 11 stored rows of 4 bytes, 44 bytes in all. Removing 7 drops the last stored
        // row (picture row 0) and 3 bytes of the one before it (picture row 1).
        std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 7);  // row 10 gone, row 9 keeps one byte
        Picture expect = glyph;
        expect[0] = "##########";
        expect[1] = glyph[1].substr(0, 8) + "##";  // its second byte (x = 8, 9) is missing
        const Read r = read_bytes(cut);
        ASSERT_TRUE(r.result.ok());
        EXPECT_EQ(r.warnings, cut_short_warning);
        // The kept pixel block is exactly what the file holds: 44 - 7 = 37 bytes.
        EXPECT_EQ(r.result.value().pixels.size, 11u * 4 - 7);
        EXPECT_EQ(hex_of(r.result.value()), picture_hex(expect));
    }
    // Top-down: the bottom of the picture goes.
    {
        const auto td = picture_bmp(glyph, true);
        // Top-down, the last 8 bytes are two whole stored rows, which are picture rows 9 and 10.
        std::vector<std::uint8_t> cut(td.begin(), td.end() - 8);
        Picture expect = glyph;
        expect[9] = expect[10] = "##########";
        const Read r = read_bytes(cut);
        ASSERT_TRUE(r.result.ok());
        EXPECT_EQ(hex_of(r.result.value()), picture_hex(expect));
    }
    // Data offset past the end: the whole picture is ink.
    {
        auto bytes = picture_bmp(glyph);
        // Bytes 10 to 13 hold bfOffBits, little-endian. Setting the top byte moves the offset from
        // 62 to about 1 GiB, far past the end of the file.
        bytes[13] = 0x40;  // bfOffBits = 0x4000003E
        const Read r = read_bytes(bytes);
        ASSERT_TRUE(r.result.ok());
        EXPECT_EQ(r.warnings, cut_short_warning);
        EXPECT_EQ(r.result.value().pixels.size, 0u);
        // With no pixel bytes at all, every pixel is ink.
        EXPECT_EQ(hex_of(r.result.value()), picture_hex(draw(10, 11, [](int, int) { return true; })));
    }
}

TEST(Reader, WarnsWhenTheColourTableListsTheLighterColourFirst) {
    // The table entries are stored blue, green, red. The cases show green counting most toward
    // lightness, then red, then blue. Only a first entry strictly lighter than the second warns,
    // so equal greys stay silent.
    constexpr std::uint32_t black = 0x000000, white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    const std::string none, inverted(inverted_warning);
    const struct {
        const char* what;
        std::uint32_t info_size;
        std::uint32_t first, second;
        const std::string& warnings;
    } cases[] = {
        {"40: black first", 40, black, white, none},
        {"40: white first", 40, white, black, inverted},
        {"108: black first", 108, black, white, none},
        {"108: white first", 108, white, black, inverted},
        {"124: black first", 124, black, white, none},
        {"124: white first", 124, white, black, inverted},
        {"12 (3-byte entries): black first", 12, black, white, none},
        {"12 (3-byte entries): white first", 12, white, black, inverted},
        {"equal entries", 40, 0x808080, 0x808080, none},
        {"light grey first", 40, 0x808080, 0x7F7F7F, inverted},
        {"dark grey first", 40, 0x7F7F7F, 0x808080, none},
        // Lightness weighs green most, then red, then blue; entries are blue, green, red.
        {"green before red", 40, green, red, inverted},
        {"red before green", 40, red, green, none},
        {"red before blue", 40, red, blue, inverted},
        {"blue before red", 40, blue, red, none},
        {"core: red before blue", 12, red, blue, inverted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BmpFields s;
        s.width = 10;
        s.height = 11;
        s.info_size = c.info_size;
        // colours[0] is table index 0, the colour for bit value 0.
        s.colours[0] = c.first;
        s.colours[1] = c.second;
        s.pixels = store_rows(glyph, false, 4);
        const Read r = read_bytes(build_bmp(s));
        ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(hex_of(r.result.value()), picture_hex(glyph));  // the document never changes
    }
}

// A table counts only if both its entries lie before bfOffBits and inside the file.
TEST(Reader, OnlyATableWhollyBeforeThePixelDataCounts) {
    BmpFields s;
    s.width = 10;
    s.height = 11;
    s.colours[0] = 0xFFFFFF;
    s.colours[1] = 0x000000;
    s.pixels = store_rows(glyph, false, 4);
    // With the 14-byte file header and 40-byte info header, the table starts at 54 and two 4-byte
    // entries end at 62, where the data begins.
    const auto whole = build_bmp(s);  // table at 54, data at 62
    // The whole file puts white first and therefore warns. This sets the baseline that each case
    // below either keeps or loses.
    ASSERT_EQ(read_bytes(whole).warnings, inverted_warning);

    const std::string cut_short(cut_short_warning);
    const auto with_offset = [&](std::int32_t off) {
        BmpFields t = s;
        t.off_bits = off;
        return build_bmp(t);
    };
    const auto huge_size = [&](std::uint32_t size) {
        auto v = whole;
        // Writes size little-endian into biSize at bytes 14 to 17. This moves where the table
        // would start to 14 + biSize while leaving the rest of the file as it was.
        for (int i = 0; i < 4; ++i) v[14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        return v;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string warnings;
    } cases[] = {
        {"file ends inside the second entry", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 61), cut_short},
        {"file ends right after the table", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 62),
         std::string(inverted_warning) + cut_short},
        {"second entry overlaps the data", with_offset(61), ""},
        {"data right after the table", with_offset(62), std::string(inverted_warning)},
        {"data before the table", with_offset(54), ""},
        {"huge biSize", huge_size(0xFFFFFFF0), ""},
        {"biSize just past the file", huge_size(static_cast<std::uint32_t>(whole.size() - 14 - 7)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_bytes(c.bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.failure().message;
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// The cut-short warning depends on the bytes the last row actually needs, not on its padding.
TEST(Reader, WarnsWhenThePixelDataIsCutShort) {
    // 11 rows of 4 bytes, of which the last (the top row) needs only 2.
    const auto whole = picture_bmp(glyph);
    const auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(whole.begin(), whole.end() - static_cast<long>(n));
    };
    // Overwrites bfOffBits, which is little-endian at bytes 10 to 13.
    const auto offset = [&](std::uint32_t off) {
        auto v = whole;
        for (int i = 0; i < 4; ++i) v[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(off >> (8 * i));
        return v;
    };
    const std::string none, cut_short(cut_short_warning);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const std::string& warnings;
    } cases[] = {
        {"whole file", whole, none},
        {"last row's padding gone: exactly long enough", cut(2), none},
        {"one byte short", cut(3), cut_short},
        {"offset at the end of the file", offset(static_cast<std::uint32_t>(whole.size())), cut_short},
        {"offset past the end of the file", offset(0x7FFFFFFF), cut_short},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_bytes(c.bytes);
        ASSERT_TRUE(r.result.ok());
        EXPECT_EQ(r.warnings, c.warnings);
    }

    // After every other warning, in their order; a stride from the image size counts.
    BmpFields s;
    // 200 columns need 25 bytes a row, padded to 28. The image size gives 26 bytes a row, which is
    // in range and therefore used. The data is one byte short of 59 strides plus the 25 the last
    // row needs, so it is cut short.
    s.width = 200;
    s.height = 60;
    s.colours[0] = 0xFFFFFF;
    s.colours[1] = 0x000000;
    s.size_image = 26 * 60;  // a possible row of 26 bytes
    s.pixels.assign(26 * 59 + 25 - 1, 0xFF);
    const Read r = read_bytes(build_bmp(s));
    ASSERT_TRUE(r.result.ok());
    EXPECT_EQ(r.result.value().row_stride, 26u);
    EXPECT_EQ(r.warnings, std::string(too_wide_warning) + std::string(too_tall_warning) +
                              std::string(inverted_warning) + cut_short);
    // With that one byte added, the data is exactly long enough, and only the other three warnings
    // remain.
    s.pixels.push_back(0xFF);
    EXPECT_EQ(read_bytes(build_bmp(s)).warnings,
              std::string(too_wide_warning) + std::string(too_tall_warning) + std::string(inverted_warning));
}

// The header claims 4000 x 4000 with a huge image size. 0xFFFFFFFF / 4000 = 1073741 is far beyond
// the padded 500, so the stride is 500. The kept block is still only the 40 bytes present.
TEST(Reader, PixelBlockNeverExceedsWhatTheFileHolds) {
    BmpFields s;
    s.width = 4000;
    s.height = 4000;
    s.size_image = 0xFFFFFFFF;
    s.pixels.assign(40, 0xFF);
    const auto bytes = build_bmp(s);
    const Read r = read_bytes(bytes);
    ASSERT_TRUE(r.result.ok());
    EXPECT_EQ(r.result.value().pixels.size, 40u);

    // A full file keeps only the bytes the packing reads: the last row's padding is left out.
    const auto full = picture_bmp(glyph);
    const Read f = read_bytes(full);
    ASSERT_TRUE(f.result.ok());
    // Ten full strides of 4 plus the 2 bytes the last row uses, 42 of the 44 stored.
    EXPECT_EQ(f.result.value().pixels.size, 10u * 4 + 2);
}

TEST(Reader, FileAndMemoryGiveTheSameResult) {
    const std::string path = write_temp_file(::testing::TempDir() + "reader_glyph.bmp", picture_bmp(glyph));

    std::string warnings;
    // The path overload must produce the same picture and warnings as the byte overload given the
    // same bytes.
    auto from_file = read_mono_bitmap(path, [&](std::string_view w) { warnings += w; });
    ASSERT_TRUE(from_file.ok());
    EXPECT_EQ(hex_of(from_file.value()), picture_hex(glyph));
    EXPECT_EQ(warnings, "");
    std::remove(path.c_str());

    const std::string missing = ::testing::TempDir() + "no such file.bmp";
    // A path that cannot be opened fails with a message naming it, and nothing is read.
    auto none = read_mono_bitmap(missing, [](std::string_view) {});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.failure().message, "Unable to open file " + missing + "\n");

    // A directory is no file to read, though POSIX lets it be opened.
    const std::string dir = ::testing::TempDir();
    auto directory = read_mono_bitmap(dir, [](std::string_view) {});
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.failure().message, "Unable to open file " + dir + "\n");

    // An empty path fails the same way, with nothing between "file" and the newline.
    auto empty = read_mono_bitmap(std::string(), [](std::string_view) {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.failure().message, "Unable to open file \n");

    // A path is data: format directives in it come out as they are.
    const Read named = read_bytes(std::vector<std::uint8_t>(20, 'x'), "%s%n%d.bmp");
    ASSERT_FALSE(named.result.ok());
    EXPECT_EQ(named.result.failure().message, "%s%n%d.bmp is not a valid bitmap file\n");
}

// The one-bit check accepts one-bit files with either header kind and rejects other depths,
// truncated headers, other signatures and empty input.
TEST(Reader, TellsAOneBitBitmapFromAnyOtherFile) {
    BmpFields mono;
    mono.width = 3;
    mono.height = 2;
    mono.pixels.assign(8, 0);
    BmpFields eight = mono;
    eight.bit_count = 8;
    BmpFields os2 = mono;
    os2.info_size = 12;
    const std::vector<std::uint8_t> one_bit = build_bmp(mono);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool mono;
    } cases[] = {
        {"one bit", one_bit, true},
        {"OS/2 one bit", build_bmp(os2), true},
        {"eight bits", build_bmp(eight), false},
        {"headers cut short", std::vector<std::uint8_t>(one_bit.begin(), one_bit.begin() + 20), false},
        {"no signature",
         std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_mono_bitmap(c.bytes), c.mono) << c.what;
}

/*
 * Builds bitmap files byte by byte from a BmpFields record, and works out the packed hex that
 * tests expect in two separate ways. store_rows turns a '#'-drawn picture into stored one-bit
 * rows; picture_bmp and bitmap_of pass those rows to build_bmp, and bitmap_of then runs the reader
 * on the result. build_bmp writes, in this order, the file header, the info or core header, the
 * colour table, padding up to the pixel offset, and the pixels. picture_hex packs from the drawing
 * alone and reference_hex from a bitmap the reader returned, one bit at a time; document wraps hex
 * text in the expected output.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

// Writes the low 16 bits of v, low byte first, the little-endian order of the file's fields.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, then high: 0x12345678 goes out as 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> build_bmp(const BmpFields& fields) {
    // An info size of 12 selects the core header, whose table entries are three bytes with no
    // reserved byte, so two entries take 6 bytes instead of 8.
    const bool core = fields.info_size == 12;
    const std::uint32_t table = core ? 6 : 8;
    // By default the pixels start right after the table: 14 + 40 + 8 = 62 bytes in, or 14 + 12 + 6
    // = 32 with a core header; off_bits overrides this, even with a negative value.
    const auto off = fields.off_bits.value_or(static_cast<std::int32_t>(14 + fields.info_size + table));
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 0);  // bfSize: never consulted
    // Two reserved 16-bit fields, written together as one zero.
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(off));
    put32(out, fields.info_size);
    if (core) {
        // The core header has 16-bit width and height, so only their low halves are kept; a height
        // of -5 goes out as FB FF.
        put16(out, static_cast<std::uint32_t>(fields.width));
        put16(out, static_cast<std::uint32_t>(fields.height));
        put16(out, 1);
        put16(out, static_cast<std::uint16_t>(fields.bit_count));
    } else {
        put32(out, static_cast<std::uint32_t>(fields.width));
        put32(out, static_cast<std::uint32_t>(fields.height));
        put16(out, 1);
        put16(out, static_cast<std::uint16_t>(fields.bit_count));
        put32(out, fields.compression);
        // The image size defaults to the number of pixel bytes given, and can be set to anything
        // else to test the reader.
        put32(out, fields.size_image.value_or(static_cast<std::uint32_t>(fields.pixels.size())));
        // 2835 pixels per metre each way, then two colours used and two important.
        put32(out, 2835);
        put32(out, 2835);
        put32(out, 2);
        put32(out, 2);
        // The header is cut or grown to exactly info_size: zeros fill a longer one, and one
        // shorter than 40 loses the fields past its end.
        out.resize(14 + fields.info_size, 0);  // the rest of a longer header
    }
    // Exactly the two entries of colours are written, whatever the header size.
    for (const std::uint32_t rgb : fields.colours) {
        // Each 0xRRGGBB entry is stored blue first; outside the core form a zero reserved byte
        // follows.
        out.push_back(static_cast<std::uint8_t>(rgb));  // blue, green, red
        out.push_back(static_cast<std::uint8_t>(rgb >> 8));
        out.push_back(static_cast<std::uint8_t>(rgb >> 16));
        if (!core) out.push_back(0);
    }
    // Zeros pad up to an offset that lies past the table; an offset inside the headers or table,
    // or a negative one, adds nothing, so the pixels follow the table at once.
    if (off >= 0 && static_cast<std::size_t>(off) > out.size()) out.resize(static_cast<std::size_t>(off), 0);
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    return out;
}

// Rows go out bottom first unless top_down. Each row starts as stride bytes of pad, so bits past
// the width and bytes past the data keep it; stride must cover (width + 7) / 8 bytes. Bit 0x80 >>
// (x % 8) of byte x / 8 is pixel x: ink clears it, paper sets it.
std::vector<std::uint8_t> store_rows(const Picture& picture, bool top_down, std::size_t stride, std::uint8_t pad) {
    std::vector<std::uint8_t> out;
    const std::size_t h = picture.size();
    for (std::size_t i = 0; i < h; ++i) {
        const std::string& row = picture[top_down ? i : h - 1 - i];
        std::vector<std::uint8_t> bytes(stride, pad);
        for (std::size_t x = 0; x < row.size(); ++x) {
            auto& b = bytes[x / 8];
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            b = static_cast<std::uint8_t>(row[x] == '#' ? b & ~bit : b | bit);
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// The width comes from the first row; padding is 0xA5, a mix of set and clear bits, so padding
// wrongly read as pixels changes the result; the reader's warnings are dropped.
bmp2screen::MonoBitmap bitmap_of(const Picture& p, bool top_down, std::size_t stride) {
    BmpFields fields;
    fields.width = static_cast<std::int32_t>(p[0].size());
    fields.height = static_cast<std::int32_t>(top_down ? -static_cast<int>(p.size()) : static_cast<int>(p.size()));
    fields.pixels = store_rows(p, top_down, stride, 0xA5);
    fields.size_image = static_cast<std::uint32_t>(fields.pixels.size());
    auto r = bmp2screen::read_mono_bitmap(build_bmp(fields), "in.bmp", [](std::string_view) {});
    if (!r.ok()) {
        std::fprintf(stderr, "bitmap_of: %s", r.failure().message.c_str());
        std::abort();
    }
    return std::move(r.value());
}

std::vector<std::uint8_t> picture_bmp(const Picture& picture, bool top_down) {
    const auto w = static_cast<std::int32_t>(picture.at(0).size());
    const auto h = static_cast<std::int32_t>(picture.size());
    // Rows round up to a multiple of 4 bytes: 10 pixels take 4 bytes, 33 take 8.
    const std::size_t stride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    BmpFields fields;
    fields.width = w;
    fields.height = top_down ? -h : h;
    fields.pixels = store_rows(picture, top_down, stride);
    return build_bmp(fields);
}

// Column by column, left to right: each column's rows pack 8 to a byte with the top row in the top
// bit, so 10 rows take 2 bytes, the second with its last 6 bits zero; ink sets a bit.
std::string picture_hex(const Picture& picture) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    const std::size_t h = picture.size();
    for (std::size_t x = 0; x < picture.at(0).size(); ++x) {
        for (std::size_t byte = 0; byte < (h + 7) / 8; ++byte) {
            unsigned v = 0;
            for (std::size_t bit = 0; bit < 8; ++bit) {
                const std::size_t r = byte * 8 + bit;
                if (r < h && picture[r][x] == '#') v |= 0x80u >> bit;
            }
            hex += digits[v >> 4];
            hex += digits[v & 15];
        }
    }
    return hex;
}

// The same packing worked out from a bitmap: a clear stored bit is ink, and stored row y is
// picture row y when top-down and row h - 1 - y otherwise; a byte past the pixel block reads as 0,
// so its pixels count as ink.
std::string reference_hex(const bmp2screen::MonoBitmap& bitmap) {
    static constexpr char digits[] = "0123456789abcdef";
    const std::size_t w = static_cast<std::size_t>(bitmap.width);
    const std::size_t h = static_cast<std::size_t>(bitmap.height);
    const std::size_t bytes = (h + 7) / 8;
    std::string hex;
    hex.reserve(2 * bytes * w);
    std::vector<std::uint8_t> column(bytes);
    for (std::size_t x = 0; x < w; ++x) {
        // Each column starts from zero, since bits are only ever set.
        std::fill(column.begin(), column.end(), 0);
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t at = y * bitmap.row_stride + x / 8;
            const std::uint8_t stored = at < bitmap.pixels.size ? bitmap.pixels.data[at] : 0;
            if ((stored >> (7 - x % 8) & 1) == 0) {
                const std::size_t r = bitmap.top_down ? y : h - 1 - y;
                column[r / 8] = static_cast<std::uint8_t>(column[r / 8] | 0x80 >> (r % 8));
            }
        }
        for (std::uint8_t b : column) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
    }
    return hex;
}

// Height comes before width, with a newline after the root's opening tag, after the Image element
// and at the end.
std::string document(std::int64_t height, std::int64_t width, std::string_view hex) {
    return "<KivrelIPPhoneImageScreen>\n<Image height=\"" + std::to_string(height) + "\" width=\"" +
           std::to_string(width) + "\">" + std::string(hex) + "</Image>\n</KivrelIPPhoneImageScreen>\n";
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the path so that the call can sit inside another.
std::string write_temp_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace testing_support

/*
 * Parses an X11 PCF font from its bytes into a CellFont whose glyphs are each a full width ×
 * height cell of 0/1 bytes. The header's table of tables is read little-endian to find the
 * accelerators, metrics, bitmaps and encodings tables. open_table gives each table a Cursor
 * bounded to its bytes and in its own byte order, and the Cursor's short_read flag lets one check
 * after each group of reads catch every read past the end. The accelerators give the cell's height
 * and baseline, the encodings map code points to glyph indices, and each glyph's metrics place its
 * bitmap within the cell. Any inconsistency returns a refusal rather than a partial font.
 */
#include "font/pcf_font.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace bmp2screen {
namespace {

// The table types and format bits of X11's PCF.
constexpr std::uint32_t pcf_accelerators = 1u << 1, pcf_metrics = 1u << 2, pcf_bitmaps = 1u << 3,
                        pcf_bdf_encodings = 1u << 5, pcf_bdf_accelerators = 1u << 8;
// In a format word, the two low bits choose the glyph row padding and bits 4 to 5 the scan unit,
// as decoded where the bitmaps are read.
constexpr std::uint32_t pcf_compressed_metrics = 0x100, pcf_byte_msb_first = 1u << 2, pcf_bit_msb_first = 1u << 3;

// Taken from the header in its order: format, size, and the byte offset from the file's start.
struct Table {
    std::uint32_t format = 0, size = 0, offset = 0;
};

// Reads numbers from one table, in the byte order its format gives; a read
// past its end sets `short_read` and yields 0.
struct Cursor {
    std::span<const std::uint8_t> bytes;
    std::uint64_t at = 0;
    std::uint32_t format = 0;
    bool msb_first = false;
    bool short_read = false;

    // Joins width bytes starting at at, taking the first as the most significant when big_endian:
    // bytes 01 02 give 0x0102, or 0x0201 otherwise. A short read leaves at where it was.
    std::uint32_t number(unsigned width, bool big_endian) {
        if (at + width > bytes.size()) {
            short_read = true;
            return 0;
        }
        std::uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            unsigned index = big_endian ? i : width - 1 - i;
            value = value << 8 | bytes[at + index];
        }
        at += width;
        return value;
    }
    std::uint32_t u32() { return number(4, msb_first); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int16_t i16() { return static_cast<std::int16_t>(number(2, msb_first)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2, msb_first)); }
    // A single byte has no order, so u8 ignores msb_first.
    std::uint8_t u8() { return static_cast<std::uint8_t>(number(1, true)); }
};

struct Metrics {
    int left = 0, right = 0, advance = 0, ascent = 0, descent = 0;
};

// Every message ends in a newline, because main prints it as it is.
Failure refusal(const std::string& why) { return Failure{"Not a character-cell PCF font: " + why + "\n"}; }

std::string code_point_name(char32_t code_point) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
    return text;
}

// A table's own bytes, its format read from its start (the header's copy
// is only a hint), the cursor past the format.
std::optional<Cursor> open_table(std::span<const std::uint8_t> bytes, const Table& table) {
    // The last table's size may count padding that the file does not hold.
    if (table.offset >= bytes.size()) return std::nullopt;
    // Clamped to what the file holds, and a table must at least hold its 4-byte format word.
    std::uint64_t size = std::min<std::uint64_t>(table.size, bytes.size() - table.offset);
    if (size < 4) return std::nullopt;
    Cursor cursor{bytes.subspan(table.offset, static_cast<std::size_t>(size))};
    // The format word itself is always little-endian, and its byte-order bit sets the order for
    // every read after it.
    cursor.format = cursor.number(4, false);
    cursor.msb_first = (cursor.format & pcf_byte_msb_first) != 0;
    return cursor;
}

}  // namespace

Result<CellFont> read_pcf_font(std::span<const std::uint8_t> bytes) {
    Cursor header{bytes};
    // The signature and the count are little-endian, and the count is capped at 64 before the loop
    // reads that many entries.
    if (header.number(4, false) != 0x70636601) return refusal("no PCF signature");
    std::uint32_t count = header.number(4, false);
    if (count > 64) return refusal("too many tables");
    std::optional<Table> accelerators, metrics_table, bitmaps_table, encodings_table;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = header.number(4, false);
        Table table{header.number(4, false), header.number(4, false), header.number(4, false)};
        // BDF accelerators win whatever their position, while plain accelerators are kept only
        // when none are set yet; for the other types, a later entry replaces an earlier one.
        if (type == pcf_bdf_accelerators || (type == pcf_accelerators && !accelerators)) accelerators = table;
        if (type == pcf_metrics) metrics_table = table;
        if (type == pcf_bitmaps) bitmaps_table = table;
        if (type == pcf_bdf_encodings) encodings_table = table;
    }
    // A short read yields zeros, so this one check covers all the header's reads.
    if (header.short_read) return refusal("the table of tables is cut short");
    if (!accelerators || !metrics_table || !bitmaps_table || !encodings_table) return refusal("a table is missing");

    // The font's ascent and descent give the cell's height and baseline.
    std::optional<Cursor> accel = open_table(bytes, *accelerators);
    if (!accel) return refusal("the accelerators lie outside the file");
    accel->at += 8;  // the flags
    int font_ascent = accel->i32(), font_descent = accel->i32();
    // The cell's height is ascent + descent and must be from 1 to 256, with neither part negative.
    if (accel->short_read || font_ascent < 0 || font_descent < 0 || font_ascent + font_descent > 256 ||
        font_ascent + font_descent == 0)
        return refusal("the font's ascent and descent are out of range");

    std::optional<Cursor> metrics_cursor = open_table(bytes, *metrics_table);
    if (!metrics_cursor) return refusal("the metrics lie outside the file");
    std::vector<Metrics> metrics;
    bool compressed = (metrics_cursor->format & pcf_compressed_metrics) != 0;
    // Compressed metrics count their glyphs in 16 bits, others in 32.
    std::uint32_t glyph_count = compressed ? metrics_cursor->u16() : metrics_cursor->u32();
    // Every glyph takes at least one byte of metrics, so a larger count cannot be held; this also
    // bounds the reserve.
    if (glyph_count > metrics_cursor->bytes.size()) return refusal("more glyphs than the metrics hold");
    metrics.reserve(glyph_count);
    for (std::uint32_t i = 0; i < glyph_count; ++i) {
        Metrics m;
        if (compressed) {
            // Compressed values are bytes offset by 0x80: 0x85 reads as 5 and 0x7E as -2.
            m.left = metrics_cursor->u8() - 0x80;
            m.right = metrics_cursor->u8() - 0x80;
            m.advance = metrics_cursor->u8() - 0x80;
            m.ascent = metrics_cursor->u8() - 0x80;
            m.descent = metrics_cursor->u8() - 0x80;
        } else {
            m.left = metrics_cursor->i16();
            m.right = metrics_cursor->i16();
            m.advance = metrics_cursor->i16();
            m.ascent = metrics_cursor->i16();
            m.descent = metrics_cursor->i16();
            // Uncompressed entries are six 16-bit fields, the last of which is not used.
            metrics_cursor->i16();  // attributes
        }
        metrics.push_back(m);
    }
    if (metrics_cursor->short_read) return refusal("the metrics are cut short");

    std::optional<Cursor> bitmaps = open_table(bytes, *bitmaps_table);
    if (!bitmaps) return refusal("the bitmaps lie outside the file");
    std::uint32_t bitmap_format = bitmaps->format;
    // The bitmaps must have one offset for each glyph that has metrics, since metrics and offsets
    // share the same index.
    if (bitmaps->u32() != glyph_count) return refusal("the bitmaps and the metrics count different glyphs");
    std::vector<std::uint32_t> offsets(glyph_count);
    for (auto& offset : offsets) offset = bitmaps->u32();
    std::uint32_t sizes[4];
    // Four data sizes, one for each padding; the one matching the format's padding is used below.
    for (auto& size : sizes) size = bitmaps->u32();
    if (bitmaps->short_read) return refusal("the bitmaps are cut short");
    // pad is the byte multiple each glyph row is padded to (1, 2, 4 or 8), and unit is the scan
    // unit's size in bytes.
    std::uint32_t pad = 1u << (bitmap_format & 3), unit = 1u << ((bitmap_format >> 4) & 3);
    std::uint64_t data_start = bitmaps->at;
    std::uint64_t data_size = sizes[bitmap_format & 3];
    if (data_start + data_size > bitmaps->bytes.size()) return refusal("the glyphs lie outside their table");
    std::span<const std::uint8_t> data = bitmaps->bytes.subspan(data_start, data_size);
    bool bits_msb_first = (bitmap_format & pcf_bit_msb_first) != 0;
    bool bytes_msb_first = (bitmap_format & pcf_byte_msb_first) != 0;

    std::optional<Cursor> encodings = open_table(bytes, *encodings_table);
    if (!encodings) return refusal("the encodings lie outside the file");
    // A two-byte encoding: byte1 picks a row of the map and byte2 a column, and each cell holds
    // one 16-bit glyph index, read in the order of the loops below, with 0xffff for none.
    int min2 = encodings->i16(), max2 = encodings->i16(), min1 = encodings->i16(), max1 = encodings->i16();
    encodings->i16();  // the default character
    if (encodings->short_read || min2 < 0 || max2 > 255 || min2 > max2 || min1 < 0 || max1 > 255 || min1 > max1)
        return refusal("the encodings' ranges are out of range");

    CellFont font;
    font.height = font_ascent + font_descent;
    font.ascent = font_ascent;
    for (int byte1 = min1; byte1 <= max1; ++byte1) {
        for (int byte2 = min2; byte2 <= max2; ++byte2) {
            std::uint16_t index = encodings->u16();
            if (encodings->short_read) return refusal("the encodings are cut short");
            if (index == 0xffff) continue;
            if (index >= glyph_count) return refusal("an encoding names a glyph there is not");
            const Metrics& m = metrics[index];
            // A single-byte font has min1 and max1 at 0, so its code points are just byte2.
            char32_t code_point = static_cast<char32_t>(byte1 * 256 + byte2);
            // The first encoded glyph's advance sets the cell width, and every glyph must then
            // advance by exactly that, from 1 to 64.
            if (font.width == 0) font.width = m.advance;
            if (m.advance != font.width || m.advance <= 0 || m.advance > 64)
                return refusal(code_point_name(code_point) + " does not advance by the cell's width");
            int glyph_width = m.right - m.left, glyph_height = m.ascent + m.descent;
            if (glyph_width < 0 || glyph_height < 0) return refusal("a glyph has a negative size");
            // The glyph's width is rounded up to whole pads: a width of 10 with pad 4 needs 2
            // bytes, rounded to 4.
            std::uint64_t row_bytes = (static_cast<std::uint64_t>(glyph_width) + pad * 8 - 1) / (pad * 8) * pad;
            if (offsets[index] + row_bytes * glyph_height > data.size()) return refusal("a glyph lies outside its table");
            CellGlyph glyph{code_point, std::vector<std::uint8_t>(static_cast<std::size_t>(font.width) * font.height)};
            for (int y = 0; y < glyph_height; ++y) {
                std::span<const std::uint8_t> row = data.subspan(offsets[index] + row_bytes * y, row_bytes);
                for (int x = 0; x < glyph_width; ++x) {
                    // Bytes swap within a scan unit when their order is not the bits'.
                    std::uint32_t byte = static_cast<std::uint32_t>(x / 8);
                    // For example, with a unit of 4, byte 1 is read from byte 2 within its unit.
                    if (bytes_msb_first != bits_msb_first && unit > 1) byte = byte / unit * unit + (unit - 1 - byte % unit);
                    unsigned bit = bits_msb_first ? 7 - x % 8 : x % 8;
                    if (!(row[byte] >> bit & 1)) continue;
                    // cell_y lines the glyph's ascent up with the font's baseline: with a font
                    // ascent of 12 and a glyph ascent of 10, glyph row y lands on cell row 2 + y.
                    int cell_x = m.left + x, cell_y = font_ascent - m.ascent + y;
                    if (cell_x < 0 || cell_x >= font.width || cell_y < 0 || cell_y >= font.height)
                        return refusal(code_point_name(code_point) + " draws outside its cell");
                    glyph.cell[static_cast<std::size_t>(cell_y) * font.width + cell_x] = 1;
                }
            }
            font.glyphs.push_back(std::move(glyph));
        }
    }
    // font.h's code_points must rise for glyph_rows' binary search, and the written tables follow
    // this order.
    std::sort(font.glyphs.begin(), font.glyphs.end(),
              [](const CellGlyph& a, const CellGlyph& b) { return a.code_point < b.code_point; });
    // A font whose encodings all hold 0xffff yields no glyphs and is refused.
    if (font.glyphs.empty()) return refusal("it has no glyphs");
    return font;
}

}  // namespace bmp2screen

#include "screen/column_packing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/sse2.h"

namespace bmp2screen {
namespace {

constexpr auto hex_pairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = {digits[b >> 4], digits[b & 15]};
    return table;
}();

void put_hex(char* dst, std::uint8_t byte) { std::memcpy(dst, hex_pairs[byte].data(), 2); }

// Transposes an 8 x 8 bit matrix held with row i in byte i counted from the
// most significant end and column 0 in each byte's top bit.
constexpr std::uint64_t transpose8(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Where the picture's rows sit in the pixel block. Bits are inverted on the
// way in ("ink"), so that a set bit is a stored 0, as the packed text wants.
struct RowMap {
    const MonoBitmap& bitmap;

    // Byte g of picture row r, which must be complete.
    const std::uint8_t* row_start(std::uint64_t r, std::uint64_t g) const {
        return bitmap.pixels.data.get() + stored_row(bitmap, r) * bitmap.row_stride + g;
    }

    // Stored rows below this count lie wholly inside the block.
    std::uint64_t complete_rows() const {
        const std::uint64_t carried = row_bytes(bitmap.width), size = bitmap.pixels.size;
        if (size < carried) return 0;
        return std::min<std::uint64_t>(static_cast<std::uint64_t>(bitmap.height),
                                       (size - carried) / bitmap.row_stride + 1);
    }

    // Ink of byte g of picture row r: nothing below the picture, all ink
    // where the file stopped short.
    std::uint8_t ink(std::uint64_t r, std::uint64_t g) const {
        if (r >= static_cast<std::uint64_t>(bitmap.height)) return 0;
        const std::uint64_t at = stored_row(bitmap, r) * bitmap.row_stride + g;
        return at < bitmap.pixels.size ? static_cast<std::uint8_t>(~bitmap.pixels.data[at]) : 0xFF;
    }
};

// Byte g of the eight picture rows of band k as an 8 x 8 bit matrix, top
// row in the most significant byte.
std::uint64_t checked_block(const RowMap& rows, std::uint64_t k, std::uint64_t g) {
    std::uint64_t x = 0;
    for (std::uint64_t i = 0; i < 8; ++i) x = (x << 8) | rows.ink(8 * k + i, g);
    return x;
}

// The same for a band whose eight rows are complete, given their starts.
std::uint64_t block(const std::uint8_t* const (&row)[8], std::uint64_t g) {
    const std::uint64_t x = std::uint64_t{row[0][g]} << 56 | std::uint64_t{row[1][g]} << 48 |
                            std::uint64_t{row[2][g]} << 40 | std::uint64_t{row[3][g]} << 32 |
                            std::uint64_t{row[4][g]} << 24 | std::uint64_t{row[5][g]} << 16 |
                            std::uint64_t{row[6][g]} << 8 | std::uint64_t{row[7][g]};
    return ~x;
}

// The tile holds the packed bytes of a run of columns and bands as one
// transposed 8 x 8 block per group of eight columns and band, stored
// little-endian: the byte of column 8 g + b in band k sits at
// (g * pitch + k) * 8 + 7 - b.
struct Tile {
    std::uint8_t* bytes;
    std::uint64_t pitch;  // blocks per group, at least the tile's bands
    std::uint8_t* at(std::uint64_t g, std::uint64_t k) const { return bytes + (g * pitch + k) * 8; }
};

void put_block(const Tile& tile, std::uint64_t g, std::uint64_t k, std::uint64_t block) {
    const std::uint64_t packed = transpose8(block);
    std::uint8_t* out = tile.at(g, k);
    for (unsigned m = 0; m < 8; ++m) out[m] = static_cast<std::uint8_t>(packed >> (8 * m));
}

#if BMP2SCREEN_SSE2
// Sixteen 8 x 8 transposes at once. Byte j of r[i] is row i of block j;
// out[p] holds blocks 2p and 2p + 1 in its two 64-bit lanes, each as
// transpose8 gives it for the block built with row 0 in its high byte.
void transpose_16_blocks(const __m128i (&r)[8], __m128i (&out)[8]) {
    const __m128i mask7 = _mm_set1_epi64x(0x00AA00AA00AA00AAll);
    const __m128i mask14 = _mm_set1_epi64x(0x0000CCCC0000CCCCll);
    const __m128i mask28 = _mm_set1_epi64x(0x00000000F0F0F0F0ll);
    // Pairs of unpacks, low and high, one pair a line.
    // clang-format off
    const __m128i a[8] = {_mm_unpacklo_epi8(r[7], r[6]), _mm_unpackhi_epi8(r[7], r[6]),
                          _mm_unpacklo_epi8(r[5], r[4]), _mm_unpackhi_epi8(r[5], r[4]),
                          _mm_unpacklo_epi8(r[3], r[2]), _mm_unpackhi_epi8(r[3], r[2]),
                          _mm_unpacklo_epi8(r[1], r[0]), _mm_unpackhi_epi8(r[1], r[0])};
    const __m128i b[8] = {_mm_unpacklo_epi16(a[0], a[2]), _mm_unpackhi_epi16(a[0], a[2]),
                          _mm_unpacklo_epi16(a[1], a[3]), _mm_unpackhi_epi16(a[1], a[3]),
                          _mm_unpacklo_epi16(a[4], a[6]), _mm_unpackhi_epi16(a[4], a[6]),
                          _mm_unpacklo_epi16(a[5], a[7]), _mm_unpackhi_epi16(a[5], a[7])};
    const __m128i c[8] = {_mm_unpacklo_epi32(b[0], b[4]), _mm_unpackhi_epi32(b[0], b[4]),
                          _mm_unpacklo_epi32(b[1], b[5]), _mm_unpackhi_epi32(b[1], b[5]),
                          _mm_unpacklo_epi32(b[2], b[6]), _mm_unpackhi_epi32(b[2], b[6]),
                          _mm_unpacklo_epi32(b[3], b[7]), _mm_unpackhi_epi32(b[3], b[7])};
    // clang-format on
    for (unsigned p = 0; p < 8; ++p) {
        __m128i x = c[p];
        __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 7)), mask7);
        x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 7)));
        t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 14)), mask14);
        x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 14)));
        t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 28)), mask28);
        out[p] = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 28)));
    }
}
#endif

// One complete band of groups [0, groups) into the tile.
void pack_band(const Tile& tile, const std::uint8_t* const (&row)[8], std::uint64_t k, std::uint64_t groups) {
    std::uint64_t g = 0;
#if BMP2SCREEN_SSE2
    // Sixteen groups at a time.
    const __m128i ones = _mm_set1_epi8(-1);
    for (; g + 16 <= groups; g += 16) {
        __m128i r[8];
        for (int i = 0; i < 8; ++i)
            r[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row[i] + g)), ones);
        __m128i c[8];
        transpose_16_blocks(r, c);
        for (unsigned p = 0; p < 8; ++p) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(tile.at(g + 2 * p, k)), c[p]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(tile.at(g + 2 * p + 1, k)), _mm_unpackhi_epi64(c[p], c[p]));
        }
    }
#endif
    for (; g < groups; ++g) put_block(tile, g, k, block(row, g));
}

// Hex text of bands [0, bands) of the first `columns` columns of group g,
// column b's run starting at out + b * column_chars.
void write_group(const Tile& tile, std::uint64_t g, std::uint64_t bands, std::uint64_t columns, char* out,
                 std::uint64_t column_chars) {
    std::uint64_t k = 0;
#if BMP2SCREEN_SSE2
    // Eight bands at a time: a byte transpose of their eight blocks gives
    // each column its eight bytes in a row, turned into sixteen digits at once.
    if (columns == 8) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i nine = _mm_set1_epi8(9);
        const __m128i zero = _mm_set1_epi8('0');
        const __m128i letters = _mm_set1_epi8('a' - '0' - 10);
        const auto digits = [&](__m128i n) {
            return _mm_add_epi8(_mm_add_epi8(n, zero), _mm_and_si128(_mm_cmpgt_epi8(n, nine), letters));
        };
        for (; k + 8 <= bands; k += 8) {
            __m128i w[8];
            for (int i = 0; i < 8; ++i) w[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tile.at(g, k + i)));
            const __m128i a0 = _mm_unpacklo_epi8(w[0], w[1]), a1 = _mm_unpacklo_epi8(w[2], w[3]);
            const __m128i a2 = _mm_unpacklo_epi8(w[4], w[5]), a3 = _mm_unpacklo_epi8(w[6], w[7]);
            const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
            const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
            // Lanes of c[q]: block bytes 2q and 2q + 1, that is columns 7 - 2q and 6 - 2q.
            const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                                  _mm_unpackhi_epi32(b1, b3)};
            for (unsigned q = 0; q < 4; ++q) {
                const __m128i high = _mm_and_si128(_mm_srli_epi16(c[q], 4), nibble);
                const __m128i low = _mm_and_si128(c[q], nibble);
                char* first = out + (7 - 2 * q) * column_chars + 2 * k;
                char* second = out + (6 - 2 * q) * column_chars + 2 * k;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(first), digits(_mm_unpacklo_epi8(high, low)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(second), digits(_mm_unpackhi_epi8(high, low)));
            }
        }
    }
#endif
    for (std::uint64_t b = 0; b < columns; ++b) {
        const std::uint8_t* packed = tile.at(g, 0) + 7 - b;
        for (std::uint64_t kk = k; kk < bands; ++kk) put_hex(out + b * column_chars + 2 * kk, packed[8 * kk]);
    }
}

// Rows of a band due a few bands from now: without a hint the reads of
// each band wait on memory one after another, as the rows lie a stride apart.
constexpr std::uint64_t prefetch_bands = 4;

void prefetch_band([[maybe_unused]] const RowMap& rows, [[maybe_unused]] std::uint64_t k,
                   [[maybe_unused]] std::uint64_t g0, [[maybe_unused]] std::uint64_t groups) {
#if defined(__GNUC__)
    for (std::uint64_t i = 0; i < 8; ++i) {
        for (std::uint64_t at = 0; at < groups; at += 64) __builtin_prefetch(rows.row_start(8 * k + i, g0 + at));
    }
#endif
}

}  // namespace

bool pack_columns(const MonoBitmap& bitmap, char* hex) {
    const auto width = static_cast<std::uint64_t>(bitmap.width);
    const auto height = static_cast<std::uint64_t>(bitmap.height);
    const std::uint64_t bands = column_bytes(bitmap.height);
    const std::uint64_t carried = row_bytes(bitmap.width);
    const RowMap rows{bitmap};

    // Picture rows [first, last) are complete; bands wholly inside take the fast path.
    const std::uint64_t complete = rows.complete_rows();
    const std::uint64_t first = bitmap.top_down ? 0 : height - complete;
    const std::uint64_t last = bitmap.top_down ? complete : height;
    const std::uint64_t fast_begin = (first + 7) / 8;
    const std::uint64_t fast_end = last / 8;

    // The picture goes through in tiles of up to 8 x 128 columns by 256
    // bands (264 KiB of column scratch), transposed into the scratch first,
    // so that the rows are read in long runs and each column's hex text
    // leaves in one run per tile.
    constexpr std::uint64_t tile_groups = 128;
    const std::uint64_t tile_bands = std::min<std::uint64_t>(bands, 256);
    Buffer<std::uint8_t> scratch;
    const std::uint64_t tile_pitch = tile_bands + 8;  // off a power of two: no cache-set pile-up
    if (!allocate_buffer(scratch, 8 * std::min(tile_groups, carried) * tile_pitch)) return false;
    const Tile tile{scratch.data.get(), tile_pitch};

    const std::uint64_t column_chars = 2 * bands;
    for (std::uint64_t g0 = 0; g0 < carried; g0 += tile_groups) {
        const std::uint64_t gn = std::min(tile_groups, carried - g0);
        const std::uint64_t columns = std::min(8 * gn, width - 8 * g0);
        for (std::uint64_t k0 = 0; k0 < bands; k0 += tile_bands) {
            const std::uint64_t kn = std::min(tile_bands, bands - k0);
            for (std::uint64_t kk = 0; kk < kn; ++kk) {
                const std::uint64_t k = k0 + kk;
                if (k >= fast_begin && k < fast_end) {
                    const std::uint8_t* row[8];
                    for (std::uint64_t i = 0; i < 8; ++i) row[i] = rows.row_start(8 * k + i, g0);
                    if (k + prefetch_bands < fast_end) prefetch_band(rows, k + prefetch_bands, g0, gn);
                    pack_band(tile, row, kk, gn);
                } else {
                    for (std::uint64_t gg = 0; gg < gn; ++gg) put_block(tile, gg, kk, checked_block(rows, k, g0 + gg));
                }
            }
            for (std::uint64_t gg = 0; 8 * gg < columns; ++gg)
                write_group(tile, gg, kn, std::min<std::uint64_t>(8, columns - 8 * gg),
                            hex + 8 * (g0 + gg) * column_chars + 2 * k0, column_chars);
        }
    }
    return true;
}

namespace {

constexpr std::uint8_t space = 16, other = 17;
constexpr auto hex_values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(other);
    for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) table['a' + c] = table['A' + c] = static_cast<std::uint8_t>(10 + c);
    table[' '] = table['\t'] = table['\r'] = table['\n'] = space;
    return table;
}();

#if BMP2SCREEN_SSE2
// Sixteen digits into eight bytes when all sixteen are digits.
bool decode16(const char* text, std::uint8_t* out) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_max_epu8(d, _mm_set1_epi8(9)), _mm_set1_epi8(9));
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_max_epu8(l, _mm_set1_epi8(5)), _mm_set1_epi8(5));
    if (_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) != 0xFFFF) return false;
    const __m128i n =
        _mm_or_si128(_mm_and_si128(is_digit, d), _mm_and_si128(is_letter, _mm_add_epi8(l, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a byte's first digit low and its second high.
    const __m128i bytes =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(n, 4), _mm_set1_epi16(0x00F0)), _mm_srli_epi16(n, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(bytes, bytes));
    return true;
}
#endif

}  // namespace

std::size_t decode_hex(const char* text, std::size_t size, HexDecoder& hex) {
    std::size_t i = 0;
    while (i < size) {
#if BMP2SCREEN_SSE2
        if (hex.high < 0) {
            while (i + 16 <= size && decode16(text + i, hex.out)) {
                hex.out += 8;
                hex.digits += 16;
                i += 16;
            }
            if (i == size) break;
        }
#endif
        const std::uint8_t v = hex_values[static_cast<unsigned char>(text[i])];
        if (v == other) return i;
        ++i;
        if (v == space) continue;
        ++hex.digits;
        if (hex.high < 0) {
            hex.high = v;
        } else {
            *hex.out++ = static_cast<std::uint8_t>(hex.high << 4 | v);
            hex.high = -1;
        }
    }
    return size;
}

namespace {

#if BMP2SCREEN_SSE2
// A 16 x 16 byte transpose: four rounds of interleaving register j with
// j + 8 each rotate the 8-bit index (register, byte) by one place.
void transpose_16x16(__m128i (&x)[16]) {
    for (int round = 0; round < 4; ++round) {
        __m128i y[16];
        for (int j = 0; j < 8; ++j) {
            y[2 * j] = _mm_unpacklo_epi8(x[j], x[j + 8]);
            y[2 * j + 1] = _mm_unpackhi_epi8(x[j], x[j + 8]);
        }
        for (int j = 0; j < 16; ++j) x[j] = y[j];
    }
}

// The bytes of each 64-bit lane in reverse order.
__m128i reverse_lane_bytes(__m128i x) {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shufflehi_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

}  // namespace

void unpack_columns(const std::uint8_t* packed, MonoBitmap& bitmap) {
    const std::uint64_t carried = row_bytes(bitmap.width);
    const std::uint64_t stride = bitmap.row_stride;
    if (stride > carried)
        for (std::uint64_t r = 0; r < static_cast<std::uint64_t>(bitmap.height); ++r)
            std::memset(bitmap.pixels.data.get() + r * stride + carried, 0, stride - carried);
    unpack_column_groups(packed, bitmap, 0, carried);
}

void unpack_column_groups(const std::uint8_t* packed, MonoBitmap& bitmap, std::uint64_t first, std::uint64_t count) {
    const auto width = static_cast<std::uint64_t>(bitmap.width);
    const auto height = static_cast<std::uint64_t>(bitmap.height);
    const std::uint64_t bands = column_bytes(bitmap.height);
    const std::uint64_t stride = bitmap.row_stride;
    std::uint8_t* const pixels = bitmap.pixels.data.get();
    const auto row = [&](std::uint64_t r) { return pixels + stored_row(bitmap, r) * stride; };
    [[maybe_unused]] const std::uint64_t end =
        std::min(width, 8 * (first + count));  // the column after the last unpacked

    // Tiles of 64 groups by 64 bands: a cache line of each of 512 columns
    // in, a cache line of each of 512 rows out. Each group's rows gather in
    // its own line of a staging block, transposed into the bitmap's rows
    // sixteen by sixteen at the end of the tile.
    constexpr std::uint64_t tile = 64;
    alignas(16) std::uint8_t stage[tile][8 * tile];  // [group][row]
    for (std::uint64_t k0 = 0; k0 < bands; k0 += tile) {
        const std::uint64_t kn = std::min(tile, bands - k0);
        for (std::uint64_t g0 = first; g0 < first + count; g0 += tile) {
            const std::uint64_t gn = std::min(tile, first + count - g0);
            for (std::uint64_t gg = 0; gg < gn; ++gg) {
                const std::uint64_t g = g0 + gg;
                // Columns past the last read as the last one and are masked off.
                const std::uint64_t columns = std::min<std::uint64_t>(8, width - 8 * g);
                const std::uint8_t* column[8];
                for (std::uint64_t b = 0; b < 8; ++b)
                    column[b] = packed + (8 * (g - first) + std::min(b, columns - 1)) * bands + k0;
                const auto keep = static_cast<std::uint8_t>(0xFF00u >> columns);
#if defined(__GNUC__)
                // The columns a few groups on: their lines lie a column apart, too
                // far for the hardware to guess.
                if (8 * (g + 8) + 8 <= end)
                    for (std::uint64_t b = 0; b < 8; ++b)
                        __builtin_prefetch(packed + (8 * (g + 8 - first) + b) * bands + k0);
#endif
                std::uint64_t kk = 0;
#if BMP2SCREEN_SSE2
                // Sixteen bands of eight whole columns at a time.
                for (; columns == 8 && kk + 16 <= kn; kk += 16) {
                    __m128i r[8];
                    for (int b = 0; b < 8; ++b)
                        r[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column[b] + kk));
                    __m128i c[8];
                    transpose_16_blocks(r, c);
                    for (unsigned p = 0; p < 8; ++p) {
                        // Each lane: its band's eight rows, top row first once reversed.
                        const __m128i rows = reverse_lane_bytes(_mm_xor_si128(c[p], _mm_set1_epi8(-1)));
                        _mm_store_si128(reinterpret_cast<__m128i*>(&stage[gg][8 * (kk + 2 * p)]), rows);
                    }
                }
#endif
                for (; kk < kn; ++kk) {
                    std::uint64_t x = 0;
                    for (std::uint64_t b = 0; b < 8; ++b) x = (x << 8) | column[b][kk];
                    // Byte i from the top is now picture row 8 k + i, column 8 g in its top bit.
                    const std::uint64_t rows = transpose8(x);
                    for (unsigned i = 0; i < 8; ++i)
                        stage[gg][8 * kk + i] = static_cast<std::uint8_t>(~(rows >> (56 - 8 * i)) & keep);
                }
            }
            const std::uint64_t rows = std::min(8 * kn, height - 8 * k0);
            std::uint64_t r0 = 0;
#if BMP2SCREEN_SSE2
            for (; gn == tile && r0 + 16 <= rows; r0 += 16) {
                for (std::uint64_t gb = 0; gb < tile; gb += 16) {
                    __m128i x[16];
                    for (int j = 0; j < 16; ++j)
                        x[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(&stage[gb + j][r0]));
                    transpose_16x16(x);
                    for (int i = 0; i < 16; ++i)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(row(8 * k0 + r0 + i) + g0 + gb), x[i]);
                }
            }
#endif
            for (; r0 < rows; ++r0) {
                std::uint8_t* out = row(8 * k0 + r0) + g0;
                for (std::uint64_t gg = 0; gg < gn; ++gg) out[gg] = stage[gg][r0];
            }
        }
    }
}

}  // namespace bmp2screen

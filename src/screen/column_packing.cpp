#include "screen/column_packing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/bit_transpose.h"

namespace bmp2screen {
namespace {

constexpr auto hex_pairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = {digits[b >> 4], digits[b & 15]};
    return table;
}();

void put_hex(char* dst, std::uint8_t byte) { std::memcpy(dst, hex_pairs[byte].data(), 2); }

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

// The picture goes through in tiles of up to 8 x 128 columns by 256 bands
// (264 KiB of column scratch), transposed into the scratch first, so that
// the rows are read in long runs and each column's hex text leaves in one
// run per tile.
constexpr std::uint64_t tile_groups = 128;
std::uint64_t tile_bands(const MonoBitmap& bitmap) { return std::min<std::uint64_t>(column_bytes(bitmap.height), 256); }
// Blocks per group in the tile: off a power of two, so no cache-set pile-up.
std::uint64_t tile_pitch(const MonoBitmap& bitmap) { return tile_bands(bitmap) + 8; }

}  // namespace

std::uint64_t packing_scratch_size(const MonoBitmap& bitmap) {
    return 8 * std::min(tile_groups, row_bytes(bitmap.width)) * tile_pitch(bitmap);
}

void pack_columns(const MonoBitmap& bitmap, std::uint8_t* scratch, char* hex) {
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

    const std::uint64_t band_run = tile_bands(bitmap);
    const Tile tile{scratch, tile_pitch(bitmap)};

    const std::uint64_t column_chars = 2 * bands;
    for (std::uint64_t g0 = 0; g0 < carried; g0 += tile_groups) {
        const std::uint64_t gn = std::min(tile_groups, carried - g0);
        const std::uint64_t columns = std::min(8 * gn, width - 8 * g0);
        for (std::uint64_t k0 = 0; k0 < bands; k0 += band_run) {
            const std::uint64_t kn = std::min(band_run, bands - k0);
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
}

}  // namespace bmp2screen

#include "screen/column_unpacking.h"

#include <algorithm>

#include "screen/bit_transpose.h"

namespace bmp2screen {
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
                const std::uint8_t keep = leading_bits(columns);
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

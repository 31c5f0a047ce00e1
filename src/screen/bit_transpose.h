// The 8 x 8 bit transposes that turn rows of pixels into packed columns and
// back, shared by the packing and the unpacking.
#pragma once

#include <cstdint>

#include "screen/sse2.h"

namespace bmp2screen {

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

#if BMP2SCREEN_SSE2
// Sixteen 8 x 8 transposes at once. Byte j of r[i] is row i of block j;
// out[p] holds blocks 2p and 2p + 1 in its two 64-bit lanes, each as
// transpose8 gives it for the block built with row 0 in its high byte.
inline void transpose_16_blocks(const __m128i (&r)[8], __m128i (&out)[8]) {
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


}  // namespace bmp2screen

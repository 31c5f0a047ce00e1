/*
 * Decodes hex text into bytes through a lookup table that sorts each character into a digit value,
 * white space or anything else, with an SSE2 path that takes sixteen plain digits at once while no
 * byte is half done.
 */
#include "screen/hex_decoding.h"

#include <array>

#include "base/screen_format.h"
#include "screen/sse2.h"

namespace bmp2screen {
namespace {

constexpr std::uint8_t space = 16, other = 17;
constexpr auto hex_values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(other);
    for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) table['a' + c] = table['A' + c] = static_cast<std::uint8_t>(10 + c);
    for (int c = 0; c < 256; ++c)
        if (is_xml_space(static_cast<std::uint32_t>(c))) table[c] = space;
    return table;
}();

#if BMP2SCREEN_SSE2
// Sixteen digits into eight bytes when all sixteen are digits.
bool decode16(const char* text, std::uint8_t* out) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    // Subtracting wraps characters below '0' or 'a' round to large unsigned values, so one
    // unsigned max against 9 or 5 tests each range.
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_max_epu8(d, _mm_set1_epi8(9)), _mm_set1_epi8(9));
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_max_epu8(l, _mm_set1_epi8(5)), _mm_set1_epi8(5));
    if (_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) != 0xFFFF) return false;
    const __m128i n =
        _mm_or_si128(_mm_and_si128(is_digit, d), _mm_and_si128(is_letter, _mm_add_epi8(l, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a byte's first digit low and its second high.
    const __m128i bytes =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(n, 4), _mm_set1_epi16(0x00F0)), _mm_srli_epi16(n, 8));
    // For "1f" the lane is 0x0F01: shifting left by 4 and masking leaves 0x10, shifting right by 8
    // gives 0x0F, and their union 0x1F is narrowed to one byte a lane.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(bytes, bytes));
    return true;
}
#endif

}  // namespace

std::size_t decode_hex(const char* text, std::size_t size, HexDecoder& hex) {
    std::size_t i = 0;
    while (i < size) {
#if BMP2SCREEN_SSE2
        // Only with no pending first digit, since the vector path pairs digits from its own first
        // one.
        if (hex.high < 0) {
            while (i + 16 <= size && decode16(text + i, hex.out)) {
                hex.out += 8;
                hex.digits += 16;
                i += 16;
            }
            // Without this, the step below would read the character at size.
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

}  // namespace bmp2screen

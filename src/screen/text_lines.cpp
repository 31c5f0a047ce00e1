/*
 * Builds a line-end index over a text, one bit per byte, and answers which line a byte offset lies
 * on. index_lines fills the bits, with an SSE2 pass over whole 64-byte blocks where the target has
 * it and a byte loop for the rest and for any block holding a NUL. line_of counts the set bits
 * before the offset. The index must be taken while the text is still as read.
 */
#include "screen/text_lines.h"

#include <bit>
#include <cstring>

#include "screen/sse2.h"

namespace bmp2screen {

// The result is 1 plus the line ends strictly before `offset`: for offset 70 it adds all of word 0
// and bits 0 to 5 of word 1.
std::uint64_t TextLines::line_of(std::uint64_t offset) const {
    std::uint64_t line = 1;
    const std::uint64_t word = offset / 64;
    for (std::uint64_t i = 0; i < word && i < ends.size; ++i)
        line += static_cast<std::uint64_t>(std::popcount(ends.data[i]));
    // Skipped when the offset is a multiple of 64, where the whole words already cover every
    // earlier byte and the shift would be 64.
    if (word < ends.size && offset % 64 != 0)
        line += static_cast<std::uint64_t>(std::popcount(ends.data[word] & ((std::uint64_t{1} << (offset % 64)) - 1)));
    return line;
}

bool index_lines(const char* text, std::size_t size, TextLines& lines, std::size_t& nul) {
    // One word more than size / 64, so a partial last block and an empty text still have a word:
    // size 64 gives 2 words.
    if (!allocate_buffer(lines.ends, std::uint64_t{size} / 64 + 1)) return false;
    std::uint64_t* const words = lines.ends.data.get();
    std::size_t i = 0;
#if BMP2SCREEN_SSE2
    // 64 bytes a word: a line feed, or a carriage return that no line feed follows.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    for (; i + 64 <= size; i += 64) {
        std::uint64_t l = 0, c = 0, z = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16 * k));
            l |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << (16 * k);
            c |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << (16 * k);
            z |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))} << (16 * k);
        }
        // Leaving `i` at this block's start makes the memset below clear this word and the byte
        // loop rescan it.
        if (z != 0) break;  // the plain loop finds it
        const std::uint64_t lf_next = i + 64 < size && text[i + 64] == '\n';
        // `l >> 1` moves an LF at bit k + 1 onto the CR at bit k; the block's last CR looks at the
        // next block's first byte through `lf_next`.
        words[i / 64] = l | (c & ~((l >> 1) | (lf_next << 63)));
    }
#endif
    // Clears every word the vector pass did not write, so the byte loop can only OR bits in, and
    // words past a NUL stay zero.
    std::memset(words + i / 64, 0, (lines.ends.size - i / 64) * sizeof(std::uint64_t));
    for (; i < size; ++i) {
        const char ch = text[i];
        if (ch == '\0') {
            nul = i;
            return true;
        }
        if (ch == '\n' || (ch == '\r' && (i + 1 == size || text[i + 1] != '\n')))
            words[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    nul = size;
    return true;
}

}  // namespace bmp2screen

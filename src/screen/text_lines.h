// Where the lines of a document end, taken before an in-place parse
// overwrites any character, counted as XML counts them: CR LF, LF and a
// lone CR each end one line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/buffer.h"

namespace bmp2screen {

struct TextLines {
    Buffer<std::uint64_t> ends;  // bit i % 64 of word i / 64: byte i ends a line

    // The line, counted from 1, that holds the byte at `offset`.
    std::uint64_t line_of(std::uint64_t offset) const;
};

// Indexes text[0, size) into `lines` as far as its first NUL, and sets `nul`
// to that NUL's offset, or to `size` when there is none. False when the
// index (one bit a byte) cannot be had.
bool index_lines(const char* text, std::size_t size, TextLines& lines, std::size_t& nul);

}  // namespace bmp2screen

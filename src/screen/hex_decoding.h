// Hex text decoded into packed bytes as it arrives, in runs of any length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp2screen {

// Hex digits decoded two to a byte, across any number of runs of text.
struct HexDecoder {
    std::uint8_t* out;         // next byte to write
    std::uint64_t digits = 0;  // digits decoded so far
    int high = -1;             // the first digit of an unfinished byte
};

// Decodes text[0, size), digits in either case, skipping XML white space.
// Returns the offset of the first character that is neither (a NUL ends
// the text so), or `size`.
// `out` may trail the text in the same buffer: it never overtakes what is
// still to be read.
std::size_t decode_hex(const char* text, std::size_t size, HexDecoder& hex);

}  // namespace bmp2screen

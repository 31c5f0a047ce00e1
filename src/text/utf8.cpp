/*
 * Decodes UTF-8 into code points one character at a time, and stops at the first byte that fits no
 * rule, reporting its place counted from 1.
 */
#include "text/utf8.h"

namespace bmp2screen {

Result<std::u32string> decode_utf8(std::string_view text) {
    std::u32string decoded;
    // No text decodes to more code points than it has bytes, so this one reserve covers the whole
    // result.
    decoded.reserve(text.size());
    auto refuse = [](std::size_t at) {
        return Failure{"the text is not UTF-8: byte " + std::to_string(at + 1) + " is not part of a character\n"};
    };
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            decoded.push_back(byte);
            ++i;
            continue;
        }
        // The lead byte gives the length, the smallest code point that length
        // may hold (shorter forms are refused), and its own bits.
        std::size_t length;
        char32_t least, code_point;
        if (byte >= 0xc2 && byte <= 0xdf) {
            length = 2, least = 0x80, code_point = byte & 0x1f;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            length = 3, least = 0x800, code_point = byte & 0x0f;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            length = 4, least = 0x10000, code_point = byte & 0x07;
        } else {
            return refuse(i);
        }
        for (std::size_t k = 1; k < length; ++k) {
            // A character cut off by the end of the text is refused at its lead byte.
            if (i + k >= text.size()) return refuse(i);
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return refuse(i + k);
            code_point = code_point << 6 | (next & 0x3f);
        }
        // For example, E0 80 80 builds 0 (below 0x800), and F4 90 80 80 builds 0x110000; both are
        // refused at the lead byte.
        if (code_point < least || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff))
            return refuse(i);
        decoded.push_back(code_point);
        i += length;
    }
    return decoded;
}

}  // namespace bmp2screen

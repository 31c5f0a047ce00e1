/*
 * Reads UTF-8 one character at a time. Overlong forms, surrogates and code points past U+10FFFF
 * are refused. The first bad byte is reported so that decode_utf8 can name its place in the whole
 * text.
 */
#include "base/utf8.h"

namespace bmp2screen {

Utf8Character first_utf8_character(std::string_view text) {
    Utf8Character c;
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) {
        c.code = byte;
        c.length = 1;
        return c;
    }
    // The lead byte gives the length, the smallest code point that length
    // may hold (shorter forms are refused), and its own bits.
    std::size_t length;
    char32_t least, code_point;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms;
    // bytes from 0xF5 up could only start code points past U+10FFFF.
    if (byte >= 0xc2 && byte <= 0xdf) {
        length = 2, least = 0x80, code_point = byte & 0x1f;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        length = 3, least = 0x800, code_point = byte & 0x0f;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        length = 4, least = 0x10000, code_point = byte & 0x07;
    } else {
        return c;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A character cut off by the end of the text leaves broken_at at 0, so the lead byte is
        // blamed.
        if (k >= text.size()) return c;
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xc0) != 0x80) {
            c.broken_at = k;
            return c;
        }
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC (the euro sign).
        code_point = code_point << 6 | (next & 0x3f);
    }
    if (code_point < least || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff)) return c;
    c.code = code_point;
    c.length = length;
    return c;
}

Result<std::u32string> decode_utf8(std::string_view text) {
    std::u32string decoded;
    // A text never has more code points than bytes, so this one reservation is enough.
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = first_utf8_character(text.substr(i));
        if (c.length == 0)
            return Failure{"the text is not UTF-8: byte " + std::to_string(i + c.broken_at + 1) +
                           " is not part of a character\n"};
        decoded.push_back(c.code);
        i += c.length;
    }
    return decoded;
}

}  // namespace bmp2screen

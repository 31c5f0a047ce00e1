#include "base/shown_text.h"

#include <cstdint>

namespace bmp2screen {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Length of the UTF-8 sequence at the start of `s` and its code point; 0 when
// it is not well-formed UTF-8 (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t utf8_sequence(std::string_view s, char32_t& code) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = b(0);
    std::size_t n = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (b(i) & 0x3F);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// Characters that a terminal acts on, that reorder the text around them, or
// that show nothing, so that a name could hide a part of itself.
bool escaped(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x00AD || c == 0x034F || c == 0x061C ||
           c == 0x115F || c == 0x1160 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

void append_escape(std::string& out, char32_t c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c < 0x80) {
        out += "\\x";
        out += hex_digits[c >> 4];
        out += hex_digits[c & 15];
        return;
    }
    const bool wide = c > 0xFFFF;
    out += wide ? "\\U" : "\\u";
    for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) out += hex_digits[(c >> shift) & 15];
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t most) {
    std::string out;
    std::size_t characters = 0;
    while (!text.empty()) {
        if (characters == most) {
            out += "\xE2\x80\xA6";  // …
            break;
        }
        char32_t code = 0;
        const std::size_t n = utf8_sequence(text, code);
        if (n == 0) {
            // A byte that is no character: its value.
            const auto byte = static_cast<unsigned char>(text[0]);
            out += "\\x";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 15];
            text.remove_prefix(1);
        } else {
            if (escaped(code))
                append_escape(out, code);
            else
                out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
        ++characters;
    }
    return out;
}

std::string quoted(std::string_view text) {
    std::string out(1, '"');  // not "\"" + ...: GCC 12 then warns of an overlap that is not there
    out.append(shown_text(text)).push_back('"');
    return out;
}

}  // namespace bmp2screen

#include "base/shown_text.h"

#include <cstdint>

#include "base/utf8.h"

namespace bmp2screen {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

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
        const Utf8Character c = first_utf8_character(text);
        const std::size_t n = c.length;
        if (n == 0) {
            // A byte that is no character: its value.
            const auto byte = static_cast<unsigned char>(text[0]);
            out += "\\x";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 15];
            text.remove_prefix(1);
        } else {
            if (escaped(c.code))
                append_escape(out, c.code);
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

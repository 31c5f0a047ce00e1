#include "base/shown_text.h"

#include <cstdint>

namespace bmp2screen {

namespace {

// The length of the well-formed UTF-8 character of a printable code point
// at the start of `text`, or 0.
std::size_t printable_utf8(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    const std::size_t n = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (n == 0 || text.size() < n) return 0;
    std::uint32_t cp = b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    const bool shortest = (n == 2 && cp >= 0x80) || (n == 3 && cp >= 0x800) || (n == 4 && cp >= 0x10000);
    const bool printable = cp >= 0xA0 && !(cp >= 0xD800 && cp < 0xE000) && cp <= 0x10FFFF;
    return shortest && printable ? n : 0;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t longest) {
    std::string out;
    while (!text.empty()) {
        if (out.size() >= longest) {
            out += "...";
            break;
        }
        const auto b = static_cast<unsigned char>(text[0]);
        std::size_t n = 1;
        if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += text[0];
        } else if ((n = printable_utf8(text)) != 0) {
            out.append(text.substr(0, n));
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
            n = 1;
        }
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace bmp2screen

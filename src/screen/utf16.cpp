/*
 * Turns UTF-16 text with a byte order mark into UTF-8 with two passes over one walk. The first
 * pass only sums each code point's UTF-8 length and stops at any fault; the second writes into a
 * buffer of exactly that size plus a closing NUL. The walk skips the two mark bytes, joins
 * surrogate pairs, and counts lines as XML does so a fault can name its line.
 */
#include "screen/utf16.h"

#include <cstdint>
#include <string>

namespace bmp2screen {
namespace {

std::uint8_t byte(std::span<const char> text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

std::string hex4(std::uint32_t unit) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "U+";
    // Four digits from bit 12 down; a surrogate unit, which this is used for, is below 0x10000 and
    // always fits.
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[unit >> shift & 15];
    return text;
}

// Walks the code units after the mark, handing each code point to `emit`;
// on a fault gives its message.
template <class Emit>
std::string walk(std::span<const char> text, bool big_endian, std::string_view name, Emit&& emit) {
    const auto unit_at = [&](std::size_t i) -> std::uint32_t {
        return big_endian ? std::uint32_t{byte(text, i)} << 8 | byte(text, i + 1)
                          : std::uint32_t{byte(text, i + 1)} << 8 | byte(text, i);
    };
    std::uint64_t line = 1;
    std::uint32_t previous = 0;
    const auto where = [&] { return std::string(name) + ":" + std::to_string(line) + ": "; };
    std::size_t i = 2;
    for (; i + 1 < text.size(); i += 2) {
        std::uint32_t code = unit_at(i);
        if (code >= 0xD800 && code <= 0xDFFF) {
            // A high surrogate with no unit after it gets 0 here, which the range test below
            // refuses as unpaired.
            const std::uint32_t low = i + 3 < text.size() ? unit_at(i + 2) : 0;
            // A low surrogate first (above 0xDBFF) is refused as well.
            if (code > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
                return where() + "not well-formed UTF-16: an unpaired surrogate, " + hex4(code);
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        // CR LF counts once: the CR adds the line and an LF right after a CR adds none.
        if (code == '\n' && previous != '\r') ++line;
        if (code == '\r') ++line;
        previous = code;
        emit(code);
    }
    // An odd byte count leaves one byte over.
    if (i < text.size()) return where() + "not well-formed UTF-16: the text ends in half a character";
    return {};
}

}  // namespace

bool starts_utf16(std::span<const char> text) {
    return text.size() >= 2 &&
           ((byte(text, 0) == 0xFF && byte(text, 1) == 0xFE) || (byte(text, 0) == 0xFE && byte(text, 1) == 0xFF));
}

Result<Buffer<char>> utf16_to_utf8(std::span<const char> text, std::string_view name) {
    // Expects the mark checked by starts_utf16: FE first means big-endian.
    const bool big_endian = byte(text, 0) == 0xFE;
    std::uint64_t size = 0;
    const std::string fault = walk(text, big_endian, name, [&](std::uint32_t c) {
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    });
    if (!fault.empty()) return make_failure(FailureKind::not_xml, fault + "\n");

    Buffer<char> out;
    if (!allocate_buffer(out, size + 1)) return document_memory_failure(name);
    char* p = out.data.get();
    const auto put = [&](std::uint32_t bits) { *p++ = static_cast<char>(bits); };
    // Its result is dropped: the first pass over the same text found no fault.
    walk(text, big_endian, name, [&](std::uint32_t c) {
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | c >> 6);
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | c >> 12);
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | c >> 18);
            put(0x80 | (c >> 12 & 0x3F));
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    });
    *p = '\0';
    return out;
}

}  // namespace bmp2screen

// UTF-8, the one reading of it for every room: text set on the screen and
// text a message shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace bmp2screen {

// The character that `text` begins with: its code point and its length in
// bytes. Where `text` begins no well-formed character (a byte that starts
// none, a character cut short, written long, or past U+10FFFF, or a UTF-16
// surrogate), length is 0 and `broken_at` is the byte that breaks it: a
// continuation byte that is not one, else the first.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
    std::size_t broken_at = 0;
};
Utf8Character first_utf8_character(std::string_view text);  // `text` not empty

// The code points of `text`, or why it is not UTF-8. The message gives the
// byte's place, never the bytes.
Result<std::u32string> decode_utf8(std::string_view text);

}  // namespace bmp2screen

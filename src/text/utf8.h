// Text as users give it, UTF-8, into the characters a font is asked for.
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

namespace bmp2screen {

// The code points of `text`, or why it is not UTF-8: a byte that starts no
// character, a character cut short, written long, or past U+10FFFF, or a
// UTF-16 surrogate. The message gives the byte's place, never the bytes.
Result<std::u32string> decode_utf8(std::string_view text);

}  // namespace bmp2screen

// A document saved as UTF-16 with a byte order mark (Notepad's "Unicode",
// PowerShell 5's redirection), turned into the UTF-8 the reader parses.
#pragma once

#include <span>
#include <string_view>

#include "bitmap/buffer.h"
#include "bitmap/failure.h"

namespace bmp2screen {

// True when `text` starts with a UTF-16 byte order mark, either way round.
bool starts_utf16(std::span<const char> text);

// The text after its byte order mark as UTF-8, then one spare byte (counted
// in the size). Refuses half a character at the end and an unpaired
// surrogate, with "name:line: " before the message.
Result<Buffer<char>> utf16_to_utf8(std::span<const char> text, std::string_view name);

}  // namespace bmp2screen

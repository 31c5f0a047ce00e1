// Reading an image screen document back into the monochrome bitmap it shows.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bitmap/failure.h"
#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// Name that messages give standard input.
inline constexpr std::string_view standard_input_name = "standard input";

// The picture of the document in the file at `path`: a bottom-up bitmap at
// the standard padded stride, a set bit of the document a stored 0. Messages
// and warnings start with `name` (and the line, where there is one), end in a
// line feed, and carry no program name.
Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn);

// The same over a document in memory.
Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn);

// The same, parsing in place: `buffer` holds the document and then one spare
// byte, and is overwritten.
Result<MonoBitmap> read_image_screen_in_place(std::span<char> buffer, std::string_view name, const WarningSink& warn);

}  // namespace bmp2screen

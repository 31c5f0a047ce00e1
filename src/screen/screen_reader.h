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

// How the picture's rows are held: at the standard padded stride of a
// Windows bitmap, ready to be written as one, or in as few bytes as carry
// the pixels, (width + 7) / 8, for a PBM or a preview. The least rows never
// take more than about four times the document's size.
enum class RowStride { padded, least };

// The picture of the document in the file at `path`: a bottom-up bitmap, a
// set bit of the document a stored 0. The document is UTF-8 (or ASCII), or
// UTF-16 with a byte order mark. Messages and warnings start with `name`
// (and the line, where there is one), end in a line feed, and carry no
// program name.
Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn,
                                     RowStride rows = RowStride::padded);

// The same over a document in memory.
Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn,
                                     RowStride rows = RowStride::padded);

// The same, parsing in place: `buffer` holds the document and then one spare
// byte, and is overwritten.
Result<MonoBitmap> read_image_screen_in_place(std::span<char> buffer, std::string_view name, const WarningSink& warn,
                                              RowStride rows = RowStride::padded);

}  // namespace bmp2screen

// The picture drawn as text, as the phone would show it: a line that gives
// its size, then one line per two picture rows of half-block characters.
#pragma once

#include <cstdio>
#include <string>

#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// "W x H, fits a K series screen (144 x 40)", or says which way it does not.
std::string preview_caption(const MonoBitmap& bitmap);

// The caption, then the picture from column 0, exact: each character is two
// rows of one column, U+2588 when both are ink, U+2580 only the upper,
// U+2584 only the lower, a space for neither. UTF-8, one line feed per line.
bool write_preview(std::FILE* out, const MonoBitmap& bitmap);

}  // namespace bmp2screen

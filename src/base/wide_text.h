// UTF-8 for Windows' wide-character API: paths to open, text for a console.
#pragma once

#if defined(_WIN32)
#include <string_view>

namespace bmp2screen {

// The UTF-16 of `utf8` in `out`, which holds `capacity` units (never more
// than utf8.size() are needed): the count, or -1 when it does not fit or,
// `strict`, when the text is not valid UTF-8 (otherwise such bytes become
// U+FFFD).
int utf8_to_wide(std::string_view utf8, wchar_t* out, int capacity, bool strict);

}  // namespace bmp2screen
#endif

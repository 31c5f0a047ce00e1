/*
 * Converts UTF-8 to UTF-16 with MultiByteToWideChar, which takes lengths as int.
 */
#include "base/wide_text.h"

#if defined(_WIN32)
#include <windows.h>

#include <limits>

namespace bmp2screen {

int utf8_to_wide(std::string_view utf8, wchar_t* out, int capacity, bool strict) {
    // An empty text gives 0 without calling the API. A text longer than an int can hold cannot be
    // passed to it, so it gives -1.
    if (utf8.empty()) return 0;
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return -1;
    const int n = MultiByteToWideChar(CP_UTF8, strict ? MB_ERR_INVALID_CHARS : 0, utf8.data(),
                                      static_cast<int>(utf8.size()), out, capacity);
    return n > 0 ? n : -1;
}

}  // namespace bmp2screen
#endif

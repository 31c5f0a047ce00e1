// Text from outside (a path, an option's value, a library's words) as a
// message may show it: on one line, printable, and not too long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bmp2screen {

// `text` with each byte that is not printable ASCII or part of a printable
// UTF-8 character as \xNN and a backslash as \\, cut after about `longest`
// characters with "..." after.
std::string shown_text(std::string_view text, std::size_t longest = 200);

}  // namespace bmp2screen

// Text from the input as a message shows it: a path, a name or a value that
// a file or a caller gave, which must not be able to forge a line of its own.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace bmp2screen {

// What messages call standard input, where a path would stand.
inline constexpr std::string_view standard_input_name = "standard input";

// Characters of a value that a message shows before it cuts the rest.
inline constexpr std::size_t shown_characters = 40;

// Shown whole: a path, which the user needs in full to find the file.
inline constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();

// `text` with what could end a line, move the cursor or turn the text round
// escaped: C0 and C1 controls and DEL (\n, \r, \t, else \xHH or \u0085),
// line and paragraph separators and bidirectional controls (\u2028), and
// bytes that are not UTF-8 (\xHH). After `most` characters the rest is cut
// and an ellipsis (U+2026) stands for it. Printable text, UTF-8 included,
// shows as it is.
std::string shown_text(std::string_view text, std::size_t most = shown_characters);

// A value a caller gave, as a message names it: shown_text in double quotes.
std::string quoted(std::string_view text);

}  // namespace bmp2screen

// Text for the process's streams, and its arguments, as the platform has them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bmp2screen {

// Writes `text` (UTF-8) to `stream`. On a Windows console it goes through
// the console's wide-character API, so that any path shows as the console
// can draw it; anywhere else the bytes go as they are.
void put_text(std::FILE* stream, std::string_view text);

// True when `stream` is a terminal: a Windows console there (not a device
// such as NUL, which the C runtime's isatty also counts), a tty elsewhere.
bool is_terminal(std::FILE* stream);

#if defined(_WIN32)
// The wide-character arguments of wmain in UTF-8, and an argument vector
// over them for the drivers.
struct Utf8Arguments {
    std::vector<std::string> words;
    std::vector<char*> argv;
};
Utf8Arguments utf8_arguments(int argc, wchar_t** argv);
#endif

}  // namespace bmp2screen

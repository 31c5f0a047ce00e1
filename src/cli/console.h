// Text for the process's streams, and its arguments, as the platform has them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bmp2screen {

// Writes `text` (UTF-8) to `stream`, in bounded pieces and without
// allocating; false when it did not all go. On a Windows console it goes
// through the console's wide-character API, so that any path and the
// preview show as the console can draw them; anywhere else the bytes go as
// they are.
bool write_text(std::FILE* stream, std::string_view text);

// write_text for a message, whose failure to go has nowhere to be told.
void put_text(std::FILE* stream, std::string_view text);

// The width in columns of the terminal `stream` writes to (the console's
// window on Windows); 0 when it is no terminal or does not say.
std::uint32_t terminal_columns(std::FILE* stream);

// Whether a terminal takes colour sequences, and how to leave it as found:
// a Windows console must be switched to virtual terminal processing first,
// which it may refuse.
struct TerminalColours {
    bool on = false;
    bool switched = false;       // the console's mode was changed
    unsigned long old_mode = 0;  // and was this
};
TerminalColours enable_colours(std::FILE* terminal);
void restore_colours(std::FILE* terminal, const TerminalColours& colours);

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

/*
 * Gives the drivers their output streams, terminal facts and arguments in one form on every
 * platform. On Windows each function turns the C stream into its OS handle with _get_osfhandle and
 * asks the console API; a handle that is no console falls back to plain bytes, or to 0 or false.
 * Elsewhere isatty, ioctl and fwrite answer directly, and Node supplies the width under
 * Emscripten. enable_colours returns the record that restore_colours needs later, so the two calls
 * are made as a pair on the same stream.
 */
#include "cli/console.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// Under Node the C library's ioctl answers without a size: Node knows it.
EM_JS(int, node_columns, (int fd), {
    const s = fd == 1 ? process.stdout : fd == 2 ? process.stderr : null;
    return s && s.columns > 0 && s.columns < 65536 ? s.columns : 0;
});
#endif

#include <algorithm>

#include "base/wide_text.h"

namespace bmp2screen {

// A message that standard error does not take has nowhere else to go.
void put_text(std::FILE* stream, std::string_view text) { static_cast<void>(write_text(stream, text)); }

#if defined(_WIN32)
namespace {

// Asks twice: first with no buffer for the size, which counts the NUL because the length is -1,
// then to fill. For L"ab" n is 3, and after pop_back "ab" is left. When n is 1 or less (empty text
// or a failed conversion) the result is an empty string.
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

}  // namespace

bool write_text(std::FILE* stream, std::string_view text) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // Bytes already buffered in the C stream must reach the console before the ones WriteConsoleW
    // writes directly.
    if (std::fflush(stream) != 0) return false;
    constexpr std::size_t piece = 4096;
    // A UTF-8 byte yields at most one UTF-16 unit, so 4096 bytes fit wide_piece; each unit may
    // gain a CR, so line holds twice that, all on the stack.
    wchar_t wide_piece[piece], line[2 * piece];
    while (!text.empty()) {
        // A piece ends before a character's continuation byte, never in it.
        std::size_t n = std::min(piece, text.size());
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // When every byte from the cut back to the start is a continuation byte, the whole piece
        // is taken anyway, so the loop still advances.
        if (n == 0) n = std::min(piece, text.size());
        const int count = utf8_to_wide(text.substr(0, n), wide_piece, static_cast<int>(piece), false);
        if (count <= 0) return false;
        DWORD size = 0;
        for (int i = 0; i < count; ++i) {
            // The console gets no text-mode translation, so each LF is written as CR LF here.
            if (wide_piece[i] == L'\n') line[size++] = L'\r';
            line[size++] = wide_piece[i];
        }
        for (DWORD done = 0; done < size;) {
            DWORD written = 0;
            // A write that takes nothing ends the call with false instead of looping forever on a
            // partial write.
            if (!WriteConsoleW(handle, line + done, size - done, &written, nullptr) || written == 0) return false;
            done += written;
        }
        text.remove_prefix(n);
    }
    return true;
}

std::uint32_t terminal_columns(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // The visible window, not the buffer: its bounds are inclusive, so Left 0 and Right 119 give
    // 120.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::uint32_t>(columns) : 0;
}

TerminalColours enable_colours(std::FILE* terminal) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(terminal)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return {};
    // Already on, so nothing is switched and restore_colours will leave the mode alone.
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return {true, false, mode};
    if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return {};
    return {true, true, mode};
}

void restore_colours(std::FILE* terminal, const TerminalColours& colours) {
    if (!colours.switched) return;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(terminal)));
    SetConsoleMode(handle, static_cast<DWORD>(colours.old_mode));
}

bool is_terminal(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

Utf8Arguments utf8_arguments(int argc, wchar_t** argv) {
    Utf8Arguments args;
    for (int i = 0; i < argc; ++i) args.words.push_back(utf8(argv[i]));
    // Every string is in place before any pointer is taken, so growing `words` cannot move a
    // buffer that argv already points at.
    for (auto& w : args.words) args.argv.push_back(w.data());
    // The vector ends in a null pointer, as a C argv does.
    args.argv.push_back(nullptr);
    return args;
}

#else

bool write_text(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

std::uint32_t terminal_columns(std::FILE* stream) {
#if defined(__EMSCRIPTEN__)
    // node_columns answers only for fds 1 and 2, and gives 0 when Node knows no width.
    return isatty(fileno(stream)) ? static_cast<std::uint32_t>(node_columns(fileno(stream))) : 0;
#else
    winsize size{};
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
}

// Colour is always on outside Windows, and nothing is switched to undo.
TerminalColours enable_colours(std::FILE*) { return {true, false, 0}; }

void restore_colours(std::FILE*, const TerminalColours&) {}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)); }

#endif

}  // namespace bmp2screen

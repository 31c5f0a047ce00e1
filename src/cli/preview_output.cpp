/*
 * Reads the values of --preview and --color into a PreviewChoice and draws the preview on a
 * stream. The *_at functions look at argv[i]: value_at finds the value, either attached after '=',
 * as the next word when that word is one of the names, or as a default. take_preview_form and
 * take_colouring then check it against their tables of names, and on failure build a message from
 * those tables. write_preview_to settles the form, the width and the colouring, and can append
 * text to the caption line.
 */
#include "cli/preview_output.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "base/shown_text.h"
#include "cli/console.h"

namespace bmp2screen {
namespace {

bool paints(PreviewColouring colour, bool terminal) {
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool dumb = term && std::string_view(term) == "dumb";
    return colour == PreviewColouring::always ||
           (colour == PreviewColouring::auto_ && terminal && !dumb && !(no_color && *no_color));
}

}  // namespace

// Joins names with ", " and a final " or ": {"blocks", "braille"} gives "blocks or braille", three
// names give "a, b or c", a single name stands alone, and an empty list gives "".
std::string either(std::span<const std::string_view> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out.append(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ").append(names[i]);
    return out;
}

// An unknown name leaves `choice` untouched; form_given is set only on success.
std::optional<std::string> take_preview_form(std::string_view name, PreviewChoice& choice) {
    const auto form = value_named<PreviewForm>(preview_form_names, name);
    if (!form) return "--preview takes " + either(preview_form_names) + ", not '" + shown_text(name) + "'";
    choice.form_given = true;
    choice.form = *form;
    return std::nullopt;
}

std::optional<std::string> take_colouring(std::string_view name, PreviewChoice& choice) {
    const auto colour = value_named<PreviewColouring>(preview_colouring_names, name);
    if (!colour) return "--color takes " + either(preview_colouring_names) + ", not '" + shown_text(name) + "'";
    choice.colour = *colour;
    return std::nullopt;
}

namespace {

// The value of argv[i], --NAME=VALUE, or of --NAME alone: the next word when
// it is one of `names`, else `alone`.
template <std::size_t N>
std::optional<std::string_view> value_at(int argc, char** argv, int& i, std::string_view name,
                                         const std::string_view (&names)[N], std::optional<std::string_view> alone) {
    const std::string_view arg = argv[i];
    // The 2 covers the leading "--". For "--preview=braille" the name's size is 7, arg[9] is '=',
    // and substr(10) gives "braille". For bare "--preview" the size test fails.
    if (arg.size() > name.size() + 2 && arg[name.size() + 2] == '=') return arg.substr(name.size() + 3);
    // `i` is advanced past the word it takes, so the caller's loop does not read it again as a
    // file.
    if (i + 1 < argc && std::find(std::begin(names), std::end(names), std::string_view(argv[i + 1])) != std::end(names))
        return argv[++i];
    return alone;
}

}  // namespace

std::optional<std::string> take_preview_form_at(int argc, char** argv, int& i, PreviewChoice& choice) {
    // Bare --preview with no name following yields no form, so nothing is refused and the terminal
    // chooses.
    const auto form = value_at(argc, argv, i, "preview", preview_form_names, std::nullopt);
    return form ? take_preview_form(*form, choice) : std::nullopt;
}

std::optional<std::string> take_colouring_at(int argc, char** argv, int& i, PreviewChoice& choice) {
    // The default "always" guarantees a value, so the dereference cannot be empty.
    return take_colouring(*value_at(argc, argv, i, "color", preview_colouring_names, "always"), choice);
}

bool write_preview_to(std::FILE* out, const MonoBitmap& bitmap, const PreviewChoice& choice, std::string_view caption_end) {
    const bool terminal = is_terminal(out);
    PreviewStyle style;
    style.columns = terminal ? terminal_columns(out) : 0;
    style.form = choice.form_given ? choice.form : choose_preview_form(bitmap.width, style.columns);
    const bool colour = paints(choice.colour, terminal);
    // A console that refuses colour sequences would show them as text.
    const TerminalColours colours = colour && terminal ? enable_colours(out) : TerminalColours{colour};
    style.colour = colours.on;
    // The caption is the first line, and comes whole in the first piece.
    bool first = true;
    // Only the first call splits, thanks to std::exchange. With no '\n' in that piece, find
    // returns npos and min makes end the piece's size, so `caption_end` follows the whole piece.
    // An empty `caption_end` writes every piece unchanged.
    const bool written = draw_preview(bitmap, style, [&](std::string_view text) {
        if (!std::exchange(first, false) || caption_end.empty()) return write_text(out, text);
        const std::size_t end = std::min(text.find('\n'), text.size());
        return write_text(out, text.substr(0, end)) && write_text(out, caption_end) && write_text(out, text.substr(end));
    });
    // Restored even when a piece was refused.
    restore_colours(out, colours);
    return written;
}

}  // namespace bmp2screen

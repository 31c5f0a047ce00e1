// The picture drawn as text, as the phone would show it: a line that gives
// its size, then the picture in one of two forms of characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// Half blocks take a column a pixel and a line per two rows; braille takes
// a column per two pixels and a line per four rows. Both are exact.
enum class PreviewForm { blocks, braille };

// When the preview is painted dark on light: `auto_` on a terminal that
// takes colour (the front end knows), `always`, `never`.
enum class PreviewColouring { auto_, always, never };

// The names of the forms and of the colourings, by their enums' values: the
// words every front end takes (--preview=FORM and --color=WHEN, the
// package's options).
inline constexpr std::string_view preview_form_names[] = {"blocks", "braille"};
inline constexpr std::string_view preview_colouring_names[] = {"auto", "always", "never"};

// The value whose name is `name` in such a list, if any.
template <class Value, std::size_t N>
std::optional<Value> value_named(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<Value>(i);
    return std::nullopt;
}

struct PreviewStyle {
    PreviewForm form = PreviewForm::blocks;
    // Each picture line painted dark ink on light paper by explicit colours
    // (SGR), and reset before its line feed.
    bool colour = false;
    // The terminal's width in columns; 0 when there is none or it is not known.
    std::uint32_t columns = 0;
};

// Columns a line of `form` takes for a picture `width` pixels wide.
std::uint64_t preview_columns(PreviewForm form, std::int32_t width);

// The form plain --preview takes on a terminal `columns` wide (0: not a
// terminal, or its width is not known): blocks when they fit, braille otherwise.
PreviewForm choose_preview_form(std::int32_t width, std::uint32_t columns);

// "W x H, fits a K series screen (144 x 40)", or says which way it does not.
// When the terminal is too narrow even for braille, it goes on to say how
// many columns the style's form needs.
std::string preview_caption(const MonoBitmap& bitmap, const PreviewStyle& style = {});

// Receives the preview in pieces of at most 16 KiB, each of whole UTF-8
// characters; false stops the drawing.
using TextSink = std::function<bool(std::string_view)>;

// The caption, then the picture from column 0, UTF-8, one line feed a line.
// Blocks: each character is two rows of one column, U+2588 when both are
// ink, U+2580 only the upper, U+2584 only the lower, a space for neither.
// Braille: each character is U+2800 plus the Unicode dot bits of its 2 x 4
// pixels that are ink. Memory is bounded whatever the width; false when the
// sink refused a piece.
bool draw_preview(const MonoBitmap& bitmap, const PreviewStyle& style, const TextSink& sink);

// draw_preview to a C stream.
bool write_preview(std::FILE* out, const MonoBitmap& bitmap, const PreviewStyle& style = {});

}  // namespace bmp2screen

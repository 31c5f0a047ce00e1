// The preview as the command-line programs draw it, and the values of the
// options that choose it, as screen2bmp and img2screen share them.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bitmap/mono_bitmap.h"
#include "screen/preview.h"

namespace bmp2screen {

struct PreviewChoice {
    bool form_given = false;  // --preview=FORM, else the terminal chooses
    PreviewForm form = PreviewForm::blocks;
    PreviewColouring colour = PreviewColouring::auto_;
};

// "a, b or c": a list of names as a message gives the choices.
std::string either(std::span<const std::string_view> names);

// FORM of --preview=FORM, and WHEN of --color=WHEN, into `choice`; the
// usage message (without its line feed) when the value is none of them.
std::optional<std::string> take_preview_form(std::string_view name, PreviewChoice& choice);
std::optional<std::string> take_colouring(std::string_view name, PreviewChoice& choice);

// The same for argv[i], --preview[=FORM] or --color[=WHEN]. Given alone,
// the option takes the next word when it is one of its names (--preview
// braille), as a yes-or-no setting does, and `i` moves on to it; any other
// word is left for what it is, the file among them. --color alone is
// --color=always.
std::optional<std::string> take_preview_form_at(int argc, char** argv, int& i, PreviewChoice& choice);
std::optional<std::string> take_colouring_at(int argc, char** argv, int& i, PreviewChoice& choice);

// The preview in the form asked for, or the one the terminal's width takes,
// painted as asked: as GNU tools, auto paints on a terminal unless NO_COLOR
// is set or the terminal says it is dumb. False when `out` refused a piece.
// `caption_end` ends its first line.
bool write_preview_to(std::FILE* out, const MonoBitmap& bitmap, const PreviewChoice& choice,
                      std::string_view caption_end = {});

}  // namespace bmp2screen

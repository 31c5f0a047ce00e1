// The forms in which the command-line programs write a one-bit picture, and
// the options that choose them, as screen2bmp and img2screen share them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "bitmap/mono_bitmap.h"
#include "screen/preview.h"

namespace bmp2screen {

// In the order the conflict message names them.
enum class OutputFormat { document, bmp, pbm, preview };
enum class ColourWhen { automatic, always, never };

struct OutputChoice {
    OutputFormat format;
    bool format_given = false;
    bool form_given = false;  // --preview=FORM, else the terminal chooses
    PreviewForm form = PreviewForm::blocks;
    ColourWhen colour = ColourWhen::automatic;
};

enum class OptionMatch { other, taken, refused };

// Takes `arg` when it is --pbm, --preview[=FORM], --color[=WHEN], or --bmp
// where `bmp_option` allows it; a refused one leaves its message (without
// a line feed) in `message`.
OptionMatch take_output_option(std::string_view arg, bool bmp_option, OutputChoice& choice, std::string& message);

// Writes `bitmap` on `out` in the chosen form (a document is the caller's);
// the preview as its terminal, NO_COLOR and TERM ask. True when every byte went.
bool write_picture(std::FILE* out, const MonoBitmap& bitmap, const OutputChoice& choice);

}  // namespace bmp2screen

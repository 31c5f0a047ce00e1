/*
 * Reads the output-choosing options (--bmp, --pbm, --preview[=FORM], --color[=WHEN]) one argument
 * at a time into an OutputChoice, and later writes a MonoBitmap in the form that choice names. The
 * caller passes each argument to take_output_option until it returns other, taken or refused, then
 * hands the finished choice to write_picture. write_picture sends bmp and pbm to their writers,
 * and decides the preview's form and colouring from the stream, the terminal's width and the
 * environment.
 */
#include "cli/picture_output.h"

#include <cstdlib>

#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "cli/console.h"

namespace bmp2screen {
namespace {

// Indexed by OutputFormat's value; document has no option of its own, hence the empty entry.
constexpr std::string_view format_options[] = {"", "--bmp", "--pbm", "--preview"};

}  // namespace

OptionMatch take_output_option(std::string_view arg, bool bmp_option, OutputChoice& choice, std::string& message) {
    // --bmp counts only when `bmp_option` allows it; otherwise it falls through as other.
    if (arg == "--pbm" || arg == "--preview" || arg.starts_with("--preview=") || (bmp_option && arg == "--bmp")) {
        const OutputFormat format = arg == "--bmp" ? OutputFormat::bmp
                                    : arg == "--pbm" ? OutputFormat::pbm
                                                     : OutputFormat::preview;
        // Repeating the same format is accepted. min and max put the lower value first, so
        // --preview then --pbm gives "--pbm and --preview cannot be given together".
        if (choice.format_given && choice.format != format) {
            const auto a = static_cast<std::size_t>(std::min(choice.format, format));
            const auto b = static_cast<std::size_t>(std::max(choice.format, format));
            message = std::string(format_options[a]) + " and " + std::string(format_options[b]) +
                      " cannot be given together";
            return OptionMatch::refused;
        }
        choice.format = format;
        choice.format_given = true;
        if (arg.starts_with("--preview=")) {
            // 10 is the length of "--preview=", so "--preview=" alone yields an empty form, which
            // is refused.
            const std::string_view form = arg.substr(10);
            if (form != "blocks" && form != "braille") {
                message = "--preview takes blocks or braille, not '" + shown_text(form) + "'";
                return OptionMatch::refused;
            }
            choice.form_given = true;
            choice.form = form == "blocks" ? PreviewForm::blocks : PreviewForm::braille;
        }
        return OptionMatch::taken;
    }
    if (arg == "--color" || arg.starts_with("--color=")) {
        // 8 is the length of "--color="; a later --color replaces an earlier one.
        const std::string_view when = arg == "--color" ? "always" : arg.substr(8);
        if (when != "auto" && when != "always" && when != "never") {
            message = "--color takes auto, always or never, not '" + shown_text(when) + "'";
            return OptionMatch::refused;
        }
        choice.colour = when == "auto" ? ColourWhen::automatic : when == "always" ? ColourWhen::always : ColourWhen::never;
        return OptionMatch::taken;
    }
    return OptionMatch::other;
}

bool write_picture(std::FILE* out, const MonoBitmap& bitmap, const OutputChoice& choice) {
    switch (choice.format) {
        case OutputFormat::document:
            return false;  // the caller's
        case OutputFormat::bmp:
            return write_bmp(out, bitmap);
        case OutputFormat::pbm:
            return write_pbm(out, bitmap);
        case OutputFormat::preview:
            break;
    }
    const bool terminal = is_terminal(out);
    PreviewStyle style;
    style.columns = terminal ? terminal_columns(out) : 0;
    style.form = choice.form_given ? choice.form : choose_preview_form(bitmap.width, style.columns);
    // As GNU tools: a terminal that says it is dumb takes none either.
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool dumb = term && std::string_view(term) == "dumb";
    // always paints even off a terminal; auto needs a terminal, TERM not dumb, and NO_COLOR unset
    // or empty.
    const bool colour = choice.colour == ColourWhen::always ||
                        (choice.colour == ColourWhen::automatic && terminal && !dumb && !(no_color && *no_color));
    // A console that refuses colour sequences would show them as text.
    const TerminalColours colours = colour && terminal ? enable_colours(out) : TerminalColours{colour};
    style.colour = colours.on;
    const bool written = draw_preview(bitmap, style, [out](std::string_view text) { return write_text(out, text); });
    // Runs whether or not the drawing succeeded, so the console is put back either way.
    restore_colours(out, colours);
    return written;
}

}  // namespace bmp2screen

#include "cli/screen2bmp.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bitmap/bitmap_writer.h"
#include "cli/console.h"
#include "screen/preview.h"
#include "screen/screen_reader.h"

namespace bmp2screen {
namespace {

constexpr int ok = 0, failed = 1;

constexpr std::string_view write_failure_message = "cannot write to standard output\n";

constexpr std::string_view help =
    "Usage: screen2bmp [--pbm | --preview[=FORM]] [--color[=WHEN]] [FILE]\n"
    "Read a Kivrel IP phone image screen document from FILE, or from standard\n"
    "input when FILE is absent or -, and write the picture it shows on standard\n"
    "output, as a one-bit Windows bitmap unless an option says otherwise.\n"
    "\n"
    "  --pbm             write a raw PBM (P4) instead\n"
    "  --preview[=FORM]  draw the picture as text, as the phone would show it:\n"
    "                    FORM is blocks (a column a pixel) or braille (2 x 4\n"
    "                    pixels a character); on a terminal, blocks when they\n"
    "                    fit its width and braille otherwise, elsewhere blocks\n"
    "  --color[=WHEN]    paint the preview dark on light: auto (the default, on\n"
    "                    a terminal unless NO_COLOR is set), always or never;\n"
    "                    no WHEN is always\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on any failure.\n";

enum class Format { bmp, pbm, preview };
enum class When { auto_, always, never };

struct Options {
    Format format = Format::bmp;
    bool form_given = false;  // --preview=FORM, else the terminal chooses
    PreviewForm form = PreviewForm::blocks;
    When colour = When::auto_;
    std::string file = "-";
    bool file_given = false;
};

}  // namespace

int run_screen2bmp(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    const auto fail = [err](std::string_view message) {
        put_text(err, "screen2bmp: " + std::string(message));
        return failed;
    };
    const auto usage_error = [&](const std::string& message) {
        fail(message + "\n");
        put_text(err, "Try 'screen2bmp --help' for more information.\n");
        return failed;
    };

    Options options;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!only_files && arg == "--") {
            only_files = true;
        } else if (!only_files && arg == "--help") {
            put_text(out, help);
            return std::fflush(out) == 0 && !std::ferror(out) ? ok : fail(write_failure_message);
        } else if (!only_files && arg == "--version") {
            put_text(out, "screen2bmp (bmp2screen) " BMP2SCREEN_VERSION "\n");
            return std::fflush(out) == 0 && !std::ferror(out) ? ok : fail(write_failure_message);
        } else if (!only_files && (arg == "--pbm" || arg == "--preview" || arg.starts_with("--preview="))) {
            const Format format = arg == "--pbm" ? Format::pbm : Format::preview;
            if (options.format != Format::bmp && options.format != format)
                return usage_error("--pbm and --preview cannot be given together");
            options.format = format;
            if (arg.starts_with("--preview=")) {
                const std::string_view form = arg.substr(10);
                if (form != "blocks" && form != "braille")
                    return usage_error("--preview takes blocks or braille, not '" + std::string(form) + "'");
                options.form_given = true;
                options.form = form == "blocks" ? PreviewForm::blocks : PreviewForm::braille;
            }
        } else if (!only_files && (arg == "--color" || arg.starts_with("--color="))) {
            const std::string_view when = arg == "--color" ? "always" : arg.substr(8);
            if (when != "auto" && when != "always" && when != "never")
                return usage_error("--color takes auto, always or never, not '" + std::string(when) + "'");
            options.colour = when == "auto" ? When::auto_ : when == "always" ? When::always : When::never;
        } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + std::string(arg));
        } else if (options.file_given) {
            return usage_error("more than one file given");
        } else {
            options.file = arg;
            options.file_given = true;
        }
    }
#if defined(_WIN32)
    // A document is read as bytes (a UTF-16 one would not survive text mode),
    // and a bitmap or PBM leaves as bytes; only the preview is text.
    _setmode(_fileno(in), _O_BINARY);
    _setmode(_fileno(out), options.format == Format::preview ? _O_TEXT : _O_BINARY);
#endif
    if (options.format != Format::preview && is_terminal(out))
        return usage_error("standard output is a terminal: redirect it to a file, or use --preview");

    const auto warn = [err](std::string_view warning) { put_text(err, "screen2bmp: " + std::string(warning)); };
    // A bitmap is written at the padded stride it holds; the other two need
    // only the bytes that carry pixels.
    const RowStride rows = options.format == Format::bmp ? RowStride::padded : RowStride::least;
    const PictureLimit limit =
        options.format == Format::bmp ? PictureLimit{bmp_pixel_bytes_most, too_large_for_bmp} : PictureLimit{};
    // The document is read in blocks as they come, from a file or a pipe
    // alike; a picture too large for a bitmap file is refused from its size.
    const Result<MonoBitmap> picture = options.file == "-" ? read_image_screen(in, standard_input_name, warn, rows, limit)
                                                           : read_image_screen(options.file, warn, rows, limit);
    if (!picture.ok()) return fail(picture.failure().message);

    const MonoBitmap& bitmap = picture.value();
    bool written = false;
    switch (options.format) {
        case Format::bmp:
            written = write_bmp(out, bitmap);
            break;
        case Format::pbm:
            written = write_pbm(out, bitmap);
            break;
        case Format::preview: {
            const bool terminal = is_terminal(out);
            PreviewStyle style;
            style.columns = terminal ? terminal_columns(out) : 0;
            style.form = options.form_given ? options.form : choose_preview_form(bitmap.width, style.columns);
            // As GNU tools: a terminal that says it is dumb takes none either.
            const char* no_color = std::getenv("NO_COLOR");
            const char* term = std::getenv("TERM");
            const bool dumb = term && std::string_view(term) == "dumb";
            const bool colour = options.colour == When::always ||
                                (options.colour == When::auto_ && terminal && !dumb && !(no_color && *no_color));
            // A console that refuses colour sequences would show them as text.
            const TerminalColours colours = colour && terminal ? enable_colours(out) : TerminalColours{colour};
            style.colour = colours.on;
            written = draw_preview(bitmap, style, [out](std::string_view text) { return write_text(out, text); });
            restore_colours(out, colours);
            break;
        }
    }
    if (std::fflush(out) != 0 || !written || std::ferror(out)) return fail(write_failure_message);
    return ok;
}

}  // namespace bmp2screen

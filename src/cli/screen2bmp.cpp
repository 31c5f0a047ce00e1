#include "cli/screen2bmp.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "cli/console.h"
#include "cli/picture_output.h"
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

struct Options {
    OutputChoice output{OutputFormat::bmp};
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
        } else if (std::string refused; !only_files && take_output_option(arg, false, options.output, refused) !=
                                                             OptionMatch::other) {
            if (!refused.empty()) return usage_error(refused);
        } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + shown_text(arg));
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
    _setmode(_fileno(out), options.output.format == OutputFormat::preview ? _O_TEXT : _O_BINARY);
#endif
    if (options.output.format != OutputFormat::preview && is_terminal(out))
        return usage_error("standard output is a terminal: redirect it to a file, or use --preview");

    const auto warn = [err](std::string_view warning) { put_text(err, "screen2bmp: " + std::string(warning)); };
    // A bitmap is written at the padded stride it holds; the other two need
    // only the bytes that carry pixels.
    const RowStride rows = options.output.format == OutputFormat::bmp ? RowStride::padded : RowStride::least;
    const PictureLimit limit = options.output.format == OutputFormat::bmp
                                   ? PictureLimit{bmp_pixel_bytes_most, too_large_for_bmp}
                                   : PictureLimit{};
    // The document is read in blocks as they come, from a file or a pipe
    // alike; a picture too large for a bitmap file is refused from its size.
    const Result<MonoBitmap> picture = options.file == "-" ? read_image_screen(in, standard_input_name, warn, rows, limit)
                                                           : read_image_screen(options.file, warn, rows, limit);
    if (!picture.ok()) return fail(picture.failure().message);

    const bool written = write_picture(out, picture.value(), options.output);
    if (std::fflush(out) != 0 || !written || std::ferror(out)) return fail(write_failure_message);
    return ok;
}

}  // namespace bmp2screen

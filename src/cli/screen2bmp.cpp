#include "cli/screen2bmp.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/byte_source.h"
#include "cli/console.h"
#include "cli/output_file.h"
#include "cli/preview_output.h"
#include "screen/screen_reader.h"

namespace bmp2screen {
namespace {

constexpr int ok = 0, failed = 1;

constexpr std::string_view write_failure_message = "cannot write to standard output\n";

constexpr std::string_view help =
    "Usage: screen2bmp [--pbm | --preview[=FORM]] [--color[=WHEN]] [-o OUTPUT] [FILE]\n"
    "Read a Kivrel IP phone image screen document from FILE, or from standard\n"
    "input when FILE is absent or -, and write the picture it shows on standard\n"
    "output, as a one-bit Windows bitmap unless an option says otherwise.\n"
    "\n"
    "  -o OUTPUT, --output=OUTPUT\n"
    "                    write to OUTPUT instead of standard output, a file\n"
    "                    made only once the picture is whole\n"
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

constexpr std::string_view version = "screen2bmp (bmp2screen) " BMP2SCREEN_VERSION "\n";

enum class Format { bmp, pbm, preview };

struct Options {
    Format format = Format::bmp;
    PreviewChoice preview;
    std::string file = standard_input_path;
    bool file_given = false;
    std::string output;  // empty: standard output
};

// What the arguments ask for. A usage error is a Failure whose message the
// driver follows with the pointer to --help.
enum class Request { convert, help, version };
struct Command {
    Request request = Request::convert;
    Options options;
};

Failure usage(const std::string& message) { return Failure{message + "\n"}; }

// The arguments, read up to the first that decides the run: --help,
// --version or a mistake.
Result<Command> parse_arguments(int argc, char** argv) {
    Command command;
    Options& options = command.options;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!only_files && arg == "--") {
            only_files = true;
        } else if (!only_files && (arg == "--help" || arg == "--version")) {
            command.request = arg == "--help" ? Request::help : Request::version;
            return command;
        } else if (!only_files && (arg == "--pbm" || arg == "--preview" || arg.starts_with("--preview="))) {
            const Format format = arg == "--pbm" ? Format::pbm : Format::preview;
            if (options.format != Format::bmp && options.format != format)
                return usage("--pbm and --preview cannot be given together");
            options.format = format;
            if (format == Format::preview)
                if (auto refused = take_preview_form_at(argc, argv, i, options.preview)) return usage(*refused);
        } else if (!only_files && (arg == "--color" || arg.starts_with("--color="))) {
            if (auto refused = take_colouring_at(argc, argv, i, options.preview)) return usage(*refused);
        } else if (!only_files && (arg == "-o" || arg == "--output")) {
            if (i + 1 == argc || !*argv[i + 1]) return usage(std::string(arg) + " needs a file name");
            options.output = argv[++i];
        } else if (!only_files && arg.starts_with("--output=")) {
            if (arg.size() == 9) return usage("--output needs a file name");
            options.output = arg.substr(9);
        } else if (!only_files && arg.starts_with("-o")) {
            options.output = arg.substr(2);
        } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + shown_text(arg));
        } else if (options.file_given) {
            return usage("more than one file given");
        } else {
            options.file = arg;
            options.file_given = true;
        }
    }
    return command;
}

// On Windows a document is read as bytes (a UTF-16 one would not survive
// text mode), and a bitmap or PBM leaves as bytes; only the preview is text.
void set_stream_modes([[maybe_unused]] std::FILE* in, [[maybe_unused]] std::FILE* out,
                      [[maybe_unused]] Format format) {
#if defined(_WIN32)
    _setmode(_fileno(in), _O_BINARY);
    _setmode(_fileno(out), format == Format::preview ? _O_TEXT : _O_BINARY);
#endif
}

// The document, read in blocks as they come, from a file or a pipe alike. A
// bitmap is written at the padded stride it holds, and a picture too large
// for a bitmap file is refused from its size; the other two need only the
// bytes that carry pixels.
Result<MonoBitmap> read_picture(const Options& options, std::FILE* in, const WarningSink& warn) {
    const bool bmp = options.format == Format::bmp;
    const RowStride rows = bmp ? RowStride::padded : RowStride::least;
    const PictureLimit limit = bmp ? PictureLimit{bmp_pixel_bytes_most, too_large_for_bmp} : PictureLimit{};
    return options.file == standard_input_path ? read_image_screen(in, standard_input_name, warn, rows, limit)
                               : read_image_screen(options.file, warn, rows, limit);
}

// The picture in the format asked for; false when `out` did not take it all.
bool write_picture(std::FILE* out, const MonoBitmap& bitmap, const Options& options) {
    switch (options.format) {
        case Format::bmp:
            return write_bmp(out, bitmap);
        case Format::pbm:
            return write_pbm(out, bitmap);
        case Format::preview:
            return write_preview_to(out, bitmap, options.preview);
    }
    return false;
}

bool put_all(std::FILE* out, std::string_view text) {
    put_text(out, text);
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace

int run_screen2bmp(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    const auto fail = [err](std::string_view message) {
        put_text(err, "screen2bmp: " + std::string(message));
        return failed;
    };
    const auto usage_error = [&](std::string_view message) {
        fail(message);
        put_text(err, "Try 'screen2bmp --help' for more information.\n");
        return failed;
    };

    const Result<Command> command = parse_arguments(argc, argv);
    if (!command.ok()) return usage_error(command.failure().message);
    if (command.value().request == Request::help) return put_all(out, help) ? ok : fail(write_failure_message);
    if (command.value().request == Request::version) return put_all(out, version) ? ok : fail(write_failure_message);
    const Options& options = command.value().options;

    // Nothing to read but what a user would type: the usage, as img2screen
    // gives it, rather than a wait ("-" reads the terminal all the same).
    if (!options.file_given && is_terminal(in)) {
        put_text(err, std::string(help.substr(0, help.find('\n') + 1)) + "Try 'screen2bmp --help' for more information.\n");
        return failed;
    }

    set_stream_modes(in, out, options.format);
    const bool to_stdout = options.output.empty() || options.output == "-";
    if (options.format != Format::preview && to_stdout && is_terminal(out))
        return usage_error("standard output is a terminal: redirect it to a file, or use --preview\n");

    const auto warn = [err](std::string_view warning) { put_text(err, "screen2bmp: " + std::string(warning)); };
    const Result<MonoBitmap> picture = read_picture(options, in, warn);
    if (!picture.ok()) return fail(picture.failure().message);

    Destination destination;
    if (auto refused = open_destination(destination, options.output, out)) return fail(*refused + "\n");
    const bool written = write_picture(destination.stream, picture.value(), options);
    if (auto refused = close_destination(destination, written, write_failure_message))
        return fail(destination.named ? *refused + "\n" : *refused);
    return ok;
}

}  // namespace bmp2screen

/*
 * Runs the command. It parses the arguments, answers --help and --version, and reads the bitmap
 * with warnings sent to `err`. It then encodes the image screen and writes it to `out` or to the
 * -o destination. It returns status_converted, or status_failed after each failure message goes to
 * `err`.
 */
#include "cli/bmp2screen.h"

#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "bitmap/byte_source.h"
#include "bitmap/mono_bitmap.h"
#include "cli/console.h"
#include "cli/output_file.h"
#include "screen/image_screen.h"

namespace bmp2screen {
namespace {

constexpr std::string_view write_failure_message = "Unable to write image screen\n";
constexpr std::string_view answer_failure_message = "Unable to write to standard output\n";

constexpr std::string_view help =
    "Usage: bmp2screen [-o OUTPUT] FILE\n"
    "Print on standard output the Kivrel IP phone image screen document of FILE,\n"
    "a one-bit (monochrome) Windows bitmap, or of standard input when FILE is -.\n"
    "A picture wider than 144 or taller than 40 pixels draws a warning on\n"
    "standard error and is converted all the same. For a PNG, JPEG, GIF or a\n"
    "bitmap of more colours, use img2screen.\n"
    "\n"
    "  -o OUTPUT, --output=OUTPUT\n"
    "             write the document to OUTPUT instead of standard output, a\n"
    "             file made only once the document is whole\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 1 on success, -1 (255) on any failure.\n";

}  // namespace

int run_bmp2screen(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const auto fail = [err](const Failure& failure) {
        put_text(err, failure.message);
        return status_failed;
    };
    // Writes the optional reason first, then the usage line, with the program name shown through
    // shown_text.
    const auto usage = [&](std::string_view why = {}) {
        put_text(err, why);
        // A process may be started with no argument vector at all.
        const std::string_view name = argc > 0 && argv[0] ? argv[0] : "bmp2screen";
        put_text(err,
                 "Usage: " + shown_text(name, whole) + " <filename>\nwhere filename is a monochrome windows bitmap\n");
        return status_failed;
    };
    // One argument is always the file, or --help or --version, as it ever
    // was; -o comes with two or more.
    std::string file, output;
    // A lone argument is always taken as the file, even when it begins with "-". So "-o" alone is
    // a file name, and only this case can be --help or --version.
    if (argc == 2) {
        file = argv[1];
    } else if (argc > 2) {
        bool file_given = false, only_files = false;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // "-" names standard input, so it counts as the file; after "--", every argument does.
            if (only_files || arg == standard_input_path || !arg.starts_with("-")) {
                // A second file is refused.
                if (file_given) return usage();
                file = arg;
                file_given = true;
            } else if (arg == "--") {
                only_files = true;
            } else if (arg == "-o" || arg == "--output") {
                // "-o" as the last argument, or followed by an empty one, is refused with its own
                // reason.
                if (i + 1 == argc || !*argv[i + 1]) return usage(std::string(arg) + " needs a file name\n");
                output = argv[++i];
            } else if (arg.starts_with("--output=") || (arg.starts_with("-o") && !arg.starts_with("--"))) {
                // The attached forms: "-odoc.xml" drops 2 characters and "--output=doc.xml" drops
                // 9, both leaving "doc.xml".
                output = arg.substr(arg.starts_with("-o") ? 2 : 9);
                if (output.empty()) return usage("--output needs a file name\n");
            } else {
                return usage();
            }
        }
        // Options without a file, such as "-o x y" minus its file, leave nothing to convert.
        if (!file_given) return usage();
    } else {
        return usage();
    }
    // The two answers of every GNU program, with the status of a success.
    if (argc == 2 && (file == "--help" || file == "--version")) {
        put_text(out, file == "--help" ? std::string(help) : "bmp2screen " BMP2SCREEN_VERSION "\n");
        // Flushing reveals a write that failed in the buffer, so a lost help or version text fails
        // instead of succeeding.
        if (std::fflush(out) != 0 || std::ferror(out)) return fail(failure_of(answer_failure_message));
        return status_converted;
    }

    const auto bitmap = read_mono_bitmap(file, [err](std::string_view warning) { put_text(err, warning); });
    if (!bitmap.ok()) return fail(bitmap.failure());

    const auto screen = encode_image_screen(bitmap.value());
    if (!screen.ok()) return fail(screen.failure());

    Destination destination;
    // The refusal has no line feed of its own, so one is appended here.
    if (auto refused = open_destination(destination, output, out)) return fail(failure_of(*refused + "\n"));
#if defined(_WIN32)
    // Standard output is a text stream and ends lines in CR LF itself; the
    // -o file takes bytes as they are, so it is given the same line ends.
    const bool written = destination.named ? write_image_screen_crlf(destination.stream, screen.value())
                                           : write_image_screen(destination.stream, screen.value());
#else
    const bool written = write_image_screen(destination.stream, screen.value());
#endif
    // close_destination learns whether the write succeeded. A named file's refusal gets a line
    // feed; the standard-output message already ends in one.
    if (auto refused = close_destination(destination, written, write_failure_message))
        return fail(failure_of(destination.named ? *refused + "\n" : *refused));
    return status_converted;
}

}  // namespace bmp2screen

#include "cli/bmp2screen.h"

#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "bitmap/mono_bitmap.h"
#include "cli/console.h"
#include "screen/image_screen.h"

namespace bmp2screen {
namespace {

constexpr std::string_view write_failure_message = "Unable to write image screen\n";
constexpr std::string_view answer_failure_message = "Unable to write to standard output\n";

constexpr std::string_view help =
    "Usage: bmp2screen FILE\n"
    "Print on standard output the Kivrel IP phone image screen document of FILE,\n"
    "a one-bit (monochrome) Windows bitmap, or of standard input when FILE is -.\n"
    "A picture wider than 144 or taller than 40 pixels draws a warning on\n"
    "standard error and is converted all the same. For a PNG, JPEG, GIF or a\n"
    "bitmap of more colours, use img2screen.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 1 on success, -1 (255) on any failure.\n";

}  // namespace

int run_converter(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const auto fail = [err](const Failure& failure) {
        put_text(err, failure.message);
        return status_failed;
    };
    if (argc != 2) {
        // A process may be started with no argument vector at all.
        const std::string_view name = argc > 0 && argv[0] ? argv[0] : "bmp2screen";
        put_text(err,
                 "Usage: " + shown_text(name, whole) + " <filename>\nwhere filename is a monochrome windows bitmap\n");
        return status_failed;
    }
    // The two answers of every GNU program, with the status of a success.
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "--version") {
        put_text(out, arg == "--help" ? std::string(help) : "bmp2screen " BMP2SCREEN_VERSION "\n");
        if (std::fflush(out) != 0 || std::ferror(out)) return fail(failure_of(answer_failure_message));
        return status_converted;
    }

    const auto bitmap = read_mono_bitmap(argv[1], [err](std::string_view warning) { put_text(err, warning); });
    if (!bitmap.ok()) return fail(bitmap.failure());

    const auto screen = encode_image_screen(bitmap.value());
    if (!screen.ok()) return fail(screen.failure());

    if (!write_image_screen(out, screen.value())) return fail(failure_of(write_failure_message));
    return status_converted;
}

}  // namespace bmp2screen

#include "cli/bmp2screen.h"

#include <string>
#include <string_view>

#include "bitmap/mono_bitmap.h"
#include "cli/console.h"
#include "screen/image_screen.h"

namespace bmp2screen {
namespace {

constexpr std::string_view write_failure_message = "Unable to write image screen\n";

}  // namespace

int run_converter(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const auto fail = [err](const Failure& failure) {
        put_text(err, failure.message);
        return status_failed;
    };
    if (argc != 2) {
        // A process may be started with no argument vector at all.
        const std::string_view name = argc > 0 && argv[0] ? argv[0] : "bmp2screen";
        put_text(err, "Usage: " + std::string(name) + " <filename>\nwhere filename is a monochrome windows bitmap\n");
        return status_failed;
    }

    const auto bitmap = read_mono_bitmap(argv[1], [err](std::string_view warning) { put_text(err, warning); });
    if (!bitmap.ok()) return fail(bitmap.failure());

    const auto screen = encode_image_screen(bitmap.value());
    if (!screen.ok()) return fail(screen.failure());

    if (!write_image_screen(out, screen.value())) return fail(failure_of(write_failure_message));
    return status_converted;
}

}  // namespace bmp2screen

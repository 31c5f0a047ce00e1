// bmp2screen FILE.bmp: print the image screen document for a monochrome bitmap.
#include <cstdio>
#include <string>
#include <string_view>

#include "bitmap/mono_bitmap.h"
#include "screen/image_screen.h"

namespace {

constexpr int exit_success = 1;
constexpr int exit_failure = -1;

void put_error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int fail(const bmp2screen::Failure& failure) {
    put_error(failure.message);
    return exit_failure;
}

int run_converter(int argc, char** argv) {
    if (argc != 2) {
        // A process may be started with no argument vector at all.
        const std::string_view name = argc > 0 && argv[0] ? argv[0] : "bmp2screen";
        put_error("Usage: " + std::string(name) + " <filename>\nwhere filename is a monochrome windows bitmap\n");
        return exit_failure;
    }

    auto bitmap = bmp2screen::read_mono_bitmap(argv[1], put_error);
    if (!bitmap.ok()) return fail(bitmap.failure());

    const auto screen = bmp2screen::encode_image_screen(bitmap.value());
    if (!screen.ok()) return fail(screen.failure());

    if (!bmp2screen::write_image_screen(stdout, screen.value())) {
        return fail(bmp2screen::make_failure(bmp2screen::FailureKind::write_output));
    }
    return exit_success;
}

}  // namespace

int main(int argc, char** argv) { return run_converter(argc, argv); }

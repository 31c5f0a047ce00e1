// The fitter on raw RGBA, for the quality measure (bench/fit_quality.py):
//   bmp2screen_fit_raw WIDTH HEIGHT [NAME=VALUE]... < RGBA > SCREEN.pbm
// reads WIDTH x HEIGHT pixels of RGBA on standard input in strips, fits them
// with the settings given by name, writes the screen as a PBM (1 for ink)
// and its one-bit caption on standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "compose/compose.h"
#include "fitter/fit_settings.h"

using namespace bmp2screen;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bmp2screen_fit_raw WIDTH HEIGHT [NAME=VALUE]... < RGBA > SCREEN.pbm\n", stderr);
        return 2;
    }
    const auto side = [](const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)); };
    auto started = start_composer(side(argv[1]), side(argv[2]));
    if (!started.ok()) {
        std::fputs(started.failure().message.c_str(), stderr);
        return 1;
    }
    FitSettings settings;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto equals = arg.find('=');
        const auto refused = equals == std::string_view::npos
                                 ? set_fit_setting(settings, arg, "")
                                 : set_fit_setting(settings, arg.substr(0, equals), arg.substr(equals + 1));
        if (refused) {
            std::fputs(refused->message.c_str(), stderr);
            return 1;
        }
    }
    Composer& c = started.value();
    const std::uint32_t width = picture_width(c), height = picture_height(c);
    constexpr std::uint32_t strip_rows = 64;
    std::vector<std::uint8_t> strip(std::size_t{width} * 4 * strip_rows);
    for (std::uint32_t top = 0; top < height; top += strip_rows) {
        const std::uint32_t rows = std::min(strip_rows, height - top);
        if (std::fread(strip.data(), std::size_t{width} * 4, rows, stdin) != rows) {
            std::fputs("the picture is cut short\n", stderr);
            return 1;
        }
        compose_rows(c, top, rows, {strip.data(), std::size_t{width} * 4 * rows});
    }
    ComposeSettings with;
    with.fit = settings;
    const auto composed = render_screen(c, with, {}, [](std::string_view) {});
    if (!composed.ok()) {
        std::fputs(composed.failure().message.c_str(), stderr);
        return 1;
    }
    const ComposedScreen& screen = composed.value();
    std::printf("P1\n%d %d\n", screen_width, screen_height);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) std::putchar('0' + screen.ink[static_cast<std::size_t>(y * screen_width + x)]);
        std::putchar('\n');
    }
    std::fprintf(stderr, "%s\n", screen.one_bit.c_str());
    return 0;
}

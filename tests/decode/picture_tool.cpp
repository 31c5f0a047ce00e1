// The decoders and the fitter apart, for the tests that hold them against
// Pillow's and libjpeg-turbo's decoding of the same files:
//   picture_tool decode FILE [LEAST_WIDTH LEAST_HEIGHT]
//       the decoded picture on standard output as "W H\n" and its RGBA rows
//   picture_tool fit [--NAME=VALUE ...] < "W H\n" RGBA
//       the fitted screen as a raw PBM, the RGBA given in one strip
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "bitmap/byte_source.h"
#include "bitmap/ink.h"
#include "decode/decode_picture.h"
#include "compose/compose.h"
#include "fitter/fit_settings.h"

using namespace bmp2screen;

namespace {

int decode(int argc, char** argv) {
    std::FILE* file = open_for_reading(argv[2]);
    if (!file) return 2;
    ByteInput in = file_input(file);
    DecodeTarget target;
    if (argc == 5) {
        target.least_width = static_cast<std::uint32_t>(std::stoul(argv[3]));
        target.least_height = static_cast<std::uint32_t>(std::stoul(argv[4]));
    }
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<int> seen;
    PictureSink sink;
    sink.start = [&](std::uint32_t w, std::uint32_t h) -> std::optional<Failure> {
        width = w, height = h;
        rgba.assign(std::size_t{w} * h * 4, 0);
        seen.assign(h, 0);
        return std::nullopt;
    };
    bool twice = false;
    sink.rows = [&](std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rows) {
        std::memcpy(rgba.data() + std::size_t{top} * width * 4, rows.data(), std::size_t{count} * width * 4);
        for (std::uint32_t y = top; y < top + count; ++y) twice |= seen[y]++ != 0;
    };
    // Rows of zeros, as the vector holds already.
    sink.blank = [&](std::uint32_t top, std::uint32_t count) {
        for (std::uint32_t y = top; y < top + count; ++y) twice |= seen[y]++ != 0;
    };
    const auto failure = decode_picture(in, argv[2], target, sink, [](std::string_view w) {
        std::fprintf(stderr, "warning: %.*s", static_cast<int>(w.size()), w.data());
    });
    std::fclose(file);
    if (failure) {
        std::fputs(failure->message.c_str(), stderr);
        return 1;
    }
    for (std::uint32_t y = 0; y < height; ++y)
        if (seen[y] != 1 || twice) {
            std::fprintf(stderr, "row %u came %d times\n", y, seen[y]);
            return 3;
        }
    std::printf("%u %u\n", width, height);
    std::fwrite(rgba.data(), 1, rgba.size(), stdout);
    return 0;
}

int fit(int argc, char** argv) {
    FitSettings settings;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string::npos) return 2;
        if (auto refused = set_fit_setting(settings, arg.substr(2, equals - 2), arg.substr(equals + 1))) {
            std::fputs(refused->message.c_str(), stderr);
            return 2;
        }
    }
    unsigned width = 0, height = 0;
    if (std::scanf("%u %u", &width, &height) != 2 || std::fgetc(stdin) != '\n') return 2;
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    if (std::fread(rgba.data(), 1, rgba.size(), stdin) != rgba.size()) return 2;
    auto composer = start_composer(width, height);
    if (!composer.ok()) return 2;
    // At 1:1 the composer keeps the window's own pixels.
    if (keep_window(composer.value(), settings)) return 2;
    compose_rows(composer.value(), 0, height, rgba);
    ComposeSettings with;
    with.fit = settings;
    const auto screen = render_screen(composer.value(), with, {}, [](std::string_view) {});
    return screen.ok() && write_pbm(stdout, screen.value().bitmap) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "decode" && (argc == 3 || argc == 5)) return decode(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "fit") return fit(argc, argv);
    std::fputs("usage: picture_tool decode FILE [LEAST_WIDTH LEAST_HEIGHT] | fit [--NAME=VALUE ...]\n", stderr);
    return 2;
}

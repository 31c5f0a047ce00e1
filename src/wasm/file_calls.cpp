// The file's call: a picture file's bytes (PNG, JPEG, GIF, WebP or BMP),
// read by img2screen's own decoders, in strips (a JPEG shrunk as it is
// decoded where the screen allows), into the composer, and rendered as
// fitPicture renders. Only the file and the strips are ever held.
#include <emscripten/bind.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/max_pixels.h"
#include "base/shown_text.h"
#include "compose/compose.h"
#include "bitmap/byte_source.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"
#include "wasm/js_values.h"
#include "wasm/screen_values.h"

namespace bmp2screen {
namespace {

// maxPixels as a number or as text, in the one grammar of whole numbers and
// the words img2screen refuses --max-pixels in.
std::optional<Failure> take_max_pixels(const val& v, std::uint64_t& into) {
    if (v.isNumber()) return set_max_pixels(into, "maxPixels", shown_number(v.as<double>()));
    auto given = text_in(v, "maxPixels");
    if (!given.ok()) return given.failure();
    return set_max_pixels(into, "maxPixels", view_of(given.value()));
}

// What a picture that the composer cannot take, or whose window it has no
// room for, says: as img2screen says it, naming the file.
std::optional<Failure> start(Composer& composer, std::string_view name, const ComposeSettings& settings,
                             std::uint32_t width, std::uint32_t height) {
    auto started = start_composer(width, height);
    if (!started.ok()) return decode_failure(name, started.failure().message);
    composer = std::move(started.value());
    return keep_window(composer, settings);
}

val fit_file(val bytes, val settings, val name) {
    return answer([&](Call& call) -> Result<val> {
        std::uint64_t max_pixels = default_most_pixels;
        const OwnSetting cap{"maxPixels", [&](const val& v) { return take_max_pixels(v, max_pixels); }};
        const auto s = screen_settings_of(settings, &cap);
        if (!s.ok()) return s.failure();
        std::string shown = "picture";
        if (!name.isUndefined()) {
            const auto given = text_in(name, "the name");
            if (!given.ok()) return given.failure();
            shown = view_of(given.value());
        }
        const auto file = bytes_in(bytes, "the file", failure_of(image_memory_message));
        if (!file.ok()) return file.failure();
        ByteInput in = memory_input({file.value().data.get(), file.value().size});
        const PictureFormat* format = sniff_format(peek_head(in));

        // Each warning as img2screen writes it, after its "img2screen: ".
        const WarningSink warn = [&](std::string_view warning) {
            while (!warning.empty() && warning.back() == '\n') warning.remove_suffix(1);
            call.warnings.push_back(shown_text(shown, whole) + ": warning: " + shown_text(warning, 200));
        };
        Composer composer;
        PictureSink sink;
        sink.start = [&](std::uint32_t width, std::uint32_t height) {
            return start(composer, shown, s.value(), width, height);
        };
        sink.rows = [&](std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba) {
            compose_rows(composer, top, count, rgba);
        };
        sink.blank = [&](std::uint32_t top, std::uint32_t count) { compose_blank(composer, top, count); };
        const PictureTarget least = picture_target(s.value().fit);
        DecodeTarget target;
        target.most_pixels = max_pixels;
        target.least_width = least.least_width;
        target.least_height = least.least_height;
        if (auto failure = decode_picture(in, shown, target, sink, warn)) return *failure;
        auto screen = render_screen(composer, s.value(), {}, warn);
        if (!screen.ok()) return screen.failure();
        auto out = screen_answer(screen.value(), call);
        if (!out.ok()) return out.failure();
        // A file decode_picture took has a format.
        out.value().set("decoder", js_text(format ? format->name : std::string_view{}));
        return out;
    });
}

// The format whose decoder fitFile would read `bytes` with, by their first
// bytes, or null for none: a page then has the browser decode them.
val file_format(val bytes) {
    return answer([&](Call&) -> Result<val> {
        const auto file = bytes_in(bytes, "the file", failure_of(image_memory_message));
        if (!file.ok()) return file.failure();
        ByteInput in = memory_input({file.value().data.get(), file.value().size});
        const PictureFormat* format = sniff_format(peek_head(in));
        return format ? js_text(format->name) : val::null();
    });
}

}  // namespace
}  // namespace bmp2screen

EMSCRIPTEN_BINDINGS(bmp2screen_file) {
    emscripten::function("fitFile", &bmp2screen::fit_file);
    emscripten::function("fileFormat", &bmp2screen::file_format);
}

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
#include "compose/compose_file.h"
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
        // Each warning as img2screen writes it, after its "img2screen: ".
        const WarningSink warn = [&](std::string_view warning) {
            while (!warning.empty() && warning.back() == '\n') warning.remove_suffix(1);
            call.warnings.push_back(shown_text(shown, whole) + ": warning: " + shown_text(warning, 200));
        };
        auto screen = screen_from_file(in, shown, s.value(), max_pixels, warn);
        if (!screen.ok()) return screen.failure();
        auto out = screen_answer(screen.value().screen, call);
        if (!out.ok()) return out.failure();
        out.value().set("decoder", js_text(screen.value().format));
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

// The file's call: a picture file's bytes (PNG, JPEG, GIF, WebP or BMP),
// read by img2screen's own decoders, in strips (a JPEG shrunk as it is
// decoded where the screen allows), into the composer, and rendered as
// fitPicture renders. Only the file and the strips are ever held.
#include <emscripten/bind.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/max_pixels.h"
#include "base/shown_text.h"
#include "compose/compose_file.h"
#include "bitmap/byte_source.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"
#include "wasm/fitter_handle.h"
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

// The file's bytes decoded for `settings` into `composer`, each warning as
// img2screen writes it after its "img2screen: ".
std::optional<Failure> decode_file(Composer& composer, std::span<const std::uint8_t> bytes, std::string_view shown,
                                   std::uint64_t max_pixels, const ComposeSettings& settings,
                                   std::vector<std::string>& warnings) {
    ByteInput in = memory_input(bytes);
    const WarningSink warn = [&](std::string_view warning) {
        while (!warning.empty() && warning.back() == '\n') warning.remove_suffix(1);
        warnings.push_back(shown_text(shown, whole) + ": warning: " + shown_text(warning, 200));
    };
    auto composed = compose_file(in, shown, settings, max_pixels, warn);
    if (!composed.ok()) return composed.failure();
    composer = std::move(composed.value());
    return std::nullopt;
}

// What fitFile and fitterFromFile take: the settings (maxPixels among
// them), the name, the file and the format its first bytes say.
struct FileCall {
    ComposeSettings settings;
    std::uint64_t max_pixels = default_most_pixels;
    std::string shown = "picture";
    Buffer<std::uint8_t> bytes;
    std::string_view decoder;
};

Result<FileCall> file_call(const val& bytes, const val& settings, const val& name) {
    FileCall out;
    const OwnSetting cap{"maxPixels", [&](const val& v) { return take_max_pixels(v, out.max_pixels); }};
    auto s = screen_settings_of(settings, &cap);
    if (!s.ok()) return s.failure();
    out.settings = std::move(s.value());
    if (!name.isUndefined()) {
        const auto given = text_in(name, "the name");
        if (!given.ok()) return given.failure();
        out.shown = view_of(given.value());
    }
    auto file = bytes_in(bytes, "the file", failure_of(image_memory_message));
    if (!file.ok()) return file.failure();
    out.bytes = std::move(file.value());
    ByteInput in = memory_input({out.bytes.data.get(), out.bytes.size});
    // A file decode_picture took has a format.
    const PictureFormat* format = sniff_format(peek_head(in));
    out.decoder = format ? format->name : std::string_view{};
    return out;
}

// The file of `f` kept in a fitter, which reads it for its settings.
Result<std::unique_ptr<Fitter>> file_fitter(FileCall& f, std::vector<std::string>& warnings) {
    auto kept = std::unique_ptr<FileKept>(new (std::nothrow) FileKept);
    auto fitter = std::unique_ptr<Fitter>(new (std::nothrow) Fitter);
    if (!kept || !fitter) return failure_of(image_memory_message);
    kept->bytes = std::move(f.bytes);
    kept->name = std::move(f.shown);
    kept->max_pixels = f.max_pixels;
    fitter->file = std::move(kept);
    auto failure = decode_for(*fitter, f.settings);
    warnings = fitter->file->warnings;
    if (failure) return *failure;
    return fitter;
}

val fit_file(val bytes, val settings, val name) {
    return answer([&](Call& call) -> Result<val> {
        auto c = file_call(bytes, settings, name);
        if (!c.ok()) return c.failure();
        FileCall& f = c.value();
        auto fitter = file_fitter(f, call.warnings);
        if (!fitter.ok()) return fitter.failure();
        const std::string& shown = fitter.value()->file->name;
        auto screen = render_screen(fitter.value()->composer, f.settings, {}, [&](std::string_view warning) {
            while (!warning.empty() && warning.back() == '\n') warning.remove_suffix(1);
            call.warnings.push_back(shown_text(shown, whole) + ": warning: " + shown_text(warning, 200));
        });
        if (!screen.ok()) return screen.failure();
        auto out = screen_answer(screen.value(), call);
        if (!out.ok()) return out.failure();
        out.value().set("decoder", js_text(f.decoder));
        return out;
    });
}

// A fitter holding a file decoded for `settings`: its renders decode the
// file again only for settings that the last decode does not serve.
val fitter_from_file(val bytes, val settings, val name) {
    return answer([&](Call& call) -> Result<val> {
        auto c = file_call(bytes, settings, name);
        if (!c.ok()) return c.failure();
        auto fitter = file_fitter(c.value(), call.warnings);
        if (!fitter.ok()) return fitter.failure();
        val out = val::object();
        out.set("decoder", js_text(c.value().decoder));
        out.set("fitter", fitter_value(fitter.value().release()));
        return out;
    });
}

}  // namespace

std::optional<Failure> decode_for(Fitter& fitter, const ComposeSettings& settings) {
    FileKept& file = *fitter.file;
    const bool decoded = picture_width(fitter.composer) != 0;
    if (decoded && composer_serves(fitter.composer, file.decoded_for, settings)) return std::nullopt;
    // The old picture goes first, so that the two are never held together.
    fitter.composer = Composer{};
    file.warnings.clear();
    const PictureTarget target = picture_target(settings.fit);
    if (auto failure = decode_file(fitter.composer, {file.bytes.data.get(), file.bytes.size}, file.name,
                                   file.max_pixels, settings, file.warnings)) {
        fitter.composer = Composer{};
        return failure;
    }
    finish_composer(fitter.composer);
    file.decoded_for = target;
    return std::nullopt;
}

namespace {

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
    emscripten::function("fitterFromFile", &bmp2screen::fitter_from_file);
}

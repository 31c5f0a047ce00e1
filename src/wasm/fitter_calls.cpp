// The fitter's calls: its choices, a fitter that takes a picture's rows in
// strips and renders it, a whole picture at once, and screens of ink and
// text already made (touch-ups, one-bit bitmaps, text alone).
#include <emscripten/bind.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "base/screen_format.h"
#include "bitmap/ink.h"
#include "compose/compose.h"
#include "fitter/fit_settings.h"
#include "wasm/fitter_handle.h"
#include "wasm/js_values.h"
#include "wasm/screen_values.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {
namespace {

// A setting's value as JavaScript has it: a choice by its name, a colour as
// [red, green, blue], a boolean, a number.
val js_setting(const FitSetting& setting, int value) {
    switch (setting.kind) {
    case SettingKind::choice:
        return js_text(setting.choices[static_cast<std::size_t>(value)]);
    case SettingKind::colour: {
        val levels = val::array();
        for (int shift = 16; shift >= 0; shift -= 8) levels.call<void>("push", value >> shift & 0xff);
        return levels;
    }
    case SettingKind::boolean:
        return val(value != 0);
    case SettingKind::range:
        break;
    }
    return val(value);
}

// The screen's size and the fitter's settings: each choice's names in order,
// each range's least and most, and every default, which JavaScript takes
// once, at load.
val fit_choices() {
    return answer([&](Call&) -> Result<val> {
        val screen = val::object();
        screen.set("width", screen_width);
        screen.set("height", screen_height);
        val choices = val::object(), ranges = val::object(), defaults = val::object();
        for (const FitSetting& setting : fit_settings_table()) {
            const val name = js_text(setting.name);
            if (setting.kind == SettingKind::choice) choices.set(name, js_names(setting.choices));
            if (setting.kind == SettingKind::range) {
                val range = val::array();
                range.call<void>("push", setting.least);
                range.call<void>("push", setting.most);
                ranges.set(name, range);
            }
            defaults.set(name, js_setting(setting, fit_setting_default(setting)));
        }
        choices.set("ranges", ranges);
        choices.set("defaults", defaults);
        val out = val::object();
        out.set("screen", screen);
        out.set("choices", choices);
#if defined(BMP2SCREEN_TEXT)
        // The text settings' the same way: a font, an alignment, a place (or a row), a mode.
        val text = val::object(), text_ranges = val::object(), text_defaults = val::object();
        for (const TextSetting& setting : text_settings()) {
            const val name = js_text(setting.name);
            if (setting.kind != TextSettingKind::text) text.set(name, js_names(setting.choices));
            if (setting.kind == TextSettingKind::choice_or_row) {
                val range = val::array();
                range.call<void>("push", setting.least);
                range.call<void>("push", setting.most);
                text_ranges.set(name, range);
            }
            text_defaults.set(name, js_text(setting.default_value));
        }
        text.set("ranges", text_ranges);
        text.set("defaults", text_defaults);
        out.set("textChoices", text);
#endif
        return out;
    });
}

val start_fitter(val width, val height) {
    return answer([&](Call&) -> Result<val> {
        auto started = start_composer(picture_side(width), picture_side(height));
        if (!started.ok()) return started.failure();
        auto* fitter = new (std::nothrow) Fitter{std::move(started.value()), nullptr};
        if (!fitter) return failure_of(image_memory_message);
        // JavaScript owns it from here: delete() ends it.
        return val(fitter);
    });
}

// What a fitter's calls answer once JavaScript has freed it (delete()).
val freed_fitter() {
    return answer([](Call&) -> Result<val> { return Failure{"the fitter has been freed\n"}; });
}

// `rgba` (rows of RGBA) from row `top` on; nothing but a failure, for a
// strip that is not whole rows of the picture.
val add_rows_js(Fitter& fitter, val top, val rgba) {
    return answer([&](Call&) -> Result<val> {
        Composer& c = fitter.composer;
        const val rows = byte_view(rgba);
        if (rows.isUndefined()) return failure_of("the rows must be a Uint8Array\n");
        if (rows.isNull()) return failure_of(image_memory_message);
        // A row that is no whole number is refused by its value as given,
        // after a finished picture's refusal, as check_strip orders them.
        const double given = number_of(top);
        const auto from = whole_u32(given);
        if (!from && !composer_finished(c)) return not_a_picture_row(c, shown_number(given));
        if (auto refused = check_strip(c, from.value_or(0), length_of(rows))) return *refused;
        Buffer<std::uint8_t> strip;
        if (!copy_in(strip, rows)) return failure_of(image_memory_message);
        compose_rows(c, *from, std::numeric_limits<std::uint32_t>::max(), {strip.data.get(), strip.size});
        return val::undefined();
    });
}

val finish_js(Fitter& fitter) {
    return answer([&](Call&) -> Result<val> {
        finish_composer(fitter.composer);
        return val::undefined();
    });
}

val window_js(Fitter& fitter, val settings) {
    return answer([&](Call&) -> Result<val> {
        const Composer& c = fitter.composer;
        const auto s = screen_settings_of(settings);
        if (!s.ok()) return s.failure();
        const Window w = window_for(c, s.value());
        val out = val::object();
        out.set("x", w.x);
        out.set("y", w.y);
        out.set("width", w.width);
        out.set("height", w.height);
        // Whether a render with these settings needs this window's RGBA: a
        // fitter from a file keeps its own.
        out.set("needed", !fitter.file && window_needed(c, s.value().fit));
        return out;
    });
}

Result<val> rendered(Composer& c, const ComposeSettings& s, std::span<const std::uint8_t> window, Call& call) {
    auto screen = render_screen(c, s, window, call.sink());
    if (!screen.ok()) return screen.failure();
    return screen_answer(screen.value(), call);
}

// Why a window of `bytes` bytes is not the one that `w` needs, if it is not.
std::optional<Failure> check_window(const Window& w, std::uint64_t bytes) {
    const std::uint64_t needed = std::uint64_t{w.width} * w.height * 4;
    if (bytes == needed) return std::nullopt;
    return Failure{"at 1:1 the picture needs the RGBA of its window, " + std::to_string(w.width) + " x " +
                   std::to_string(w.height) + " pixels from (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
                   "), " + std::to_string(needed) + " bytes; it was given " + std::to_string(bytes) + "\n"};
}

val render_js(Fitter& fitter, val settings, val window) {
    return answer([&](Call& call) -> Result<val> {
        const auto s = screen_settings_of(settings);
        if (!s.ok()) return s.failure();
        if (fitter.file) {
            if (auto failure = decode_for(fitter, s.value())) {
                call.warnings = fitter.file->warnings;
                return *failure;
            }
            call.warnings = fitter.file->warnings;
            return rendered(fitter.composer, s.value(), {}, call);
        }
        Composer& c = fitter.composer;
        finish_composer(c);
        Buffer<std::uint8_t> pixels;
        if (window_needed(c, s.value().fit)) {
            const val given = window.isUndefined() || window.isNull() ? val::global("Uint8Array").new_(0) : byte_view(window);
            if (given.isUndefined()) return failure_of("the window must be a Uint8Array\n");
            if (given.isNull()) return failure_of(image_memory_message);
            if (auto refused = check_window(window_for(c, s.value()), length_of(given))) return *refused;
            if (!copy_in(pixels, given)) return failure_of(image_memory_message);
        }
        return rendered(c, s.value(), {pixels.data.get(), pixels.size}, call);
    });
}

// A whole picture fitted at once: its rows go in as strips of at most
// 16 MiB, so that the module never holds the whole of a large one.
val fit_picture(val rgba, val width, val height, val settings) {
    return answer([&](Call& call) -> Result<val> {
        const auto s = screen_settings_of(settings);
        if (!s.ok()) return s.failure();
        const val pixels = byte_view(rgba);
        if (pixels.isUndefined()) return failure_of("the picture must be a Uint8Array\n");
        if (pixels.isNull()) return failure_of(image_memory_message);
        auto started = start_composer(picture_side(width), picture_side(height));
        if (!started.ok()) return started.failure();
        Composer& c = started.value();
        const std::uint32_t w = picture_width(c), h = picture_height(c);
        const std::uint64_t row = std::uint64_t{w} * 4, size = length_of(pixels);
        if (size != row * h)
            return Failure{"the picture holds " + std::to_string(size) + " bytes, but a " + std::to_string(w) + " x " +
                           std::to_string(h) + " picture of RGBA needs " + std::to_string(row * h) + "\n"};
        // At 1:1 the composer keeps the window's own pixels as the strips pass.
        if (auto refused = keep_window(c, s.value())) return *refused;
        const std::uint64_t strip_rows = std::max<std::uint64_t>(1, (std::uint64_t{16} << 20) / row);
        Buffer<std::uint8_t> strip;
        for (std::uint64_t top = 0; top < h; top += strip_rows) {
            const std::uint64_t rows = std::min<std::uint64_t>(strip_rows, h - top);
            if (!copy_in(strip, pixels.call<val>("subarray", static_cast<double>(top * row),
                                                 static_cast<double>((top + rows) * row))))
                return failure_of(image_memory_message);
            compose_rows(c, static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(rows),
                         {strip.data.get(), strip.size});
        }
        strip = {};
        return rendered(c, s.value(), {}, call);
    });
}

// A screen of text alone, from the text settings only.
val text_screen_js(val settings) {
    return answer([&](Call& call) -> Result<val> {
#if defined(BMP2SCREEN_TEXT)
        const auto t = text_of(settings, true);
        if (!t.ok()) return t.failure();
        ComposeSettings s;
        s.text = std::move(t.value());
        auto screen = screen_from_ink({}, s, call.sink());
        if (!screen.ok()) return screen.failure();
        return screen_answer(screen.value(), call);
#else
        (void)settings;
        (void)call;
        return Failure{"this build sets no text: it was made without Debian's fonts\n"};
#endif
    });
}

// A screen from ink already one bit (screen_width x screen_height bytes,
// rows from the top, any byte but 0 ink), such as a touched-up screen or a
// one-bit bitmap's, with the text of `settings` set on it. The settings are
// those fitPicture takes: the fitter's are checked, and have nothing to do
// with ink that is one bit already.
val screen_from_ink_js(val ink, val settings) {
    return answer([&](Call& call) -> Result<val> {
        const auto s = screen_settings_of(settings);
        if (!s.ok()) return s.failure();
        const auto given = bytes_in(ink, "the ink", failure_of(image_memory_message));
        if (!given.ok()) return given.failure();
        // No ink at all would be the composer's screen of text alone: refused
        // as any ink of the wrong size is.
        if (given.value().size == 0) return bitmap_from_ink(screen_width, screen_height, {}).failure();
        auto screen = screen_from_ink({given.value().data.get(), given.value().size}, s.value(), call.sink());
        if (!screen.ok()) return screen.failure();
        return screen_answer(screen.value(), call);
    });
}

}  // namespace

val fitter_value(Fitter* fitter) { return val(fitter); }

}  // namespace bmp2screen

EMSCRIPTEN_BINDINGS(bmp2screen_fitter) {
    using namespace bmp2screen;
    emscripten::function("fitChoices", &fit_choices);
    emscripten::function("startFitter", &start_fitter);
    emscripten::function("fitPicture", &fit_picture);
    emscripten::function("textScreen", &text_screen_js);
    emscripten::function("screenFromInk", &screen_from_ink_js);
    emscripten::class_<Fitter>("Fitter")
        .function("addRows", &add_rows_js)
        .function("finish", &finish_js)
        .function("window", &window_js)
        .function("render", &render_js);
    emscripten::function("freedFitter", &freed_fitter);
}

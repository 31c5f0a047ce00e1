// The converter's interface for JavaScript (embind), by name: every call
// takes JavaScript values as they come, checks them here, once, and answers
// one object, { value, warnings } or { failure, warnings }, whose failure is
// the program's message without its line feed. index.js only turns a
// failure into an ImageScreenError.
//
// Nothing lives here between calls but the fitters, each a handle that its
// caller frees. Bytes cross by copies made with TypedArray.set and
// new Uint8Array, never through embind's strings, which take memory the
// module may not have: the module's own allocations are all checked.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen_format.h"
#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/ink.h"
#include "bitmap/mono_bitmap.h"
#include "compose/compose.h"
#include "picture/fit_settings.h"
#include "screen/column_packing.h"
#include "screen/image_screen.h"
#include "screen/preview.h"
#include "screen/screen_reader.h"
#include "wasm/memory_reserve.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {
namespace {

using emscripten::typed_memory_view;
using emscripten::val;

// The longest string that V8 (Node, Chromium) makes: a document longer
// than this is refused in the string form.
constexpr std::uint64_t longest_string = 0x1fffffe8;

// --- JavaScript values in -------------------------------------------------

// Every read of a caller's value that can run its code or throw goes through
// values-pre.js, which catches: an exception must never unwind these frames.
val values(const char* helper) { return val::module_property("values")[helper]; }

// What values-pre.js answers for a value that threw as it was read.
bool unreadable(const val& v) { return v.typeOf().strictlyEquals(val("symbol")); }

Failure unreadable_failure(std::string_view what) {
    return Failure{std::string(what) + " could not be read: reading it threw an exception\n"};
}

// A JavaScript value as a number, as Number() takes it ("3" is 3); NaN
// where that throws.
double number_of(const val& v) { return v.isNumber() ? v.as<double>() : values("number")(v).as<double>(); }

// A whole number from `least` to `most`, or why `v` is none: "WHAT V" and `range`.
Result<std::int64_t> whole_number(const val& v, std::string_view what, std::int64_t least, std::int64_t most,
                                  std::string_view range) {
    const double d = number_of(v);
    if (d >= static_cast<double>(least) && d <= static_cast<double>(most) && std::floor(d) == d)
        return static_cast<std::int64_t>(d);
    return Failure{std::string(what) + " " + shown_number(d) + std::string(range)};
}

// `d` as a whole number that fits 32 bits without a sign, if it is one.
std::optional<std::uint32_t> whole_u32(double d) {
    if (d >= 0 && d <= std::numeric_limits<std::uint32_t>::max() && std::floor(d) == d)
        return static_cast<std::uint32_t>(d);
    return std::nullopt;
}

// A picture's width or height as JavaScript gives it: a value that is no
// whole number is 0, which start_composer refuses as it refuses any side
// that no picture has, in the same order and words.
std::uint32_t picture_side(const val& v) { return whole_u32(number_of(v)).value_or(0); }

// A new Uint8Array over the bytes of an ArrayBuffer or of any typed array or
// DataView, empty for a detached one; undefined for anything else, null
// when JavaScript has no memory for it.
val byte_view(const val& v) { return values("bytes")(v); }

// The length of a Uint8Array that byte_view made.
std::uint64_t length_of(const val& bytes) { return static_cast<std::uint64_t>(bytes["length"].as<double>()); }

// Copies `bytes` (a Uint8Array that byte_view or values-pre.js made) into a
// block of the module's own.
template <class T>
bool copy_in(Buffer<T>& to, const val& bytes) {
    const std::uint64_t size = length_of(bytes);
    if (!allocate_buffer(to, size)) return false;
    if (size) val(typed_memory_view(to.size, reinterpret_cast<std::uint8_t*>(to.data.get()))).call<void>("set", bytes);
    return true;
}

// The bytes that JavaScript handed over as `what`, copied in; `memory` when
// the module has no room for them (nothing of 2 GiB or more ever has).
Result<Buffer<std::uint8_t>> bytes_in(const val& v, std::string_view what, const Failure& memory) {
    const val bytes = byte_view(v);
    if (bytes.isUndefined()) return Failure{std::string(what) + " must be a Uint8Array\n"};
    Buffer<std::uint8_t> out;
    if (bytes.isNull() || !copy_in(out, bytes)) return memory;
    return out;
}

// Any JavaScript value as text, as String() writes it, in UTF-8; `what`
// names it where reading it threw.
Result<Buffer<char>> text_in(const val& v, std::string_view what) {
    const val text = values("text")(v);
    if (unreadable(text)) return unreadable_failure(what);
    Buffer<char> out;
    if (text.isNull() || !copy_in(out, text)) return failure_of(image_memory_message);
    return out;
}

std::string_view view_of(const Buffer<char>& text) { return {text.data.get(), text.size}; }

// --- JavaScript values out ------------------------------------------------

// A copy of `bytes` for JavaScript, or the memory failure when it has no room.
Result<val> js_bytes(std::span<const std::uint8_t> bytes) {
    val copy = values("copy")(typed_memory_view(bytes.size(), bytes.data()));
    if (copy.isNull()) return failure_of(image_memory_message);
    return copy;
}

val js_text(std::string_view text) {
    return val::global("TextDecoder")
        .new_(val("utf-8"))
        .call<val>("decode", typed_memory_view(text.size(), reinterpret_cast<const std::uint8_t*>(text.data())));
}

// A message without its line feed.
val js_message(std::string_view message) {
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return js_text(message);
}

// ASCII text as a string, or the memory failure when JavaScript has no room.
Result<val> js_ascii(std::span<const std::uint8_t> text) {
    val string = values("ascii")(typed_memory_view(text.size(), text.data()));
    if (string.isNull()) return failure_of(image_memory_message);
    return string;
}

// --- One call -------------------------------------------------------------

// What every call does around its own part: the memory held back for small
// allocations taken back first, the warnings collected, and the answer made.
struct Call {
    std::vector<std::string> warnings;
    WarningSink sink() {
        return [this](std::string_view warning) { warnings.emplace_back(warning); };
    }
    // The warnings so far, for a value that carries them.
    val warnings_list() const {
        val list = val::array();
        for (const std::string& w : warnings) list.call<void>("push", js_message(w));
        return list;
    }
};

template <class Part>
val answer(const Part& part) {
    Call call;
    val out = val::object();
    Result<val> result = take_memory_reserve() ? part(call) : Result<val>(failure_of(image_memory_message));
    out.set("warnings", call.warnings_list());
    if (result.ok()) {
        out.set("value", result.value());
    } else {
        out.set("failure", js_message(result.failure().message));
    }
    return out;
}

// A choice by its name among `names`, or why `v` is none of them, in the
// fitter's words: `WHAT "V" is not one of A, B`.
template <std::size_t count>
Result<std::size_t> choice_of(const val& v, std::string_view what, const std::string_view (&names)[count]) {
    auto text = text_in(v, what);
    if (!text.ok()) return text.failure();
    std::string listed;
    for (std::size_t i = 0; i < count; ++i) {
        if (v.isString() && view_of(text.value()) == names[i]) return i;
        listed.append(i == 0 ? "" : ", ").append(names[i]);
    }
    const std::string shown = shown_text(view_of(text.value()));
    return Failure{std::string(what) + " " + (v.isString() ? "\"" + shown + "\"" : shown) + " is not one of " + listed +
                   "\n"};
}

// Options as an object, or none: undefined and null are none.
std::optional<Failure> check_options(const val& options, std::string_view what) {
    if (options.isUndefined() || options.isNull() || options.typeOf().strictlyEquals(val("object"))) return std::nullopt;
    return Failure{std::string(what) + " must be an object\n"};
}

// A named option, undefined when there are no options.
val option(const val& options, const char* name) {
    return options.isUndefined() || options.isNull() ? val::undefined() : values("get")(options, val(name));
}

// --- The converter --------------------------------------------------------

// How a document is handed back: as a string (the default) or as bytes.
constexpr std::string_view document_forms[] = {"string", "bytes"};

// The document of `bitmap` in the form asked for; a string longer than
// JavaScript can hold is refused. Given `write`, a function, the document
// goes to it instead, once it is whole, in pieces of at most 1 MiB, each a
// view of the module's memory that is good only until write returns: no
// JavaScript memory is taken for it, which for a large document is most of
// the time a string or a copy takes. Write answering false stops it.
Result<val> document_of(const MonoBitmap& bitmap, std::size_t form, const val& write = val::undefined()) {
    const auto too_long = [](std::uint64_t size) {
        return Failure{"The image screen document would be " + std::to_string(size) + " characters long, more than the " +
                       std::to_string(longest_string) + " that a JavaScript string can hold\n"};
    };
    // The hex text alone says so before any of it is made; one that the
    // module could never hold is the memory failure, as in the program.
    const std::uint64_t hex = hex_text_size(bitmap.width, bitmap.height);
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (form == 0 && hex > longest_string && hex <= most) return too_long(hex);
    auto screen = encode_image_screen(bitmap);
    if (!screen.ok()) return screen.failure();
    const auto& text = screen.value().text;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data.get()), text.size);
    if (!write.isUndefined()) {
        constexpr std::size_t piece = std::size_t{1} << 20;
        std::size_t at = 0;
        for (; at < bytes.size(); at += std::min(piece, bytes.size() - at)) {
            // index.js hands over a write that holds what the caller's throws.
            const val wrote =
                values("call")(write, typed_memory_view(std::min(piece, bytes.size() - at), bytes.data() + at));
            if (unreadable(wrote)) return failure_of("write threw an exception\n");
            if (wrote.strictlyEquals(val(false))) break;
        }
        return val(static_cast<double>(at));
    }
    if (form == 1) return js_bytes(bytes);
    if (text.size > longest_string) return too_long(text.size);
    return js_ascii(bytes);
}

// Runs a picture writer into memory; the bytes it wrote, or the memory failure.
template <class Write>
Result<val> written(Write&& write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (!out) return failure_of(image_memory_message);
    const bool ok = write(out);
    const bool closed = std::fclose(out) == 0;
    // open_memstream's block comes from malloc.
    Buffer<std::uint8_t> bytes;
    bytes.data.reset(reinterpret_cast<std::uint8_t*>(data));
    bytes.size = size;
    if (!ok || !closed) return failure_of(image_memory_message);
    return js_bytes({bytes.data.get(), bytes.size});
}

// The picture that `ink` draws, width x height, as JavaScript gives them.
Result<MonoBitmap> picture_of(const val& width, const val& height, const val& ink) {
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    const auto w = whole_number(width, "width", 1, most, dimension_range);
    if (!w.ok()) return w.failure();
    const auto h = whole_number(height, "height", 1, most, dimension_range);
    if (!h.ok()) return h.failure();
    const auto bytes = bytes_in(ink, "the ink", failure_of(image_memory_message));
    if (!bytes.ok()) return bytes.failure();
    return bitmap_from_ink(static_cast<std::int32_t>(w.value()), static_cast<std::int32_t>(h.value()),
                           {bytes.value().data.get(), bytes.value().size});
}

val to_image_screen(val bytes, val name, val options) {
    return answer([&](Call& call) -> Result<val> {
        if (auto refused = check_options(options, "the options")) return *refused;
        std::size_t form = 0;
        if (const val as = option(options, "as"); !as.isUndefined()) {
            const auto chosen = choice_of(as, "as", document_forms);
            if (!chosen.ok()) return chosen.failure();
            form = chosen.value();
        }
        const val write = option(options, "write");
        if (unreadable(write)) return unreadable_failure("write");
        if (!write.isUndefined() && !write.typeOf().strictlyEquals(val("function")))
            return failure_of("write must be a function\n");
        const auto shown = text_in(name, "the name");
        if (!shown.ok()) return shown.failure();
        Result<MonoBitmap> bitmap = failure_of(image_memory_message);
        {
            const auto file = bytes_in(bytes, "the bitmap", failure_of(image_memory_message));
            if (!file.ok()) return file.failure();
            bitmap = read_mono_bitmap({file.value().data.get(), file.value().size}, view_of(shown.value()),
                                      call.sink());
        }  // the bitmap holds its own copy of the pixels
        if (!bitmap.ok()) return bitmap.failure();
        auto document = document_of(bitmap.value(), form, write);
        if (!document.ok()) return document.failure();
        val out = val::object();
        out.set(write.isUndefined() ? "document" : "written", document.value());
        out.set("warnings", call.warnings_list());
        return out;
    });
}

val from_image_screen(val document, val name) {
    return answer([&](Call& call) -> Result<val> {
        const auto shown = text_in(name, "the name");
        if (!shown.ok()) return shown.failure();
        const std::string_view n = view_of(shown.value());
        const val bytes = document.isString() ? values("text")(document) : document;
        if (bytes.isNull()) return document_memory_failure(n);
        Result<MonoBitmap> picture = failure_of(image_memory_message);
        {
            const auto text = bytes_in(bytes, "the document", document_memory_failure(n));
            if (!text.ok()) return text.failure();
            picture = read_image_screen({reinterpret_cast<const char*>(text.value().data.get()), text.value().size}, n,
                                        call.sink(), RowStride::least);
        }
        if (!picture.ok()) return picture.failure();
        const MonoBitmap& b = picture.value();
        Buffer<std::uint8_t> ink;
        if (!allocate_buffer(ink, static_cast<std::uint64_t>(b.width) * static_cast<std::uint64_t>(b.height)))
            return picture_memory_failure(n);
        ink_of(b, {ink.data.get(), ink.size});
        val out = val::object();
        out.set("width", b.width);
        out.set("height", b.height);
        const auto ink_out = js_bytes({ink.data.get(), ink.size});
        if (!ink_out.ok()) return picture_memory_failure(n);
        out.set("caption", js_text(preview_caption(b)));
        out.set("ink", ink_out.value());
        out.set("warnings", call.warnings_list());
        return out;
    });
}

// The formats a picture is written in.
constexpr std::string_view picture_formats[] = {"bmp", "pbm"};

val write_picture(val width, val height, val ink, val format) {
    return answer([&](Call&) -> Result<val> {
        const auto chosen = choice_of(format, "the format", picture_formats);
        if (!chosen.ok()) return chosen.failure();
        const auto picture = picture_of(width, height, ink);
        if (!picture.ok()) return picture.failure();
        const MonoBitmap& b = picture.value();
        if (chosen.value() == 0 && !fits_bmp_file(b)) return failure_of(too_large_for_bmp);
        return written([&](std::FILE* out) { return chosen.value() == 0 ? write_bmp(out, b) : write_pbm(out, b); });
    });
}

// screen2bmp --preview[=FORM] and --color[=WHEN], to memory: there is no
// terminal, so auto paints nothing, and the form is blocks unless `columns`
// gives a terminal's width to choose it by.

val preview(val width, val height, val ink, val options) {
    return answer([&](Call&) -> Result<val> {
        if (auto refused = check_options(options, "the preview's options")) return *refused;
        PreviewStyle style;
        const val columns = option(options, "columns");
        const double c = columns.isUndefined() ? 0 : number_of(columns);
        style.columns = c >= 1 && c <= 65535 ? static_cast<std::uint32_t>(c) : 0;
        std::optional<PreviewForm> form;
        if (const val given = option(options, "form"); !given.isUndefined()) {
            const auto chosen = choice_of(given, "form", preview_form_names);
            if (!chosen.ok()) return chosen.failure();
            form = static_cast<PreviewForm>(chosen.value());
        }
        if (const val given = option(options, "color"); !given.isUndefined()) {
            const auto chosen = choice_of(given, "color", preview_colouring_names);
            if (!chosen.ok()) return chosen.failure();
            // There is no terminal: only always paints.
            style.colour = static_cast<PreviewColouring>(chosen.value()) == PreviewColouring::always;
        }
        const auto picture = picture_of(width, height, ink);
        if (!picture.ok()) return picture.failure();
        const MonoBitmap& b = picture.value();
        style.form = form ? *form : choose_preview_form(b.width, style.columns);
        return written([&](std::FILE* out) { return write_preview(out, b, style); });
    });
}

val is_mono_bitmap_js(val bytes) {
    return answer([&](Call&) -> Result<val> {
        // The signature and the info header say it.
        const val head = byte_view(bytes);
        if (head.isUndefined()) return failure_of("the bytes must be a Uint8Array\n");
        if (head.isNull()) return failure_of(image_memory_message);
        const auto start = bytes_in(head.call<val>("subarray", 0, 64), "the bytes", failure_of(image_memory_message));
        if (!start.ok()) return start.failure();
        return val(is_mono_bitmap({start.value().data.get(), start.value().size}));
    });
}

// --- The fitter -----------------------------------------------------------

val js_names(std::span<const std::string_view> names) {
    val list = val::array();
    for (const std::string_view n : names) list.call<void>("push", js_text(n));
    return list;
}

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

// One setting as JavaScript gives it, set by the fitter's own rules: text
// as the command line writes it, a number as itself, a choice's number by
// its name (rotate: 90), a colour as [red, green, blue], a boolean as true
// or false.
std::optional<Failure> set_from_js(FitSettings& s, std::string_view name, const val& v) {
    const FitSetting* const setting = find_fit_setting(name);
    if (!setting) {
#if defined(BMP2SCREEN_TEXT)
        return unknown_setting(name);  // the one message, listing the text's too
#else
        return unknown_setting_failure(name);
#endif
    }
    if (v.isNumber() && setting->kind != SettingKind::choice)
        return set_fit_setting_number(s, name, v.as<double>());
    std::string text;
    const val items = v.isNumber() || v.isString() ? val::undefined() : values("items")(v);
    if (unreadable(v) || unreadable(items)) return unreadable_failure(name);
    if (v.isNumber()) {
        text = shown_number(v.as<double>());
    } else if (v.typeOf().strictlyEquals(val("boolean"))) {
        text = v.as<bool>() ? "true" : "false";
    } else if (!items.isUndefined()) {
        // values-pre.js gives each item as a number or as its text.
        const auto count = static_cast<std::uint32_t>(length_of(items));
        for (std::uint32_t i = 0; i < count; ++i) {
            const val level = items[i];
            if (i) text += ",";
            if (level.isNumber()) {
                text += shown_number(level.as<double>());
            } else {
                auto part = text_in(level, name);
                if (!part.ok()) return part.failure();
                text += view_of(part.value());
            }
        }
    } else {
        auto given = text_in(v, name);
        if (!given.ok()) return given.failure();
        text = view_of(given.value());
    }
    return set_fit_setting(s, name, text);
}

// Hands each setting that JavaScript gave to `take(name, value)`, in the
// order given, until one is refused. Undefined and null are as if not given.
template <typename Take>
std::optional<Failure> each_setting(const val& given, Take take) {
    if (auto refused = check_options(given, "the settings")) return refused;
    if (given.isUndefined() || given.isNull()) return std::nullopt;
    const val pairs = values("entries")(given);
    if (unreadable(pairs)) return unreadable_failure("the settings");
    const auto count = static_cast<std::uint32_t>(length_of(pairs));
    for (std::uint32_t i = 0; i < count; ++i) {
        const val pair = pairs[i];
        const val v = pair[1];
        if (v.isUndefined() || v.isNull()) continue;
        const auto name = text_in(pair[0], "the settings");
        if (!name.ok()) return name.failure();
        if (auto refused = take(view_of(name.value()), v)) return refused;
    }
    return std::nullopt;
}

// The settings that JavaScript gave by name, over the defaults; a name or a
// value the fitter does not take is refused.
Result<FitSettings> settings_of(const val& given) {
    FitSettings s;
    auto refused = each_setting(given, [&](std::string_view name, const val& v) -> std::optional<Failure> {
#if defined(BMP2SCREEN_TEXT)
        if (find_text_setting(name)) return std::nullopt;  // text_of's
        if (!find_fit_setting(name)) return unknown_setting(name);  // naming the text's too
#endif
        return set_from_js(s, name, v);
    });
    if (refused) return *refused;
    return s;
}

#if defined(BMP2SCREEN_TEXT)
// The text settings among those JavaScript gave, in the order given: text
// as it is, a row as a number or as text.
Result<TextSettings> text_of(const val& given, bool text_only) {
    TextSettings t;
    auto refused = each_setting(given, [&](std::string_view n, const val& v) -> std::optional<Failure> {
        // A screen of text alone takes no fitting: what it does not take is refused as unknown.
        if (!find_text_setting(n)) return text_only ? set_text_setting(t, n, {}) : std::nullopt;
        std::string value;
        if (v.isNumber()) {
            value = shown_number(v.as<double>());
        } else {
            auto text = text_in(v, n);
            if (!text.ok()) return text.failure();
            value = view_of(text.value());
        }
        return set_text_setting(t, n, value);
    });
    if (refused) return *refused;
    return t;
}
#endif

struct Fitter {
    Composer composer;
};

val start_fitter(val width, val height) {
    return answer([&](Call&) -> Result<val> {
        auto started = start_composer(picture_side(width), picture_side(height));
        if (!started.ok()) return started.failure();
        auto* fitter = new (std::nothrow) Fitter{std::move(started.value())};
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
        const auto s = settings_of(settings);
        if (!s.ok()) return s.failure();
        const Window w = window_for(c, s.value());
        val out = val::object();
        out.set("x", w.x);
        out.set("y", w.y);
        out.set("width", w.width);
        out.set("height", w.height);
        // Whether a render with these settings needs this window's RGBA.
        out.set("needed", window_needed(c, s.value()));
        return out;
    });
}

// The answer for a screen: its ink, its document, its bitmap, its caption
// and, for a fitted picture, how it was made one bit.
// `dither` is the dither setting's own name for the way it was made ("none"
// for the threshold), so that a caller need not read the caption for it.
Result<val> screen_answer(const ComposedScreen& screen, Call& call) {
    const MonoBitmap& b = screen.bitmap;
    const std::string_view text = screen.document.view();  // a screen's, far shorter than any string's limit
    auto document = js_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!document.ok()) return document.failure();
    auto bmp = written([&](std::FILE* out) { return write_bmp(out, b); });
    if (!bmp.ok()) return bmp.failure();
    val out = val::object();
    out.set("width", b.width);
    out.set("height", b.height);
    auto ink_out = js_bytes(screen.ink);
    if (!ink_out.ok()) return ink_out.failure();
    out.set("ink", ink_out.value());
    out.set("document", document.value());
    out.set("bmp", bmp.value());
    out.set("caption", js_text(preview_caption(b)));
    if (!screen.one_bit.empty()) out.set("oneBit", js_text(screen.one_bit));
    if (!screen.one_bit.empty()) {
        out.set("dither", js_text(dither_names[static_cast<std::size_t>(screen.method)]));
        val unused = val::array();
        for (const std::string_view name : screen.unused) unused.call<void>("push", js_text(name));
        out.set("unused", unused);
    }
    out.set("warnings", call.warnings_list());
    return out;
}

Result<ComposeSettings> screen_settings_of(const val& given) {
    auto fit = settings_of(given);
    if (!fit.ok()) return fit.failure();
    ComposeSettings s;
    s.fit = fit.value();
#if defined(BMP2SCREEN_TEXT)
    auto text = text_of(given, false);
    if (!text.ok()) return text.failure();
    s.text = std::move(text.value());
#endif
    return s;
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
        Composer& c = fitter.composer;
        const auto s = screen_settings_of(settings);
        if (!s.ok()) return s.failure();
        finish_composer(c);
        Buffer<std::uint8_t> pixels;
        if (window_needed(c, s.value().fit)) {
            const val given = window.isUndefined() || window.isNull() ? val::global("Uint8Array").new_(0) : byte_view(window);
            if (given.isUndefined()) return failure_of("the window must be a Uint8Array\n");
            if (given.isNull()) return failure_of(image_memory_message);
            if (auto refused = check_window(window_for(c, s.value().fit), length_of(given))) return *refused;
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
        if (auto refused = keep_window(c, s.value().fit)) return *refused;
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

// A file's name as every message shows it: escaped, whole.
val shown_name(val name) {
    return answer([&](Call&) -> Result<val> {
        auto text = text_in(name, "the name");
        if (!text.ok()) return text.failure();
        return js_text(shown_text(view_of(text.value()), whole));
    });
}

}  // namespace
}  // namespace bmp2screen

EMSCRIPTEN_BINDINGS(bmp2screen) {
    using namespace bmp2screen;
    emscripten::function("toImageScreen", &to_image_screen);
    emscripten::function("fromImageScreen", &from_image_screen);
    emscripten::function("writePicture", &write_picture);
    emscripten::function("preview", &preview);
    emscripten::function("isMonoBitmap", &is_mono_bitmap_js);
    emscripten::function("fitChoices", &fit_choices);
    emscripten::function("startFitter", &start_fitter);
    emscripten::function("fitPicture", &fit_picture);
    emscripten::function("textScreen", &text_screen_js);
    emscripten::class_<Fitter>("Fitter")
        .function("addRows", &add_rows_js)
        .function("finish", &finish_js)
        .function("window", &window_js)
        .function("render", &render_js);
    emscripten::function("freedFitter", &freed_fitter);
    emscripten::function("shownName", &shown_name);
}

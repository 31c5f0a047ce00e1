// The converter's entry points for JavaScript. Nothing lives here between
// calls: every picture and every result is a record that a call makes and
// hands to JavaScript, which frees it. The order of calls:
//
//  1. b2s_block(size) for each input: the name that messages show, the
//     bytes. JavaScript fills the block; null means no room (nothing of
//     2 GiB or more ever has room), and JavaScript refuses the call with the
//     memory message of b2s_memory_message.
//  2. One operation, given the blocks, which it owns from then on: it frees
//     them, whatever happens. It returns a Result, or null when the module
//     has no memory left even for one.
//  3. b2s_result_* read the Result; b2s_result_free frees it.
//
// b2s_fit_choices gives the screen's size and the fitter's choices by name;
// the fitter's calls take each choice by its index there.
//
// A fitter is a handle: b2s_fit_start gives it in its Result; b2s_fit_rows,
// b2s_fit_finish, b2s_fit_window and b2s_fit_render take it; b2s_fit_free
// ends it. Any number of fitters and results live side by side.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen_format.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/ink.h"
#include "bitmap/mono_bitmap.h"
#include "picture/fit.h"
#include "screen/column_packing.h"
#include "screen/image_screen.h"
#include "screen/preview.h"
#include "screen/screen_reader.h"
#include "wasm/memory_reserve.h"

namespace bmp2screen {
namespace {

// What one call gives back: up to three runs of bytes (see each call), the
// caption, the warnings in order and the failure, each message without its
// line feed.
struct CallResult {
    Buffer<std::uint8_t> bytes[3];
    std::string caption;
    std::vector<std::string> warnings;
    std::string failure;
    std::int32_t width = 0, height = 0;
    void* fitter = nullptr;
};

struct Fitter {
    Reduction reduction;
};

// The blocks JavaScript filled, owned from the start of a call.
struct Input {
    Buffer<char> name;
    Buffer<std::uint8_t> bytes;
    std::string_view name_view() const { return {name.data.get(), name.size}; }
    std::span<const std::uint8_t> view() const { return {bytes.data.get(), bytes.size}; }
};

Input take_input(char* name, std::size_t name_size, std::uint8_t* bytes, std::size_t size) {
    Input in;
    in.name.data.reset(name);
    in.name.size = name ? name_size : 0;
    in.bytes.data.reset(bytes);
    in.bytes.size = bytes ? size : 0;
    return in;
}

std::string without_line_feed(std::string_view message) {
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return std::string(message);
}

// A fresh result, or null when memory is too short for the call at all.
CallResult* new_result() {
    if (!take_memory_reserve()) return nullptr;
    return new (std::nothrow) CallResult;
}

CallResult* fail(CallResult* result, const Failure& failure) {
    result->failure = without_line_feed(failure.message);
    return result;
}

WarningSink collect_into(CallResult* result) {
    return [result](std::string_view warning) { result->warnings.push_back(without_line_feed(warning)); };
}

template <class T>
void adopt(Buffer<std::uint8_t>& to, Buffer<T>& from) {
    to.data.reset(reinterpret_cast<std::uint8_t*>(from.data.release()));
    to.size = from.size * sizeof(T);
    from.size = 0;
}

// Runs a picture writer into memory, the bytes it wrote going to `to`;
// false when the memory ran out.
template <class Write>
bool write_to_memory(Buffer<std::uint8_t>& to, Write&& write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (!out) return false;
    const bool written = write(out);
    const bool closed = std::fclose(out) == 0;
    // open_memstream's block comes from malloc, as a Buffer's does.
    to.data.reset(reinterpret_cast<std::uint8_t*>(data));
    to.size = size;
    return written && closed;
}

// A choice by its index among its names (fit.h); one out of range is the nearest.
template <std::size_t count>
int choice(int index, const std::string_view (&)[count]) {
    return std::clamp(index, 0, static_cast<int>(count) - 1);
}

// Where a picture is placed, by the alignments' indices.
FitSettings placed(int halign, int valign) {
    FitSettings s;
    s.halign = choice(halign, halign_names) - 1;
    s.valign = choice(valign, valign_names) - 1;
    return s;
}

// All the settings; the background's levels and the threshold are refused
// unless each is a whole number from 0 to 255.
Result<FitSettings> fit_settings(int scale, int halign, int valign, double red, double green, double blue, int dither,
                                 double threshold, int invert) {
    FitSettings s = placed(halign, valign);
    s.scale = static_cast<FitScale>(choice(scale, fit_scale_names));
    const std::pair<const char*, double> levels[] = {
        {"the background's red", red}, {"the background's green", green}, {"the background's blue", blue}};
    for (int i = 0; i < 3; ++i) {
        if (auto refused = check_level(levels[i].first, levels[i].second)) return *refused;
        s.background[i] = static_cast<std::uint8_t>(levels[i].second);
    }
    if (auto refused = check_level("the threshold", threshold)) return *refused;
    s.threshold = static_cast<int>(threshold);
    s.dither = static_cast<Dither>(choice(dither, dither_names));
    s.invert = invert != 0;
    return s;
}

// Names of small letters and hyphens, which JSON needs no escape for.
template <std::size_t count>
constexpr bool plain_words(const std::string_view (&names)[count]) {
    for (const std::string_view n : names)
        for (const char c : n)
            if (!(c == '-' || (c >= 'a' && c <= 'z'))) return false;
    return true;
}
static_assert(plain_words(fit_scale_names) && plain_words(halign_names) && plain_words(valign_names) &&
              plain_words(dither_names));

// The fitter's choices, each its names in order, and its defaults, as JSON:
// {"scale":[...],"halign":[...],"valign":[...],"dither":[...],"defaults":{...}}.
std::string fit_choices_json() {
    const FitSettings d;
    const std::pair<const char*, std::span<const std::string_view>> choices[] = {
        {"scale", fit_scale_names}, {"halign", halign_names}, {"valign", valign_names}, {"dither", dither_names}};
    const std::size_t chosen[] = {static_cast<std::size_t>(d.scale), static_cast<std::size_t>(d.halign + 1),
                                  static_cast<std::size_t>(d.valign + 1), static_cast<std::size_t>(d.dither)};
    std::string json = "{", defaults;
    for (std::size_t c = 0; c < std::size(choices); ++c) {
        const auto& [key, names] = choices[c];
        json.append("\"").append(key).append("\":[");
        for (std::size_t i = 0; i < names.size(); ++i) json.append(i ? ",\"" : "\"").append(names[i]).append("\"");
        json += "],";
        defaults.append("\"").append(key).append("\":\"").append(names[chosen[c]]).append("\",");
    }
    char rest[96];
    std::snprintf(rest, sizeof rest, "\"background\":[%d,%d,%d],\"threshold\":%d,\"invert\":%s}}", d.background[0],
                  d.background[1], d.background[2], d.threshold, d.invert ? "true" : "false");
    return json.append("\"defaults\":{").append(defaults).append(rest);
}

// The document of `bitmap` into bytes[1] of the result, unless it would be
// longer than `longest` characters, the most a JavaScript string holds.
bool encode_into(CallResult* result, const MonoBitmap& bitmap, double longest) {
    const auto too_long = [&](std::uint64_t size) {
        fail(result,
             {"The image screen document would be " + std::to_string(size) + " characters long, more than the " +
              std::to_string(static_cast<std::uint64_t>(longest)) + " that a JavaScript string can hold\n"});
        return false;
    };
    // The hex text alone says so before any of it is made; one that the
    // module could never hold is the memory failure, as in the program.
    const std::uint64_t hex = hex_text_size(bitmap.width, bitmap.height);
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (static_cast<double>(hex) > longest && hex <= most) return too_long(hex);
    auto screen = encode_image_screen(bitmap);
    if (!screen.ok()) {
        fail(result, screen.failure());
        return false;
    }
    if (static_cast<double>(screen.value().text.size) > longest) return too_long(screen.value().text.size);
    adopt(result->bytes[1], screen.value().text);
    return true;
}

enum Format { bmp = 0, pbm = 1 };

}  // namespace
}  // namespace bmp2screen

using namespace bmp2screen;

extern "C" {

// A block of `size` bytes for JavaScript to fill; null when there is no room.
EMSCRIPTEN_KEEPALIVE std::uint8_t* b2s_block(double size) {
    if (!(size >= 0 && size < static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max()))) return nullptr;
    if (!take_memory_reserve()) return nullptr;
    Buffer<std::uint8_t> block;
    if (!allocate_buffer(block, std::max<std::uint64_t>(1, static_cast<std::uint64_t>(size)))) return nullptr;
    return block.data.release();
}

// A block that JavaScript filled but hands to no call.
EMSCRIPTEN_KEEPALIVE void b2s_block_free(std::uint8_t* block) { std::free(block); }

// The memory messages, for calls refused before they start: 0 a bitmap's,
// 1 a document's, 2 a picture's; the last two follow the name.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_memory_message(int kind) {
    CallResult* result = new_result();
    if (!result) return nullptr;
    return fail(result, kind == 1   ? document_memory_failure("")
                        : kind == 2 ? picture_memory_failure("")
                                    : failure_of(image_memory_message));
}

// Whether the bytes begin as the converter's input: a one-bit bitmap.
EMSCRIPTEN_KEEPALIVE int b2s_is_mono_bitmap(std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(nullptr, 0, bytes, size);
    return is_mono_bitmap(in.view());
}

// A bitmap file converted: the document in bytes[1]. A document longer than
// `longest` characters is refused.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_to_image_screen(char* name, std::size_t name_size, std::uint8_t* bytes,
                                                     std::size_t size, double longest) {
    Input in = take_input(name, name_size, bytes, size);
    CallResult* result = new_result();
    if (!result) return nullptr;
    const auto bitmap = read_mono_bitmap(in.view(), in.name_view(), collect_into(result));
    if (!bitmap.ok()) return fail(result, bitmap.failure());
    in.bytes = {};  // the bitmap holds its own copy of the pixels
    encode_into(result, bitmap.value(), longest);
    return result;
}

// A document read back: its size, its ink in bytes[0] and the caption of
// its preview.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_from_image_screen(char* name, std::size_t name_size, std::uint8_t* bytes,
                                                       std::size_t size) {
    Input in = take_input(name, name_size, bytes, size);
    CallResult* result = new_result();
    if (!result) return nullptr;
    const auto picture = read_image_screen({reinterpret_cast<const char*>(in.bytes.data.get()), in.bytes.size},
                                           in.name_view(), collect_into(result), RowStride::least);
    if (!picture.ok()) return fail(result, picture.failure());
    in.bytes = {};
    const MonoBitmap& b = picture.value();
    if (!allocate_buffer(result->bytes[0], static_cast<std::uint64_t>(b.width) * static_cast<std::uint64_t>(b.height)))
        return fail(result, picture_memory_failure(in.name_view()));
    result->width = b.width;
    result->height = b.height;
    result->caption = preview_caption(b);
    ink_of(b, {result->bytes[0].data.get(), result->bytes[0].size});
    return result;
}

// The ink of a width x height picture written as a bitmap (0) or a PBM (1), in bytes[0].
EMSCRIPTEN_KEEPALIVE CallResult* b2s_write_picture(double width, double height, int format, std::uint8_t* ink,
                                                   std::size_t size) {
    Input in = take_input(nullptr, 0, ink, size);
    CallResult* result = new_result();
    if (!result) return nullptr;
    const auto picture = bitmap_from_ink(width, height, in.view());
    if (!picture.ok()) return fail(result, picture.failure());
    in.bytes = {};
    const MonoBitmap& b = picture.value();
    if (format == bmp && !fits_bmp_file(b)) return fail(result, failure_of(too_large_for_bmp));
    if (!write_to_memory(result->bytes[0],
                         [&](std::FILE* out) { return format == bmp ? write_bmp(out, b) : write_pbm(out, b); }))
        return fail(result, failure_of(image_memory_message));
    return result;
}

// The ink of a width x height picture drawn as screen2bmp --preview draws
// it, in bytes[0]: `form` 0 blocks, 1 braille, -1 as plain --preview chooses
// on a terminal `columns` wide (0: none); `colour` paints it.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_preview(double width, double height, int form, double columns, int colour,
                                             std::uint8_t* ink, std::size_t size) {
    Input in = take_input(nullptr, 0, ink, size);
    CallResult* result = new_result();
    if (!result) return nullptr;
    const auto picture = bitmap_from_ink(width, height, in.view());
    if (!picture.ok()) return fail(result, picture.failure());
    in.bytes = {};
    const MonoBitmap& b = picture.value();
    PreviewStyle style;
    style.columns = columns >= 1 && columns <= 65535 ? static_cast<std::uint32_t>(columns) : 0;
    style.form = form == 1   ? PreviewForm::braille
                 : form == 0 ? PreviewForm::blocks
                             : choose_preview_form(b.width, style.columns);
    style.colour = colour != 0;
    if (!write_to_memory(result->bytes[0], [&](std::FILE* out) { return write_preview(out, b, style); }))
        return fail(result, failure_of(image_memory_message));
    return result;
}

// The screen's size as the result's width and height, and the fitter's
// choices and defaults in bytes[0] (fit_choices_json), which JavaScript
// takes once, at load.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_fit_choices() {
    CallResult* result = new_result();
    if (!result) return nullptr;
    const std::string json = fit_choices_json();
    if (!allocate_buffer(result->bytes[0], json.size())) return fail(result, failure_of(image_memory_message));
    std::memcpy(result->bytes[0].data.get(), json.data(), json.size());
    result->width = screen_width;
    result->height = screen_height;
    return result;
}

// A picture to fit, width x height: the fitter in the result, its rows to come in strips.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_fit_start(double width, double height) {
    CallResult* result = new_result();
    if (!result) return nullptr;
    auto started = start_reduction(width, height);
    if (!started.ok()) return fail(result, started.failure());
    auto* fitter = new (std::nothrow) Fitter{std::move(started.value())};
    if (!fitter) return fail(result, failure_of(image_memory_message));
    result->fitter = fitter;
    return result;
}

// `rgba` as rows of RGBA from row `top` on; nothing in the result but a
// failure, for a strip that is not whole rows of the picture.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_fit_rows(Fitter* fitter, double top, std::uint8_t* rgba, std::size_t size) {
    const Input in = take_input(nullptr, 0, rgba, size);
    CallResult* result = new_result();
    if (!result) return nullptr;
    if (auto refused = check_rows(fitter->reduction, top, in.bytes.size)) return fail(result, *refused);
    add_rows(fitter->reduction, static_cast<std::uint32_t>(top), std::numeric_limits<std::uint32_t>::max(), in.view());
    return result;
}

EMSCRIPTEN_KEEPALIVE void b2s_fit_finish(Fitter* fitter) { finish_reduction(fitter->reduction); }

EMSCRIPTEN_KEEPALIVE void b2s_fit_free(Fitter* fitter) { delete fitter; }

// Where the picture shows at 1:1, in bytes[0] as four 32-bit numbers (x, y,
// width, height); `width` of the result is 1 when a render at 1:1 needs
// that window's RGBA.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_fit_window(Fitter* fitter, int halign, int valign) {
    CallResult* result = new_result();
    if (!result) return nullptr;
    const Reduction& r = fitter->reduction;
    // The window is where the picture shows at 1:1, whatever the scale.
    const Window w = window_at_full_size(r, placed(halign, valign));
    if (!allocate_buffer(result->bytes[0], 16)) return fail(result, failure_of(image_memory_message));
    const std::uint32_t numbers[4] = {w.x, w.y, w.width, w.height};
    std::memcpy(result->bytes[0].data.get(), numbers, sizeof numbers);
    result->width = r.factor_x > 1 || r.factor_y > 1;
    return result;
}

// The fitted picture for these settings, all that a redraw shows: the
// screen's ink in bytes[0], its document in bytes[1], its bitmap in
// bytes[2], and the caption. At 1:1 `window` is the window's RGBA.
EMSCRIPTEN_KEEPALIVE CallResult* b2s_fit_render(Fitter* fitter, int scale, int halign, int valign, double red,
                                                double green, double blue, int dither, double threshold, int invert,
                                                std::uint8_t* window, std::size_t window_size, double longest) {
    Input in = take_input(nullptr, 0, window, window_size);
    CallResult* result = new_result();
    if (!result) return nullptr;
    const auto settings = fit_settings(scale, halign, valign, red, green, blue, dither, threshold, invert);
    if (!settings.ok()) return fail(result, settings.failure());
    finish_reduction(fitter->reduction);
    const auto ink = fit_to_screen(fitter->reduction, settings.value(), in.view()).ink;
    in.bytes = {};
    const auto picture = bitmap_from_ink(screen_width, screen_height, ink);
    if (!picture.ok()) return fail(result, picture.failure());
    const MonoBitmap& b = picture.value();
    if (!allocate_buffer(result->bytes[0], ink.size())) return fail(result, failure_of(image_memory_message));
    std::memcpy(result->bytes[0].data.get(), ink.data(), ink.size());
    if (!encode_into(result, b, longest)) return result;
    if (!write_to_memory(result->bytes[2], [&](std::FILE* out) { return write_bmp(out, b); }))
        return fail(result, failure_of(image_memory_message));
    result->width = b.width;
    result->height = b.height;
    result->caption = preview_caption(b);
    return result;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* b2s_result_bytes(const CallResult* r, int i) { return r->bytes[i].data.get(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_result_bytes_size(const CallResult* r, int i) { return r->bytes[i].size; }
EMSCRIPTEN_KEEPALIVE std::int32_t b2s_result_width(const CallResult* r) { return r->width; }
EMSCRIPTEN_KEEPALIVE std::int32_t b2s_result_height(const CallResult* r) { return r->height; }
EMSCRIPTEN_KEEPALIVE void* b2s_result_fitter(const CallResult* r) { return r->fitter; }
EMSCRIPTEN_KEEPALIVE const char* b2s_result_caption(const CallResult* r) { return r->caption.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_result_caption_size(const CallResult* r) { return r->caption.size(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_result_warning_count(const CallResult* r) { return r->warnings.size(); }
EMSCRIPTEN_KEEPALIVE const char* b2s_result_warning(const CallResult* r, std::size_t i) {
    return r->warnings[i].data();
}
EMSCRIPTEN_KEEPALIVE std::size_t b2s_result_warning_size(const CallResult* r, std::size_t i) {
    return r->warnings[i].size();
}
EMSCRIPTEN_KEEPALIVE int b2s_result_failed(const CallResult* r) { return !r->failure.empty(); }
EMSCRIPTEN_KEEPALIVE const char* b2s_result_failure(const CallResult* r) { return r->failure.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_result_failure_size(const CallResult* r) { return r->failure.size(); }
EMSCRIPTEN_KEEPALIVE void b2s_result_free(CallResult* r) { delete r; }

}  // extern "C"

// The converter's entry points for JavaScript. Each call leaves its outcome
// here, in one record, until the next: the bytes it made, the warnings in
// order and the failure, each message without its line feed. JavaScript
// copies its input into the buffer that a call hands it, and its results
// out, and does nothing else.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "bitmap/ink.h"
#include "bitmap/mono_bitmap.h"
#include "picture/fit.h"
#include "screen/image_screen.h"
#include "screen/preview.h"
#include "screen/screen_reader.h"

namespace bmp2screen {
namespace {

struct Outcome {
    Buffer<char> name;
    Buffer<std::uint8_t> input;  // what JavaScript filled, then one spare byte
    std::vector<std::string> warnings;
    std::string failure;
    Buffer<std::uint8_t> bytes;
    std::int32_t width = 0, height = 0;
};

Outcome outcome;
Reduction reduction;  // the picture being fitted, kept across calls

FitSettings fit_settings(int scale, int halign, int valign, int red, int green, int blue, int dither, int threshold,
                         int invert) {
    FitSettings s;
    s.scale = static_cast<FitScale>(std::clamp(scale, 0, 2));
    s.halign = std::clamp(halign, -1, 1);
    s.valign = std::clamp(valign, -1, 1);
    s.background[0] = static_cast<std::uint8_t>(red);
    s.background[1] = static_cast<std::uint8_t>(green);
    s.background[2] = static_cast<std::uint8_t>(blue);
    s.dither = static_cast<Dither>(std::clamp(dither, 0, 3));
    s.threshold = threshold;
    s.invert = invert != 0;
    return s;
}

std::string_view name() { return {outcome.name.data.get(), outcome.name.size}; }
std::span<std::uint8_t> input() { return {outcome.input.data.get(), outcome.input.size - 1}; }

std::string without_line_feed(std::string_view message) {
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return std::string(message);
}

int fail(const Failure& failure) {
    outcome.failure = without_line_feed(failure.message);
    return 0;
}

const WarningSink collect = [](std::string_view warning) { outcome.warnings.push_back(without_line_feed(warning)); };

enum Format { bmp = 0, pbm = 1, preview = 2 };

// Runs a picture writer into memory, the bytes it wrote becoming the
// outcome's; false when the memory ran out.
template <class Write>
bool write_to_memory(Write&& write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (!out) return false;
    const bool written = write(out);
    const bool closed = std::fclose(out) == 0;
    // open_memstream's block comes from malloc, as a Buffer's does.
    outcome.bytes.data.reset(reinterpret_cast<std::uint8_t*>(data));
    outcome.bytes.size = size;
    return written && closed;
}

}  // namespace
}  // namespace bmp2screen

using namespace bmp2screen;

extern "C" {

// Room for the name that messages show, `size` bytes; null when it cannot be had.
EMSCRIPTEN_KEEPALIVE char* b2s_name(std::size_t size) {
    outcome = Outcome{};
    if (!allocate_buffer(outcome.name, size)) {
        fail(make_failure(FailureKind::memory));
        return nullptr;
    }
    return outcome.name.data.get() ? outcome.name.data.get() : reinterpret_cast<char*>(&outcome);
}

// Room for the input, `size` bytes (and a spare one). `document` chooses the
// message when it cannot be had.
EMSCRIPTEN_KEEPALIVE std::uint8_t* b2s_input(std::size_t size, int document) {
    if (!allocate_buffer(outcome.input, std::uint64_t{size} + 1)) {
        fail(document ? document_memory_failure(name()) : make_failure(FailureKind::memory));
        return nullptr;
    }
    return outcome.input.data.get();
}

// Whether the input is for the converter as it is: a one-bit bitmap.
EMSCRIPTEN_KEEPALIVE int b2s_is_mono_bitmap() { return is_mono_bitmap(input()); }

// The input as a bitmap file, converted: the document in the bytes.
EMSCRIPTEN_KEEPALIVE int b2s_to_image_screen() {
    const auto bitmap = read_mono_bitmap(input(), name(), collect);
    if (!bitmap.ok()) return fail(bitmap.failure());
    outcome.input = {};  // the bitmap holds its own copy of the pixels
    auto screen = encode_image_screen(bitmap.value());
    if (!screen.ok()) return fail(screen.failure());
    outcome.bytes.data.reset(reinterpret_cast<std::uint8_t*>(screen.value().text.data.release()));
    outcome.bytes.size = screen.value().text.size;
    return 1;
}

// The input as a document, read back: its size, and its ink in the bytes.
EMSCRIPTEN_KEEPALIVE int b2s_from_image_screen() {
    const auto picture =
        read_image_screen({reinterpret_cast<const char*>(outcome.input.data.get()), outcome.input.size - 1}, name(),
                          collect, RowStride::least);
    if (!picture.ok()) return fail(picture.failure());
    const MonoBitmap& b = picture.value();
    if (!allocate_buffer(outcome.bytes, static_cast<std::uint64_t>(b.width) * static_cast<std::uint64_t>(b.height)))
        return fail(picture_memory_failure(name()));
    outcome.width = b.width;
    outcome.height = b.height;
    ink_of(b, {outcome.bytes.data.get(), outcome.bytes.size});
    return 1;
}

// The input as ink of a width x height picture, written as a bitmap, a PBM
// or a preview.
EMSCRIPTEN_KEEPALIVE int b2s_write_picture(double width, double height, int format) {
    const auto picture = bitmap_from_ink(width, height, input());
    if (!picture.ok()) return fail(picture.failure());
    const MonoBitmap& b = picture.value();
    outcome.input = {};
    if (format == bmp && !fits_bmp_file(b)) return fail({FailureKind::bad_picture, std::string(too_large_for_bmp)});
    const bool written = write_to_memory([&](std::FILE* out) {
        return format == bmp ? write_bmp(out, b) : format == pbm ? write_pbm(out, b) : write_preview(out, b);
    });
    if (!written) return fail(make_failure(FailureKind::memory));
    return 1;
}

// A picture to fit, width x height: its rows come next, in strips.
EMSCRIPTEN_KEEPALIVE int b2s_fit_start(double width, double height) {
    reduction = {};
    auto started = start_reduction(width, height);
    if (!started.ok()) return fail(started.failure());
    reduction = std::move(started.value());
    return 1;
}

// The input as `count` rows of RGBA from row `top` on.
EMSCRIPTEN_KEEPALIVE void b2s_fit_rows(std::uint32_t top, std::uint32_t count) {
    add_rows(reduction, top, count, input());
    outcome.input = {};
}

EMSCRIPTEN_KEEPALIVE void b2s_fit_finish() { finish_reduction(reduction); }

// Where the picture shows at 1:1, and whether its pixels must come as the
// input of the next render: x, y, width and height in the bytes, as four
// 32-bit numbers.
EMSCRIPTEN_KEEPALIVE int b2s_fit_window(int halign, int valign) {
    const Window w = window_at_full_size(reduction, fit_settings(2, halign, valign, 0, 0, 0, 0, 0, 0));
    if (!allocate_buffer(outcome.bytes, 16)) return fail(make_failure(FailureKind::memory));
    const std::uint32_t numbers[4] = {w.x, w.y, w.width, w.height};
    std::memcpy(outcome.bytes.data.get(), numbers, sizeof numbers);
    return reduction.factor > 1;
}

// The screen's ink in the bytes, for these settings; at 1:1 the input is the window's RGBA.
EMSCRIPTEN_KEEPALIVE int b2s_fit_render(int scale, int halign, int valign, int red, int green, int blue, int dither,
                                        int threshold, int invert) {
    const auto ink =
        fit_to_screen(reduction, fit_settings(scale, halign, valign, red, green, blue, dither, threshold, invert),
                      outcome.input.size ? input() : std::span<std::uint8_t>());
    outcome.input = {};
    if (!allocate_buffer(outcome.bytes, ink.size())) return fail(make_failure(FailureKind::memory));
    std::memcpy(outcome.bytes.data.get(), ink.data(), ink.size());
    return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* b2s_bytes() { return outcome.bytes.data.get(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_bytes_size() { return outcome.bytes.size; }
EMSCRIPTEN_KEEPALIVE std::int32_t b2s_width() { return outcome.width; }
EMSCRIPTEN_KEEPALIVE std::int32_t b2s_height() { return outcome.height; }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_warning_count() { return outcome.warnings.size(); }
EMSCRIPTEN_KEEPALIVE const char* b2s_warning(std::size_t i) { return outcome.warnings[i].data(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_warning_size(std::size_t i) { return outcome.warnings[i].size(); }
EMSCRIPTEN_KEEPALIVE const char* b2s_failure() { return outcome.failure.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t b2s_failure_size() { return outcome.failure.size(); }

// Lets go of everything the last call held.
EMSCRIPTEN_KEEPALIVE void b2s_release() { outcome = Outcome{}; }

}  // extern "C"

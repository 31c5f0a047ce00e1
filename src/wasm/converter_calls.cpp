// The converter's calls: a bitmap to its document and back, a picture to a
// bitmap, a PBM or a preview, and a file's name as messages show it.
#include <emscripten/bind.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/ink.h"
#include "bitmap/mono_bitmap.h"
#include "screen/column_packing.h"
#include "screen/image_screen.h"
#include "screen/preview.h"
#include "screen/screen_reader.h"
#include "wasm/js_values.h"

namespace bmp2screen {
namespace {

// The longest string that V8 (Node, Chromium) makes: a document longer
// than this is refused in the string form.
constexpr std::uint64_t longest_string = 0x1fffffe8;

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

// A one-bit bitmap converted as it stands, as toImageScreen converts it,
// with all that a page shows of it: its ink (rows from the top, 1 for ink),
// the caption, the document and the bitmap written afresh from the ink.
val screen_from_bitmap(val bytes, val name) {
    return answer([&](Call& call) -> Result<val> {
        const auto shown = text_in(name, "the name");
        if (!shown.ok()) return shown.failure();
        const std::string_view n = view_of(shown.value());
        Result<MonoBitmap> bitmap = failure_of(image_memory_message);
        {
            const auto file = bytes_in(bytes, "the bitmap", failure_of(image_memory_message));
            if (!file.ok()) return file.failure();
            bitmap = read_mono_bitmap({file.value().data.get(), file.value().size}, n, call.sink());
        }
        if (!bitmap.ok()) return bitmap.failure();
        const MonoBitmap& b = bitmap.value();
        auto document = document_of(b, 0);
        if (!document.ok()) return document.failure();
        Buffer<std::uint8_t> ink;
        if (!allocate_buffer(ink, static_cast<std::uint64_t>(b.width) * static_cast<std::uint64_t>(b.height)))
            return failure_of(image_memory_message);
        ink_of(b, {ink.data.get(), ink.size});
        auto bmp = written([&](std::FILE* out) {
            const auto again = bitmap_from_ink(b.width, b.height, {ink.data.get(), ink.size});
            return again.ok() && write_bmp(out, again.value());
        });
        if (!bmp.ok()) return bmp.failure();
        auto ink_out = js_bytes({ink.data.get(), ink.size});
        if (!ink_out.ok()) return failure_of(image_memory_message);
        val out = val::object();
        out.set("width", b.width);
        out.set("height", b.height);
        out.set("ink", ink_out.value());
        out.set("caption", js_text(preview_caption(b)));
        out.set("document", document.value());
        out.set("bmp", bmp.value());
        out.set("warnings", call.warnings_list());
        return out;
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

EMSCRIPTEN_BINDINGS(bmp2screen_converter) {
    using namespace bmp2screen;
    emscripten::function("toImageScreen", &to_image_screen);
    emscripten::function("fromImageScreen", &from_image_screen);
    emscripten::function("writePicture", &write_picture);
    emscripten::function("preview", &preview);
    emscripten::function("isMonoBitmap", &is_mono_bitmap_js);
    emscripten::function("screenFromBitmap", &screen_from_bitmap);
    emscripten::function("shownName", &shown_name);
}

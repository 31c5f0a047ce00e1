// PNG through libpng's reading API, a row at a time; an interlaced PNG is
// the one kind that needs its whole picture, within a budget.
#include <png.h>

#include <csetjmp>
#include <string>
#include <cstdlib>
#include <cstring>

#include "base/buffer.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

namespace bmp2screen {
namespace {

// The most an interlaced picture may take whole, as RGBA.
constexpr std::uint64_t interlaced_budget = 256ull << 20;

struct PngContext {
    ByteInput* in;
    const DecodeWarnings* warn;
    char error[200];
    bool out_of_memory = false;  // an allocation of libpng's or zlib's failed
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->error, sizeof context->error, "%s", message);
    png_longjmp(png, 1);
}

// libpng names the chunk a warning is about first ("iCCP: ..."). The chunks
// that say nothing to a one-bit screen are skipped unread, but a damaged one
// still draws a warning (its CRC, its length); only the header, palette,
// transparency and image data change what is shown.
bool about_a_chunk_that_changes_nothing(std::string_view message) {
    if (message.size() < 6 || message.substr(4, 2) != ": ") return false;
    for (const char c : message.substr(0, 4))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    const std::string_view chunk = message.substr(0, 4);
    return chunk != "IHDR" && chunk != "PLTE" && chunk != "tRNS" && chunk != "IDAT" && chunk != "IEND";
}

void on_warning(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (context->out_of_memory) return;  // the failure says it
    if (*context->warn && !about_a_chunk_that_changes_nothing(message)) (*context->warn)(std::string(message) + "\n");
}

void on_read(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (read_bytes(*context->in, data, length) != length)
        png_error(png, context->in->failed ? "the file cannot be read" : "the file is cut short");
}

// Everything that lives across the longjmp, outside the frame that sets it.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Buffer<std::uint8_t> pixels;  // a row, or the whole of an interlaced picture
    std::optional<Failure> refused;
    ~PngState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Returns false on libpng's error, whose words are in the context.
bool read_png(PngState& s, PngContext& context, const DecodeTarget& target, const PictureSink& sink,
              std::string_view name) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &context, on_read);
    // The fitter refuses a picture larger than it takes; libpng's own limit
    // (a million pixels a side) would come first with other words.
    png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Text, colour profiles, gamma, times and every other ancillary chunk but
    // transparency change nothing on a one-bit screen: they are skipped
    // unread (a chunk of text may inflate a thousandfold), and no chunk but
    // the image data may be longer than libpng's usual 8 MB.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(s.png, 100);
    png_set_chunk_malloc_max(s.png, 8000000);
    png_read_info(s.png, s.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);

    // The header, then the budgets, then what libpng allocates by the width
    // (its row buffers, in png_read_update_info).
    if (auto refused = too_many_pixels(name, width, height, target.most_pixels)) {
        s.refused = std::move(refused);
        return true;
    }
    if (auto refused = sink.start(width, height)) {
        s.refused = std::move(refused);
        return true;
    }
    const std::uint64_t row = std::uint64_t{width} * 4;
    if (interlace != PNG_INTERLACE_NONE && row * height > interlaced_budget) {
        s.refused = too_large(name, width, height, "too many to take whole, as an interlaced PNG needs");
        return true;
    }

    // Every kind of PNG as 8-bit RGBA: palettes and low depths expanded,
    // transparency as alpha, 16 bits cut to their high byte (as Pillow reads
    // them), grey as RGB, an opaque alpha added where there is none.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(s.png) : 1;
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != row) png_error(s.png, "unexpected row size");

    if (passes > 1) {
        if (!allocate_buffer(s.pixels, row * height)) png_error(s.png, "out of memory");
        std::memset(s.pixels.data.get(), 0, s.pixels.size);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(s.png, s.pixels.data.get() + y * row, nullptr);
        sink.rows(0, height, {s.pixels.data.get(), s.pixels.size});
    } else {
        if (!allocate_buffer(s.pixels, row)) png_error(s.png, "out of memory");
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(s.png, s.pixels.data.get(), nullptr);
            sink.rows(y, 1, {s.pixels.data.get(), s.pixels.size});
        }
    }
    return true;
}
// libpng's allocations, and zlib's through it, noting when one fails, so
// that running out of memory is told as it is everywhere else.
png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (!block) static_cast<PngContext*>(png_get_mem_ptr(png))->out_of_memory = true;
    return block;
}

void release(png_structp, png_voidp block) { std::free(block); }

}  // namespace

std::optional<Failure> decode_png(ByteInput& in, std::string_view name, const DecodeTarget& target, const PictureSink& sink,
                                  const DecodeWarnings& warn) {
    PngContext context{&in, &warn, {}};
    PngState s;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context, on_error, on_warning, &context, allocate,
                                     release);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) return failure_of(image_memory_message);
    if (!read_png(s, context, target, sink, name)) {
        if (context.out_of_memory) return failure_of(image_memory_message);
        return decode_failure(name, std::string("PNG: ") + context.error);
    }
    return std::move(s.refused);
}

}  // namespace bmp2screen

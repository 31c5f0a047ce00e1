#include "screen/picture_building.h"

#include <algorithm>
#include <cstring>

#include "base/shown_text.h"
#include "screen/column_unpacking.h"

namespace bmp2screen {
namespace {

// Packed columns staged on their way into the picture, at most.
constexpr std::uint64_t stage_cap = std::uint64_t{1} << 20;

// The picture's memory, had when the first stage is full or the text is
// complete: a short document that claims a large picture buys none.
bool allocate_picture(PictureBuilding& r) {
    MonoBitmap& b = r.bitmap;
    const auto height = static_cast<std::uint64_t>(b.height);
    if (!allocate_buffer(b.pixels, std::uint64_t{b.row_stride} * height)) return false;
    const std::uint64_t used = row_bytes(b.width);
    std::uint8_t* const pixels = b.pixels.data.get();
    if (r.stage_groups > 0) {
        for (std::uint64_t y = 0; y < height; ++y)
            std::memset(pixels + y * b.row_stride + used, 0, b.row_stride - used);
    } else {
        // Bit by bit: every pixel starts as no ink, the bits after the last
        // column and the bytes after the row's last as 0.
        const std::uint8_t keep = last_byte_mask(b.width);
        for (std::uint64_t y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + y * b.row_stride;
            std::memset(row, 0xFF, used);
            row[used - 1] = keep;
            std::memset(row + used, 0, b.row_stride - used);
        }
    }
    return true;
}

// The staged bytes into the bitmap, and the next span of the stage to fill.
bool flush(PictureBuilding& r) {
    const std::uint8_t* const start = r.span_start;
    const auto filled = static_cast<std::uint64_t>(r.hex.out - start);
    if (r.flushed < r.total && filled > 0) {
        if (!r.bitmap.pixels.data && !allocate_picture(r)) return false;
        const std::uint64_t height = static_cast<std::uint64_t>(r.bitmap.height);
        const auto pad_mask = static_cast<std::uint8_t>((1u << (8 * r.bands - height)) - 1);
        if (r.stage_groups > 0) {
            const std::uint64_t first_column = r.flushed / r.bands, columns = filled / r.bands;
            for (std::uint64_t c = 0; c < columns; ++c)
                r.pad_bits_set |= (start[(c + 1) * r.bands - 1] & pad_mask) != 0;
            unpack_column_groups(start, r.bitmap, first_column / 8, (columns + 7) / 8);
        } else {
            std::uint8_t* const pixels = r.bitmap.pixels.data.get();
            std::uint64_t x = r.flushed / r.bands, k = r.flushed % r.bands;
            for (std::uint64_t i = 0; i < filled; ++i) {
                const std::uint8_t v = start[i];
                if (k == r.bands - 1) r.pad_bits_set |= (v & pad_mask) != 0;
                const auto bit = static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
                for (unsigned j = 0; j < 8; ++j) {
                    const std::uint64_t y = 8 * k + j;
                    if ((v >> (7 - j) & 1) && y < height) pixels[stored_row(r.bitmap, y) * r.bitmap.row_stride + x / 8] &= bit;
                }
                if (++k == r.bands) k = 0, ++x;
            }
        }
        r.flushed += filled;
    }
    // What comes next: the stage, or past the picture the scratch.
    std::uint8_t* const next = r.flushed < r.total ? r.stage.data.get() : r.scratch;
    const std::uint64_t room =
        r.flushed < r.total ? std::min<std::uint64_t>(r.total - r.flushed, r.stage.size) : picture_scratch_size;
    r.hex.out = r.span_start = next;
    r.span_end = next + room;
    return true;
}

}  // namespace

Failure picture_memory_failure(std::string_view name) {
    return {shown_text(name, whole) + ": not enough memory for the picture\n"};
}

std::optional<Failure> start_picture(PictureBuilding& r, std::string_view name, std::int32_t height,
                                     std::int32_t width, RowStride rows, const PictureLimit& limit) {
    r.name = name;
    MonoBitmap& b = r.bitmap;
    b.height = height;
    b.width = width;
    b.row_stride = static_cast<std::uint32_t>(rows == RowStride::padded ? padded_stride(b.width) : row_bytes(b.width));
    if (std::uint64_t{b.row_stride} * static_cast<std::uint64_t>(b.height) > limit.most_bytes)
        return failure_of(limit.message);
    r.bands = column_bytes(b.height);
    r.total = r.bands * static_cast<std::uint64_t>(b.width);
    r.stage_groups = std::min(row_bytes(b.width), stage_cap / (8 * r.bands));
    const std::uint64_t stage = r.stage_groups > 0 ? 8 * r.stage_groups * r.bands : stage_cap;
    if (!allocate_buffer(r.stage, std::min(r.total, stage))) return picture_memory_failure(name);
    flush(r);  // nothing staged yet: sets the first span
    return std::nullopt;
}

Result<std::size_t> take_picture_text(PictureBuilding& r, const char* text, std::size_t size) {
    const char* const first = text;
    while (size > 0) {
        if (r.hex.out == r.span_end && !flush(r)) return picture_memory_failure(r.name);
        // Characters that give at most as many bytes as the span has room for.
        const auto room = static_cast<std::uint64_t>(r.span_end - r.hex.out);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, 2 * room - (r.hex.high >= 0)));
        const std::size_t at = decode_hex(text, n, r.hex);
        if (at < n) return static_cast<std::size_t>(text - first) + at;
        text += n;
        size -= n;
    }
    return static_cast<std::size_t>(text - first);
}

std::optional<Failure> finish_picture(PictureBuilding& r) {
    if (!flush(r)) return picture_memory_failure(r.name);
    return std::nullopt;
}

}  // namespace bmp2screen

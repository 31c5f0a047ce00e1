// The picture of an image screen document, built as its hex text arrives:
// packed bytes are decoded into a stage, then go into the bitmap's rows a
// stage at a time, so the text is never held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "base/buffer.h"
#include "base/failure.h"
#include "bitmap/mono_bitmap.h"
#include "screen/column_packing.h"
#include "screen/hex_decoding.h"

namespace bmp2screen {

// How the picture's rows are held: at the standard padded stride of a
// Windows bitmap, ready to be written as one, or in as few bytes as carry
// the pixels, (width + 7) / 8, for a PBM or a preview.
enum class RowStride { padded, least };

// The most a caller can take of a picture: one whose rows would need more
// than `most_bytes` (stride x height) is refused with `message` (line feed
// included) from its dimensions, before anything is allocated. A caller that
// writes a bitmap file gives that format's limit.
struct PictureLimit {
    std::uint64_t most_bytes = std::numeric_limits<std::uint64_t>::max();
    std::string_view message;
};

// Running short of memory for the picture; the message names the document.
Failure picture_memory_failure(std::string_view name);

// Bytes past the picture are decoded into this, only counted.
inline constexpr std::size_t picture_scratch_size = 4096;

// A column too tall for eight of them in the stage goes in bit by bit.
struct PictureBuilding {
    std::string_view name;  // the document's, for messages
    MonoBitmap bitmap;
    std::uint64_t bands = 0;         // bytes per packed column
    std::uint64_t total = 0;         // packed bytes of the whole picture
    std::uint64_t flushed = 0;       // packed bytes in the bitmap
    std::uint64_t stage_groups = 0;  // groups of eight columns a stage holds; 0: bit by bit
    Buffer<std::uint8_t> stage;
    std::uint8_t* span_start = nullptr;  // the span being filled
    std::uint8_t* span_end = nullptr;
    HexDecoder hex{nullptr};
    bool pad_bits_set = false;  // a bit below the picture was set in the text
    std::uint8_t scratch[picture_scratch_size];
};

// Starts a picture of `height` x `width` (each from 1 to 2147483647) for the
// document `name`, which must outlive the building, with rows as `rows`
// says: refused with the limit's message when its rows would take more than
// it allows, told from the size before anything is allocated. The picture's
// own memory is had once the first stage is full or the text is complete, so
// that a short document that claims a large picture buys none.
std::optional<Failure> start_picture(PictureBuilding& p, std::string_view name, std::int32_t height,
                                     std::int32_t width, RowStride rows, const PictureLimit& limit);

// The next `size` characters of the text: how many were taken, all of them
// unless the next is neither a hex digit nor XML white space.
Result<std::size_t> take_picture_text(PictureBuilding& p, const char* text, std::size_t size);

// The text is complete and holds as many digits as the picture needs.
std::optional<Failure> finish_picture(PictureBuilding& p);

}  // namespace bmp2screen

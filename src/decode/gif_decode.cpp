// GIF through giflib: the first frame, a line at a time, on its logical
// screen; what the frame does not cover is transparent.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "base/buffer.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

namespace bmp2screen {
namespace {

// giflib's read callback. UserData is the ByteInput given to DGifOpen, and the return is the
// number of bytes delivered, fewer at the end of the input.
int on_read(GifFileType* gif, GifByteType* data, int length) {
    auto* in = static_cast<ByteInput*>(gif->UserData);
    return length <= 0 ? 0 : static_cast<int>(read_bytes(*in, data, static_cast<std::size_t>(length)));
}

// Lets unique_ptr close the decoder on every return path; the close's own error code is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// GifErrorString may return null for a code it does not know.
Failure gif_failure(std::string_view name, int code) {
    const char* words = GifErrorString(code);
    return decode_failure(name, std::string("GIF: ") + (words ? words : "cannot be read"));
}

}  // namespace

std::optional<Failure> decode_gif(ByteInput& in, std::string_view name, const DecodeTarget& target, const PictureSink& sink,
                                  const DecodeWarnings&) {
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&in, on_read, &error));
    if (!gif) return gif_failure(name, error);
    // -1 matches no index from 0 to 255, so there is no transparency until a graphic control
    // extension sets it.
    int transparent = -1;
    // Records are read until the first image descriptor. Extensions before it are read through,
    // other records are passed over, and a terminator before any image is a failure.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gif_failure(name, gif->Error);
        if (record == TERMINATE_RECORD_TYPE) return decode_failure(name, "GIF: the file holds no picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gif_failure(name, gif->Error);
            // The graphic control extension before the frame gives its transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1)) transparent = block[4];
            // The remaining sub-blocks are read out, so the next record type is read from the
            // right place; `block` becomes null after the last one.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gif_failure(name, gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_failure(name, gif->Error);
        break;
    }

    const GifImageDesc& frame = gif->Image;
    // The frame's own colour table comes before the global one. With neither, every opaque index
    // is black.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (frame.Width <= 0 || frame.Height <= 0) return decode_failure(name, "GIF: the first frame is empty");
    const auto left = static_cast<std::uint32_t>(frame.Left), top = static_cast<std::uint32_t>(frame.Top);
    const auto frame_w = static_cast<std::uint32_t>(frame.Width), frame_h = static_cast<std::uint32_t>(frame.Height);
    // The canvas is the logical screen, widened to hold a frame that reaches past it. For example,
    // a 100 x 50 screen with a frame at left 90 and 20 wide gives a width of 110.
    const std::uint32_t width = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(gif->SWidth, 0)), left + frame_w);
    const std::uint32_t height = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(gif->SHeight, 0)), top + frame_h);
    if (auto refused = too_many_pixels(name, width, height, target.most_pixels)) return refused;
    if (auto refused = sink.start(width, height)) return refused;

    Buffer<std::uint8_t> row, line;
    // `row` is one canvas line as RGBA; `line` is one frame line of colour indices.
    if (!allocate_buffer(row, std::uint64_t{width} * 4) || !allocate_buffer(line, frame_w))
        return failure_of(image_memory_message);
    // Pixels left and right of the frame are never written afterwards, so they stay transparent in
    // every row sent.
    std::memset(row.data.get(), 0, row.size);
    // The logical screen beyond the frame: transparent, whatever its size.
    send_blank(sink, 0, top, {row.data.get(), row.size});
    // The rows below the frame; the call above covers the rows above it.
    send_blank(sink, top + frame_h, height - top - frame_h, {row.data.get(), row.size});

    // Each index's RGBA: transparent, its colour, or black past the table.
    std::uint8_t colours[256][4] = {};
    // The transparent index keeps all zeros; an index past the table's count is opaque black.
    for (int i = 0; i < 256; ++i) {
        if (i == transparent) continue;
        if (map && i < map->ColorCount) {
            colours[i][0] = map->Colors[i].Red;
            colours[i][1] = map->Colors[i].Green;
            colours[i][2] = map->Colors[i].Blue;
        }
        colours[i][3] = 255;
    }

    // An interlaced frame's lines come in its four passes' order.
    std::uint32_t order[4][2] = {{0, 1}, {0, 0}, {0, 0}, {0, 0}};
    int passes = 1;
    if (frame.Interlace) {
        // Each pass is a start and a step: rows 0, 8, 16 and so on, then 4, 12, then 2, 6, then
        // the odd rows. Without interlacing, one pass covers every row in order.
        const std::uint32_t interlaced[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
        std::memcpy(order, interlaced, sizeof order);
        passes = 4;
    }
    // A line of one index (a frame of one colour is millions of pixels of
    // a few bytes) is made once, and a transparent one is blank.
    int uniform = -1;  // the index the row holds throughout the frame, if any
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = order[pass][0]; y < frame_h; y += order[pass][1]) {
            // DGifGetLine must be called once for each of the frame's lines, in the order the file
            // stores them.
            if (DGifGetLine(gif.get(), line.data.get(), frame.Width) == GIF_ERROR) return gif_failure(name, gif->Error);
            const std::uint8_t* const in = line.data.get();
            std::uint8_t* const o = row.data.get() + std::uint64_t{left} * 4;
            // A line compared with itself shifted by one is equal only when every index is the
            // same.
            const bool one_index = frame_w == 1 || std::memcmp(in, in + 1, frame_w - 1) == 0;
            // The frame's part of the row is cleared only if it last held something else, then
            // sent as a blank row.
            if (one_index && in[0] == transparent) {
                if (uniform != in[0]) std::memset(o, 0, std::uint64_t{frame_w} * 4);
                uniform = in[0];
                send_blank(sink, top + y, 1, {row.data.get(), row.size});
                continue;
            }
            if (one_index) {
                // The pixel is copied in doubling runs: for a width of 5, one pixel, then 1, then
                // 2, then 1. If the row already holds this index, the fill is skipped.
                if (uniform != in[0]) {
                    std::memcpy(o, colours[in[0]], 4);
                    for (std::uint64_t done = 1; done < frame_w; done *= 2)
                        std::memcpy(o + done * 4, o, std::min<std::uint64_t>(done, frame_w - done) * 4);
                }
                uniform = in[0];
            } else {
                for (std::uint32_t x = 0; x < frame_w; ++x) std::memcpy(o + 4 * std::uint64_t{x}, colours[in[x]], 4);
                // A mixed line leaves the row holding no single index, so the next uniform line
                // must fill it again.
                uniform = -1;
            }
            // Interlaced frames send rows to the sink out of order.
            sink.rows(top + y, 1, {row.data.get(), row.size});
        }
    return std::nullopt;
}

}  // namespace bmp2screen

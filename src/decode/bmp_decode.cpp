// Windows bitmaps of every depth Windows writes (1, 4, 8, 16, 24 and 32
// bits; RLE4, RLE8, bit fields; bottom-up or top-down), a row at a time, on
// the project's header records.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "base/buffer.h"
#include "bitmap/bmp_headers.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

namespace bmp2screen {
namespace {

// These are the compression codes of the info header's compression field.
enum : std::uint32_t { bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_jpeg = 4, bi_png = 5, bi_alphabitfields = 6 };
constexpr std::uint32_t largest_header = 124;  // BITMAPV5HEADER
// Run-length rows that hold a pixel may come to this many pixels, and this
// many more a byte of the data (PNG's deflate draws some 8000 a byte).
constexpr std::uint64_t most_drawn_free = 1u << 24;
// This is the allowance per byte of run-length data, added to most_drawn_free in read_rle's
// budget.
constexpr std::uint64_t most_drawn_a_byte = 8192;

// One channel of a bit-field pixel: where its bits are, and how many.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t most = 0;  // the largest value, mask >> shift
};

// The shift is the position of the lowest set bit: 0x03E0 gives shift 5 and most 0x1F. A zero mask
// leaves most at 0, and level then yields 0.
Field field_of(std::uint32_t mask) {
    Field f;
    f.mask = mask;
    if (mask == 0) return f;
    while (!(mask >> f.shift & 1)) ++f.shift;
    f.most = mask >> f.shift;
    return f;
}

// A channel's value scaled to 0..255, as Pillow scales 5 and 6 bits.
std::uint8_t level(const Field& f, std::uint32_t pixel) {
    if (f.most == 0) return 0;
    const std::uint64_t v = (pixel & f.mask) >> f.shift;
    // An 8-bit field is passed through unchanged. A 5-bit field with value 16 gives 16*255/31 =
    // 131, and 31 gives 255.
    return static_cast<std::uint8_t>(f.most == 255 ? v : v * 255 / f.most);
}

// Layout holds everything run reads from the headers and both row readers use: the size, the row
// order, the depth, the RGBA palette with its count of usable entries, and the four channel
// fields.
struct Layout {
    std::uint32_t width = 0, height = 0;
    bool top_down = false;
    int bits = 0;
    std::uint32_t compression = bi_rgb;
    std::array<std::uint8_t, 4 * 256> palette{};  // RGBA
    std::uint32_t colours = 0;
    Field red, green, blue, alpha;
};

// run parses and checks the headers, starts the sink, and then hands off to one row reader. Each
// picture row is assembled in rgba_ and sent to the sink one at a time. stored_ holds a raw row
// for uncompressed data only.
class BmpDecoder {
public:
    BmpDecoder(ByteInput& in, std::string_view name, std::uint64_t most_pixels, const PictureSink& sink)
        : in_(in), name_(name), most_pixels_(most_pixels), sink_(sink) {}
    std::optional<Failure> run();

private:
    Failure fail(std::string_view what) const { return decode_failure(name_, "BMP: " + std::string(what)); }
    // The input's failed flag tells a read error apart from a file that simply ends early.
    Failure cut_short() const { return fail(in_.failed ? "the file cannot be read" : "the file is cut short"); }
    std::optional<Failure> read_uncompressed();
    std::optional<Failure> read_rle();
    void emit(std::uint32_t stored_row) {
        // Bottom-up files store the picture's last row first: with height 10, stored row 0 is
        // picture row 9.
        const std::uint32_t top = l_.top_down ? stored_row : l_.height - 1 - stored_row;
        sink_.rows(top, 1, {rgba_.data.get(), rgba_.size});
    }
    // Transparent stored rows, from `stored_row` on, upwards in the picture;
    // the row buffer is clear whenever no pixel is drawn in it.
    void blank(std::uint32_t stored_row, std::uint32_t count) {
        if (count == 0) return;
        // Stored rows run upward, so the block starts at height - stored_row - count: with height
        // 10, stored row 3 and count 2 cover picture rows 5 and 6. Only run-length data calls
        // this, and it is always bottom-up.
        send_blank(sink_, l_.height - stored_row - count, count, {rgba_.data.get(), rgba_.size});
    }
    void put_index(std::uint8_t* o, unsigned index) const {
        if (index < l_.colours) {
            std::memcpy(o, &l_.palette[4 * index], 4);
        } else {
            o[0] = o[1] = o[2] = 0;  // an index past the colour table is black
            o[3] = 255;
        }
    }

    ByteInput& in_;
    std::string_view name_;
    std::uint64_t most_pixels_;
    const PictureSink& sink_;
    Layout l_;
    Buffer<std::uint8_t> stored_, rgba_;
};

std::optional<Failure> BmpDecoder::run() {
    std::array<std::uint8_t, file_header_size + largest_header + 16> head{};
    // The file header and the 4-byte size field of the info header are read first, because that
    // size decides how much more to read.
    if (read_bytes(in_, head.data(), file_header_size + 4) != file_header_size + 4) return cut_short();
    const BitmapFileHeader file = parse_file_header(std::span(head).first(file_header_size));
    if (file.bfType[0] != 'B' || file.bfType[1] != 'M') return fail("no BM signature");
    const std::uint32_t size = load_le<4>(head, file_header_size);
    // The sizes accepted are the core header, the 16-byte OS/2 short form, or anything at least as
    // long as the info header.
    if (size != core_header_size && size != 16 && size < info_header_size)
        return fail("an info header of " + std::to_string(size) + " bytes, which no version has");
    // Bytes past a 124-byte header are skipped unread.
    const std::uint32_t kept = std::min(size, largest_header);
    if (read_bytes(in_, head.data() + file_header_size + 4, kept - 4) != kept - 4) return cut_short();
    if (size > kept && !skip_bytes(in_, size - kept)) return cut_short();
    const auto info_bytes = std::span<const std::uint8_t>(head).subspan(file_header_size, kept);
    // OS/2 2.x's short form holds only the first 16 bytes of the fields.
    std::array<std::uint8_t, info_header_size> padded{};
    std::optional<BitmapInfoHeader> parsed;
    if (size == 16) {
        std::memcpy(padded.data(), info_bytes.data(), 16);
        parsed = parse_info_header(padded);
    } else {
        parsed = parse_info_header(info_bytes);
    }
    if (!parsed) return fail("the info header cannot be read");
    const BitmapInfoHeader& info = *parsed;
    const bool core = size == core_header_size;
    const bool os2 = size == 16 || size == 64;

    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == std::numeric_limits<std::int32_t>::min())
        return fail("a width of " + std::to_string(info.biWidth) + " and a height of " + std::to_string(info.biHeight) +
                    ", not a picture");
    l_.width = static_cast<std::uint32_t>(info.biWidth);
    l_.top_down = info.biHeight < 0;
    // A negative height means top-down. Negating it in unsigned arithmetic gives the row count:
    // -10 gives 10.
    l_.height = l_.top_down ? 0u - static_cast<std::uint32_t>(info.biHeight) : static_cast<std::uint32_t>(info.biHeight);
    l_.bits = info.biBitCount;
    l_.compression = info.biCompression;
    // The colours-used field sits at byte 32 of the info header. The core header and the 16-byte
    // form lack it, so it is taken as 0.
    const std::uint32_t clr_used = core || size == 16 ? 0 : load_le<4>(info_bytes, 32);

    const bool depth_known = l_.bits == 1 || l_.bits == 4 || l_.bits == 8 || l_.bits == 16 || l_.bits == 24 || l_.bits == 32;
    if (!depth_known) return fail(std::to_string(l_.bits) + " bits a pixel, which no bitmap has");
    // OS/2 2.x gives 3 and 4 meanings of its own.
    if (os2 && l_.compression == 3) return fail("OS/2 Huffman 1D compression, which is not supported");
    if (os2 && l_.compression == 4) return fail("OS/2 RLE24 compression, which is not supported");
    switch (l_.compression) {
        case bi_rgb: break;
        case bi_rle8:
        case bi_rle4:
            if (l_.bits != (l_.compression == bi_rle8 ? 8 : 4))
                return fail("run-length compression for " + std::to_string(l_.bits) + " bits a pixel");
            if (l_.top_down) return fail("a top-down picture compressed by runs, which the format does not allow");
            break;
        case bi_bitfields:
        case bi_alphabitfields:
            if (l_.bits != 16 && l_.bits != 32 && l_.bits != 24) return fail("bit fields for " + std::to_string(l_.bits) + " bits a pixel");
            break;
        case bi_jpeg:
        case bi_png: return fail("a JPEG or PNG inside a bitmap, which is not supported");
        default: return fail("compression " + std::to_string(l_.compression) + ", which is none the format has");
    }

    // The channels: bit fields in the header (version 3 and later) or after it.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (l_.compression == bi_bitfields || l_.compression == bi_alphabitfields) {
        // From 52 bytes on, the header itself holds the red, green and blue masks at byte 40, and
        // the alpha mask too from 56 bytes. Shorter headers are followed by 12 mask bytes, or 16
        // for alpha bit fields.
        if (size >= 52) {
            for (int i = 0; i < 4; ++i) masks[i] = size >= 56 || i < 3 ? load_le<4>(info_bytes, 40 + 4 * i) : 0;
        } else {
            const std::size_t n = l_.compression == bi_alphabitfields ? 16 : 12;
            std::uint8_t extra[16] = {};
            if (read_bytes(in_, extra, n) != n) return cut_short();
            for (std::size_t i = 0; i < n / 4; ++i) masks[i] = load_le<4>(std::span<const std::uint8_t>(extra), 4 * i);
        }
    } else if (l_.bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;  // a 32-bit pixel's fourth byte is unused
    }
    // A 32-bit pixel can hold any mask, and the bits < 32 test keeps the shift by 32 from being
    // evaluated.
    for (int i = 0; i < 4; ++i)
        if (l_.bits >= 16 && l_.bits < 32 && masks[i] >> l_.bits != 0)
            return fail("a bit field wider than the pixel's " + std::to_string(l_.bits) + " bits");
    // Once shifted down, a mask whose bits are contiguous has the form 2^n - 1, so ANDing it with
    // itself plus one gives 0. 0x7C00 becomes 0x1F, and 0x1F & 0x20 = 0, which passes. 0x05 gives
    // 5 & 6 = 4, which fails.
    for (int i = 0; i < 4; ++i)
        if (masks[i] != 0 && ((masks[i] >> field_of(masks[i]).shift) & ((masks[i] >> field_of(masks[i]).shift) + 1)) != 0)
            return fail("a bit field whose bits are not together");
    l_.red = field_of(masks[0]), l_.green = field_of(masks[1]), l_.blue = field_of(masks[2]), l_.alpha = field_of(masks[3]);

    // position counts the bytes consumed so far, including mask bytes that follow a short header.
    std::uint64_t position = file_header_size + std::uint64_t{size} +
                             (l_.compression == bi_bitfields && size < 52 ? 12 : l_.compression == bi_alphabitfields && size < 52 ? 16 : 0);
    if (l_.bits <= 8) {
        const std::uint32_t most = 1u << l_.bits;
        // A colours-used value of 0 means the full 2^bits entries. Core headers store 3-byte
        // entries, the others 4.
        const std::uint32_t listed = clr_used == 0 ? most : clr_used;
        const std::uint32_t entry = core ? 3 : 4;
        // Entries past the depth's count are never used; they are passed over.
        l_.colours = std::min(listed, most);
        const std::uint64_t table = std::uint64_t{listed} * entry;
        const auto offset = static_cast<std::uint64_t>(static_cast<std::uint32_t>(file.bfOffBits));
        // A table that would run into the pixel data is cut at it.
        const std::uint64_t room = offset > position ? offset - position : table;
        const std::uint64_t read = std::min(table, room);
        l_.colours = static_cast<std::uint32_t>(std::min<std::uint64_t>(l_.colours, read / entry));
        std::array<std::uint8_t, 4 * 256> raw{};
        const std::size_t wanted = std::size_t{l_.colours} * entry;
        if (read_bytes(in_, raw.data(), wanted) != wanted) return cut_short();
        for (std::uint32_t i = 0; i < l_.colours; ++i) {
            // The stored entries are blue, green, red; the palette keeps them as RGBA with full
            // alpha.
            l_.palette[4 * i] = raw[entry * i + 2];
            l_.palette[4 * i + 1] = raw[entry * i + 1];
            l_.palette[4 * i + 2] = raw[entry * i];
            l_.palette[4 * i + 3] = 255;
        }
        position += wanted;
        // Listed entries beyond the usable colours are skipped, so position still reaches the
        // pixel data.
        if (read > wanted && !skip_bytes(in_, read - wanted)) return cut_short();
        position += read - wanted;
    }
    const auto offset = static_cast<std::uint64_t>(static_cast<std::uint32_t>(file.bfOffBits));
    if (offset < position) {
        // Some writers leave the offset 0; the rows follow what was read.
        if (offset != 0) return fail("the pixel data's offset " + std::to_string(offset) + " lies inside the headers");
    } else if (!skip_bytes(in_, offset - position)) {
        return cut_short();
    }

    // The pixel limit is checked before the sink starts or any row buffer is allocated.
    if (auto refused = too_many_pixels(name_, l_.width, l_.height, most_pixels_)) return refused;
    if (auto refused = sink_.start(l_.width, l_.height)) return refused;
    if (!allocate_buffer(rgba_, std::uint64_t{l_.width} * 4)) return failure_of(image_memory_message);
    return l_.compression == bi_rle4 || l_.compression == bi_rle8 ? read_rle() : read_uncompressed();
}

std::optional<Failure> BmpDecoder::read_uncompressed() {
    // Each stored row is padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, stored
    // as 12.
    const std::uint64_t stride = (std::uint64_t{l_.width} * static_cast<std::uint64_t>(l_.bits) + 31) / 32 * 4;
    if (!allocate_buffer(stored_, stride)) return failure_of(image_memory_message);
    const std::uint8_t* const p = stored_.data.get();
    for (std::uint32_t y = 0; y < l_.height; ++y) {
        if (read_bytes(in_, stored_.data.get(), stored_.size) != stored_.size) return cut_short();
        std::uint8_t* o = rgba_.data.get();
        for (std::uint32_t x = 0; x < l_.width; ++x, o += 4) {
            switch (l_.bits) {
                // A 1-bit row keeps its first pixel in the top bit: x = 9 reads byte 1, bit 6. At
                // 4 bits, even x takes the high nibble.
                case 1: put_index(o, p[x / 8] >> (7 - x % 8) & 1); break;
                case 4: put_index(o, p[x / 2] >> (x % 2 ? 0 : 4) & 15); break;
                case 8: put_index(o, p[x]); break;
                default: {
                    const std::size_t bytes = static_cast<std::size_t>(l_.bits / 8);
                    std::uint32_t pixel = 0;
                    // Pixels of 2, 3 or 4 bytes are assembled little-endian before the channel
                    // masks are applied.
                    for (std::size_t i = 0; i < bytes; ++i) pixel |= std::uint32_t{p[std::size_t{x} * bytes + i]} << (8 * i);
                    o[0] = level(l_.red, pixel);
                    o[1] = level(l_.green, pixel);
                    o[2] = level(l_.blue, pixel);
                    o[3] = l_.alpha.mask ? level(l_.alpha, pixel) : 255;
                }
            }
        }
        emit(y);
    }
    return std::nullopt;
}

// Runs and escapes, rows from the bottom. What a delta or the end of the
// picture passes over is transparent, as browsers show it, and costs
// nothing a pixel; the rows drawn are bounded by the bytes that draw them,
// as a compressor's ratio bounds every other format's.
std::optional<Failure> BmpDecoder::read_rle() {
    const bool four = l_.compression == bi_rle4;
    std::uint32_t x = 0, y = 0;
    bool drawn = false;  // the row holds a pixel
    std::uint64_t bytes = 0, drawn_pixels = 0;
    // The row starts all zero, that is transparent, since runs and deltas may leave parts of it
    // undrawn.
    std::memset(rgba_.data.get(), 0, rgba_.size);
    const auto next_row = [&]() -> bool {
        if (drawn) {
            // Every drawn row costs its full width, however few pixels it holds. Past
            // most_drawn_free plus most_drawn_a_byte for each byte read, decoding stops.
            drawn_pixels += l_.width;
            if (drawn_pixels > most_drawn_free + most_drawn_a_byte * bytes) return false;
            emit(y);
            std::memset(rgba_.data.get(), 0, rgba_.size);
        } else {
            // A row with nothing drawn goes out through blank, not emit, and adds nothing to the
            // budget.
            blank(y, 1);
        }
        drawn = false;
        ++y;
        x = 0;
        return true;
    };
    // Pixels beyond the row's width advance x but are not stored.
    const auto put = [&](unsigned index) {
        if (x < l_.width) {
            put_index(rgba_.data.get() + 4 * std::uint64_t{x}, index);
            drawn = true;
        }
        ++x;
    };
    const auto read = [&](std::uint8_t* into, std::size_t n) {
        bytes += n;
        return read_bytes(in_, into, n) == n;
    };
    const auto bomb = [&] {
        return fail("run-length data of " + std::to_string(bytes) + " bytes drawing rows of " +
                    std::to_string(l_.width) + " pixels, more than such data can hold");
    };
    const auto overrun = [&] { return fail("the run-length data draws past the end of a row"); };
    while (y < l_.height) {
        std::uint8_t pair[2];
        if (!read(pair, 2)) return cut_short();
        // No encoder draws past the end of a row: data that does is garbled.
        // (A delta only moves: past the picture, it draws nothing more.)
        const auto past_row = [&](unsigned pixels) { return std::uint64_t{x} + pixels > l_.width; };
        if (pair[0] != 0) {
            if (past_row(pair[0])) return overrun();
            // An encoded run repeats pair[1]. In RLE4 its two nibbles alternate, high nibble
            // first.
            for (unsigned i = 0; i < pair[0] && x < l_.width; ++i)
                put(four ? (i % 2 ? pair[1] & 15 : pair[1] >> 4) : pair[1]);
        } else if (pair[1] == 0) {
            if (!next_row()) return bomb();
        } else if (pair[1] == 1) {
            break;
        } else if (pair[1] == 2) {
            std::uint8_t delta[2];
            if (!read(delta, 2)) return cut_short();
            // Each row the delta moves down is flushed, emitted or blanked, and x is carried over.
            // The delta's column offset is then added.
            for (unsigned i = 0; i < delta[1] && y < l_.height; ++i) {
                const std::uint32_t keep = x;
                if (!next_row()) return bomb();
                x = keep;
            }
            x += delta[0];
        } else {
            const unsigned count = pair[1];
            // An RLE4 literal of 5 pixels takes 3 bytes, padded to 4. At most 255 bytes padded to
            // 256 fits literal.
            const unsigned n = four ? (count + 1) / 2 : count;
            std::uint8_t literal[256];
            const unsigned padded = n + (n % 2);  // each literal run ends on a word
            if (!read(literal, padded)) return cut_short();
            // The literal's bytes are read before the overrun check, so the input stays aligned on
            // the next pair.
            if (past_row(count)) return overrun();
            for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 ? literal[i / 2] & 15 : literal[i / 2] >> 4) : literal[i]);
        }
    }
    // After end-of-picture, the current row is flushed and every row above it is sent blank. With
    // height 10 and the end at y 3, row 3 is flushed and blank(4, 6) covers picture rows 0 to 5.
    // When y has reached the height, blank gets a count of 0 and does nothing.
    if (y < l_.height && !next_row()) return bomb();
    blank(y, l_.height - y);
    return std::nullopt;
}

}  // namespace

// Only the target's pixel limit is used, so bitmaps are always decoded at full size. The warnings
// are not used.
std::optional<Failure> decode_bmp(ByteInput& in, std::string_view name, const DecodeTarget& target, const PictureSink& sink,
                                  const DecodeWarnings&) {
    BmpDecoder decoder(in, name, target.most_pixels, sink);
    return decoder.run();
}

}  // namespace bmp2screen

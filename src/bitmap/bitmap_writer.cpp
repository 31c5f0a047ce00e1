/*
 * Writes a MonoBitmap as a one-bit BMP or a raw PBM. Each writer puts a header first, then every
 * row through a 64 KiB ChunkedWriter. Pad bytes are filled in, and for PBM the bits are inverted.
 * A BMP whose buffer already matches the file layout goes out in a single write. Each writer
 * returns false once any write comes up short.
 */
#include "bitmap/bitmap_writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "bitmap/bmp_headers.h"

namespace bmp2screen {
namespace {

// Two colour-table entries of four bytes each: blue, green, red and a reserved byte.
constexpr std::uint64_t table_size = 8;
constexpr std::uint32_t pixels_per_metre = 2835;  // 72 dots per inch

// Lowest byte first, so the value 62 stored as 4 bytes is 3E 00 00 00.
template <std::size_t N>
void store_le(std::uint8_t* at, std::uint32_t value) {
    for (std::size_t i = 0; i < N; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Success only when every byte was taken; a short write counts as a failure.
bool put(std::FILE* out, const void* data, std::uint64_t size) {
    return std::fwrite(data, 1, static_cast<std::size_t>(size), out) == size;
}

// Bytes gathered into writes of 64 KiB, however long the rows: a narrow
// picture's rows are a byte or a few each, a wide one's far more than one
// write, and neither needs more than this block.
class ChunkedWriter {
public:
    explicit ChunkedWriter(std::FILE* out) : out_(out) {}

    // False once a write has failed.
    bool put_byte(std::uint8_t byte) {
        // The block is sent only when full and a byte is waiting, so every write before the last
        // is a full 64 KiB.
        if (filled_ == block_.size() && !flush()) return false;
        block_[filled_++] = byte;
        return true;
    }
    bool flush() {
        // The fill count is reset even when the write fails; put_byte then reports the failure.
        const bool ok = put(out_, block_.data(), filled_);
        filled_ = 0;
        return ok;
    }

private:
    std::FILE* out_;
    std::array<std::uint8_t, std::size_t{1} << 16> block_;
    std::size_t filled_ = 0;
};

}  // namespace

// With a padded stride of 20 bytes and 40 rows the file is 14 + 40 + 8 + 800 = 862 bytes.
std::uint64_t bmp_file_size(const MonoBitmap& bitmap) {
    return file_header_size + info_header_size + table_size +
           padded_stride(bitmap.width) * static_cast<std::uint64_t>(bitmap.height);
}

// 0xFFFFFFFF is the largest size the 32-bit bfSize field can hold.
bool fits_bmp_file(const MonoBitmap& bitmap) { return bmp_file_size(bitmap) <= 0xFFFFFFFFu; }

// 0xFFFFFFFF less the 62 bytes that come before the pixels.
const std::uint64_t bmp_pixel_bytes_most = 0xFFFFFFFFu - (file_header_size + info_header_size + table_size);

bool write_bmp(std::FILE* out, const MonoBitmap& bitmap) {
    const std::uint64_t stride = padded_stride(bitmap.width);
    const std::uint64_t height = static_cast<std::uint64_t>(bitmap.height);
    // Starting from zero leaves compression (uncompressed), the reserved fields, the
    // important-colour count and table entry 0 (black) as zeros.
    std::array<std::uint8_t, file_header_size + info_header_size + table_size> head{};
    std::uint8_t* h = head.data();
    h[0] = 'B';
    h[1] = 'M';
    // Only the low 32 bits are stored; fits_bmp_file tells whether that is the whole size.
    store_le<4>(h + 2, static_cast<std::uint32_t>(bmp_file_size(bitmap)));
    // The pixels start right after the colour table, at byte 62.
    store_le<4>(h + 10, static_cast<std::uint32_t>(head.size()));
    std::uint8_t* info = h + file_header_size;
    store_le<4>(info, info_header_size);
    store_le<4>(info + 4, static_cast<std::uint32_t>(bitmap.width));
    // A positive height marks the rows as stored bottom-up, which is how they are written below.
    store_le<4>(info + 8, static_cast<std::uint32_t>(bitmap.height));
    store_le<2>(info + 12, 1);  // planes
    store_le<2>(info + 14, 1);  // bits per pixel
    store_le<4>(info + 20, static_cast<std::uint32_t>(stride * height));
    store_le<4>(info + 24, pixels_per_metre);
    store_le<4>(info + 28, pixels_per_metre);
    store_le<4>(info + 32, 2);  // colours used
    std::uint8_t* table = info + info_header_size;
    // Entry 1 gets 0xFF for blue, green and red, and its reserved byte stays 0.
    table[4] = table[5] = table[6] = 0xFF;  // index 0 black, index 1 white
    if (!put(out, head.data(), head.size())) return false;

    // The buffer already is the file's pixel data when it is bottom-up, uses the file's stride and
    // holds exactly its rows, so it goes out in one call.
    if (!bitmap.top_down && bitmap.row_stride == stride && bitmap.pixels.size == stride * height)
        return put(out, bitmap.pixels.data.get(), stride * height);
    // Bytes past those that hold pixels, up to the stride, are written as 0.
    const std::uint64_t used = row_bytes(bitmap.width);
    ChunkedWriter chunks(out);
    for (std::uint64_t y = 0; y < height; ++y) {
        // opposite_row and stored_row together find the buffer row that the file's bottom-up row y
        // shows.
        const std::uint64_t stored = stored_row(bitmap, opposite_row(bitmap.height, y));  // y counts from the bottom
        for (std::uint64_t i = 0; i < stride; ++i)
            if (!chunks.put_byte(i < used ? stored_byte(bitmap, stored, i) : 0)) return false;
    }
    return chunks.flush();
}

bool write_pbm(std::FILE* out, const MonoBitmap& bitmap) {
    const std::string head = "P4\n" + std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + "\n";
    if (!put(out, head.data(), head.size())) return false;
    const std::uint64_t height = static_cast<std::uint64_t>(bitmap.height);
    const std::uint64_t used = row_bytes(bitmap.width);
    // The last byte goes through this mask so that PBM's pad bits come out 0.
    const std::uint8_t last_mask = last_byte_mask(bitmap.width);
    ChunkedWriter chunks(out);
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint64_t y = stored_row(bitmap, r);
        // The bits are inverted because the BMP's index 0 is ink, while in PBM 1 is ink; every
        // byte but the last goes out whole.
        for (std::uint64_t i = 0; i + 1 < used; ++i)
            if (!chunks.put_byte(static_cast<std::uint8_t>(~stored_byte(bitmap, y, i)))) return false;
        if (!chunks.put_byte(static_cast<std::uint8_t>(~stored_byte(bitmap, y, used - 1) & last_mask))) return false;
    }
    return chunks.flush();
}

}  // namespace bmp2screen

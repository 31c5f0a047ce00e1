/*
 * Decodes the BMP file header and the info header from little-endian bytes. The header size at the
 * start of the info header picks the OS/2 core layout or the Windows layout. Both land in one
 * record, so the reader handles a single form.
 */
#include "bitmap/bmp_headers.h"

namespace bmp2screen {
namespace {

// Two's complement, as C++20 defines the conversion (Emscripten's libc++
// has no std::bit_cast).
std::int32_t as_signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }
// Same bits read as a signed value, so 0xFFFF becomes -1.
std::int16_t as_signed(std::uint16_t v) { return static_cast<std::int16_t>(v); }

// OS/2 1.x: unsigned 16-bit dimensions, always uncompressed and bottom-up.
BitmapInfoHeader parse_core_header(std::span<const std::uint8_t> b) {
    // Width and height are unsigned 16-bit values widened without sign, at offsets 4 and 6.
    // Compression and image size are set to 0 because this header has no fields for them.
    BitmapInfoHeader h{};
    h.biSize = load_le<4>(b, 0);
    h.biWidth = load_le<2>(b, 4);
    h.biHeight = load_le<2>(b, 6);
    h.biPlanes = load_le<2>(b, 8);
    h.biBitCount = as_signed(load_le<2>(b, 10));
    h.biCompression = 0;
    h.biSizeImage = 0;
    return h;
}

// BITMAPINFOHEADER and every later header that begins with its 40 bytes.
BitmapInfoHeader parse_windows_header(std::span<const std::uint8_t> b) {
    BitmapInfoHeader h{};
    h.biSize = load_le<4>(b, 0);
    // Width and height are signed here; a negative height is how the format marks top-down rows.
    h.biWidth = as_signed(load_le<4>(b, 4));
    h.biHeight = as_signed(load_le<4>(b, 8));
    h.biPlanes = load_le<2>(b, 12);
    h.biBitCount = as_signed(load_le<2>(b, 14));
    h.biCompression = load_le<4>(b, 16);
    h.biSizeImage = load_le<4>(b, 20);
    return h;
}

}  // namespace

BitmapFileHeader parse_file_header(std::span<const std::uint8_t> b) {
    BitmapFileHeader h{};
    h.bfType[0] = b[0];
    h.bfType[1] = b[1];
    h.bfSize = load_le<4>(b, 2);
    h.bfReserved1 = load_le<2>(b, 6);
    h.bfReserved2 = load_le<2>(b, 8);
    // The pixel offset is read as signed, so an offset past 2^31 - 1 comes out negative.
    h.bfOffBits = as_signed(load_le<4>(b, 10));
    return h;
}

std::optional<BitmapInfoHeader> parse_info_header(std::span<const std::uint8_t> b) {
    // Fewer than 4 bytes cannot even hold biSize.
    if (b.size() < 4) return std::nullopt;
    if (load_le<4>(b, 0) == core_header_size) {
        if (b.size() < core_header_size) return std::nullopt;
        return parse_core_header(b);
    }
    // Any size other than 12, a V4's 108 for example, is read from its first 40 bytes alone, so it
    // needs at least that many.
    if (b.size() < info_header_size) return std::nullopt;
    return parse_windows_header(b);
}

}  // namespace bmp2screen

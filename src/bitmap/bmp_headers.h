// The two header records at the start of a BMP file, decoded field by field
// from little-endian bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace bmp2screen {

inline constexpr std::size_t file_header_size = 14;
inline constexpr std::size_t info_header_size = 40;
inline constexpr std::size_t core_header_size = 12;  // OS/2 1.x BITMAPCOREHEADER

struct BitmapFileHeader {
    std::uint8_t bfType[2];
    std::uint32_t bfSize;
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::int32_t bfOffBits;
};

// The fields the reader uses; an OS/2 core header is widened into the same record.
struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::int16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
};

// Little-endian unsigned value of `N` bytes at `at`.
template <std::size_t N>
constexpr auto load_le(std::span<const std::uint8_t> bytes, std::size_t at) {
    static_assert(N == 2 || N == 4);
    using U = std::conditional_t<N == 2, std::uint16_t, std::uint32_t>;
    U value = 0;
    for (std::size_t i = 0; i < N; ++i) value |= static_cast<U>(U{bytes[at + i]} << (8 * i));
    return value;
}

// `bytes` holds at least file_header_size bytes.
BitmapFileHeader parse_file_header(std::span<const std::uint8_t> bytes);

// `bytes` is what follows the file header, as much of the info header as the
// file holds. Empty when that is too short for the header kind `biSize` names.
std::optional<BitmapInfoHeader> parse_info_header(std::span<const std::uint8_t> bytes);

}  // namespace bmp2screen

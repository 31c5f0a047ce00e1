// Writing a monochrome bitmap out as a picture file: a Windows bitmap, or a
// raw PBM for netpbm and every tool that reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// Bytes of the one-bit Windows bitmap file of `bitmap`; above 4 GiB the
// format cannot give its size.
std::uint64_t bmp_file_size(const MonoBitmap& bitmap);

// False when the file would pass 4 GiB, the most its header can give.
bool fits_bmp_file(const MonoBitmap& bitmap);

// The most bytes of padded rows a bitmap file can hold: 4 GiB less its
// headers and colour table.
extern const std::uint64_t bmp_pixel_bytes_most;

// What a picture whose file would pass 4 GiB gets instead of a bitmap.
inline constexpr std::string_view too_large_for_bmp =
    "the picture is too large for a Windows bitmap file; --pbm can write it\n";

// `bitmap` is bottom-up or top-down; bytes past its block read as ink. Writes a 14-byte file header,
// a 40-byte info header and a colour table of black (index 0, the ink) and
// white, then the rows bottom-up at the standard padded stride. True when
// `out` took every byte.
bool write_bmp(std::FILE* out, const MonoBitmap& bitmap);

// A raw PBM (P4): rows top first, 1 for ink (black), pad bits 0.
bool write_pbm(std::FILE* out, const MonoBitmap& bitmap);

}  // namespace bmp2screen

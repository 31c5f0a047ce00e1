// Where a decoder delivers a picture: its size once, then its rows as RGBA
// in strips, so that no decoder needs the whole picture in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace bmp2screen {

struct PictureSink {
    // The size of the picture as its rows will come (turned as its EXIF
    // orientation says, shrunk as DecodeTarget allows), once, before any
    // row. A failure stops the decoding and is its result.
    std::function<std::optional<Failure>(std::uint32_t width, std::uint32_t height)> start;
    // `count` whole rows of RGBA (sRGB, straight alpha), from row `top` on.
    // Strips may come in any order; every row comes once.
    std::function<void(std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba)> rows;
    // `count` rows wholly transparent (all zeros), from row `top` on, said
    // without their pixels, so that what a file does not cover costs nothing
    // a pixel. Empty: they come as rows.
    std::function<void(std::uint32_t top, std::uint32_t count)> blank;
};

// `count` transparent rows into `sink`: by its `blank`, or as rows, each
// `zeros` (a row of zeros).
void send_blank(const PictureSink& sink, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> zeros);

// The most pixels a picture may have unless the caller says otherwise:
// 16384 x 16384, more than any camera makes and every WebP's size, and a
// few seconds' decoding at most.
inline constexpr std::uint64_t default_most_pixels = std::uint64_t{1} << 28;

// What the caller needs of the picture: a decoder that can shrink a picture
// cheaply while decoding it (JPEG by 1/2, 1/4 and 1/8) may do so as long as
// it stays at least this size each way. 0 x 0 asks for the full size.
// A picture of more than `most_pixels` pixels, by its header, is refused
// before any is decoded (too_many_pixels), which bounds each decoder's work.
struct DecodeTarget {
    std::uint32_t least_width = 0, least_height = 0;
    std::uint64_t most_pixels = default_most_pixels;
};

// A decoder's warnings, as every room gives them (base/failure.h).
using DecodeWarnings = WarningSink;

// The largest whole factor from {1, 2, 4, 8} that leaves width x height at
// least the target's size each way, as libjpeg-turbo rounds (up).
std::uint32_t shrink_factor(std::uint64_t width, std::uint64_t height, const DecodeTarget& target);

}  // namespace bmp2screen

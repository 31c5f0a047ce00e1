// A bottom-up bitmap of random pixels at the standard stride, for the benchmarks.
#pragma once

#include <cstdlib>
#include <random>

#include "bitmap/mono_bitmap.h"

inline bmp2screen::MonoBitmap random_bitmap(std::int32_t width, std::int32_t height) {
    bmp2screen::MonoBitmap b;
    b.width = width;
    b.height = height;
    b.row_stride = static_cast<std::uint32_t>(bmp2screen::padded_stride(width));
    const std::uint64_t size = static_cast<std::uint64_t>(b.row_stride) * static_cast<std::uint64_t>(height);
    if (!bmp2screen::allocate_buffer(b.pixels, size)) std::abort();
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i < b.pixels.size; ++i) b.pixels.data[i] = static_cast<std::uint8_t>(rng());
    return b;
}

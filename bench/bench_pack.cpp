// Packing and hex stages on pictures of a full screen, 2048 x 2048 and
// 16384 x 16384 (32 MiB of pixels).
#include <benchmark/benchmark.h>

#include <random>

#include "bitmap/mono_bitmap.h"
#include "screen/image_screen.h"

namespace {

bmp2screen::MonoBitmap random_bitmap(std::int32_t width, std::int32_t height) {
    bmp2screen::MonoBitmap b;
    b.width = width;
    b.height = height;
    b.row_stride = static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) + 31) / 32 * 4);
    const std::uint64_t size = static_cast<std::uint64_t>(b.row_stride) * static_cast<std::uint64_t>(height);
    if (!bmp2screen::allocate_buffer(b.pixels, size)) std::abort();
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i < b.pixels.size; ++i) b.pixels.data[i] = static_cast<std::uint8_t>(rng());
    return b;
}

void pack(benchmark::State& state) {
    const auto b = random_bitmap(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    bmp2screen::Buffer<char> hex;
    if (!bmp2screen::allocate_buffer(hex, bmp2screen::hex_text_size(b.width, b.height))) std::abort();
    for (auto _ : state) {
        if (!bmp2screen::pack_columns(b, hex.data.get())) std::abort();
        benchmark::DoNotOptimize(hex.data.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.pixels.size));
}

void encode(benchmark::State& state) {
    const auto b = random_bitmap(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        auto screen = bmp2screen::encode_image_screen(b);
        benchmark::DoNotOptimize(screen.value().text.data.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.pixels.size));
}

}  // namespace

BENCHMARK(pack)->Args({144, 40})->Args({2048, 2048})->Args({16384, 16384})->Unit(benchmark::kMicrosecond);
BENCHMARK(encode)->Args({144, 40})->Args({2048, 2048})->Args({16384, 16384})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

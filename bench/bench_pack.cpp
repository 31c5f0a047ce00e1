// Packing and hex stages on pictures of a full screen, 2048 x 2048 and
// 16384 x 16384 (32 MiB of pixels).
#include <benchmark/benchmark.h>

#include "bitmap/mono_bitmap.h"
#include "random_bitmap.h"
#include "screen/image_screen.h"

namespace {

// Only pack_columns is timed: the hex text and scratch buffers are sized by hex_text_size and
// packing_scratch_size and allocated once before the loop, and each iteration rewrites the same
// buffers.
void pack(benchmark::State& state) {
    const auto b = random_bitmap(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    bmp2screen::Buffer<char> hex;
    bmp2screen::Buffer<std::uint8_t> scratch;
    if (!bmp2screen::allocate_buffer(hex, bmp2screen::hex_text_size(b.width, b.height)) ||
        !bmp2screen::allocate_buffer(scratch, bmp2screen::packing_scratch_size(b)))
        std::abort();
    for (auto _ : state) {
        bmp2screen::pack_columns(b, scratch.data.get(), hex.data.get());
        benchmark::DoNotOptimize(hex.data.get());
        // ClobberMemory makes the compiler treat the bytes written into hex as read, so the
        // packing cannot be dropped as dead stores.
        benchmark::ClobberMemory();
    }
    // Throughput counts the bitmap's stored pixel bytes (stride times height), not the hex
    // written, so pack and encode report rates over the same input.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.pixels.size));
}

// Unlike pack, encode times the whole encode_image_screen call, including whatever buffers it sets
// up on each iteration.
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

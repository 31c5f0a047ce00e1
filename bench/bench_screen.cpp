// Reading documents back on a full screen, 2048 x 2048 and 16384 x 16384
// (64 MiB of hex text): the whole reader, and the unpacking alone.
#include <benchmark/benchmark.h>

#include <random>

#include "random_bitmap.h"
#include "screen/column_unpacking.h"
#include "screen/image_screen.h"
#include "screen/screen_reader.h"

namespace {

// The reader is fed text that the encoder made from a random bitmap, so each benchmark size reads
// a document of exactly that width and height.
bmp2screen::ImageScreen random_document(std::int32_t width, std::int32_t height) {
    return std::move(bmp2screen::encode_image_screen(random_bitmap(width, height)).value());
}

// The document is built once outside the loop, and the warning sink drops every message so that
// the time is spent on reading alone.
void read_screen(benchmark::State& state) {
    const auto doc =
        random_document(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        auto bitmap = bmp2screen::read_image_screen(std::span<const char>(doc.text.data.get(), doc.text.size), "bench",
                                                    [](std::string_view) {});
        benchmark::DoNotOptimize(bitmap.value().pixels.data.get());
    }
    // Throughput is counted in bytes of hex text read, unlike unpack, which counts packed bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.text.size));
}

// The bitmap is the output here, so only its width, height and padded stride are set by hand, and
// its pixels are left uninitialised for unpack_column_groups to fill.
void unpack(benchmark::State& state) {
    bmp2screen::MonoBitmap b;
    b.width = static_cast<std::int32_t>(state.range(0));
    b.height = static_cast<std::int32_t>(state.range(1));
    b.row_stride = static_cast<std::uint32_t>(bmp2screen::padded_stride(b.width));
    // The packed input holds column_bytes(height) bytes for each of the width columns.
    const std::uint64_t packed_size = bmp2screen::column_bytes(b.height) * static_cast<std::uint64_t>(b.width);
    bmp2screen::Buffer<std::uint8_t> packed;
    if (!bmp2screen::allocate_buffer(packed, packed_size) ||
        !bmp2screen::allocate_buffer(b.pixels, std::uint64_t{b.row_stride} * static_cast<std::uint64_t>(b.height)))
        std::abort();
    // A fixed seed gives the same packed bytes on every run, and the fill happens before timing
    // starts.
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < packed.size; ++i) packed.data[i] = static_cast<std::uint8_t>(rng());
    for (auto _ : state) {
        bmp2screen::unpack_column_groups(packed.data.get(), b, 0, bmp2screen::row_bytes(b.width));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packed.size));
}

}  // namespace

// Each pair is the width then the height in pixels, read back through state.range(0) and
// state.range(1).
BENCHMARK(read_screen)->Args({144, 40})->Args({2048, 2048})->Args({16384, 16384})->Unit(benchmark::kMicrosecond);
BENCHMARK(unpack)->Args({144, 40})->Args({2048, 2048})->Args({16384, 16384})->Unit(benchmark::kMicrosecond);

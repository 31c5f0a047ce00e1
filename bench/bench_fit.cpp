// The fitter on a full screen of a photograph-like picture (a plasma of
// waves and noise, 576 x 160, reduced exactly 4 to 1): Floyd-Steinberg with
// and without the direct binary search that refines it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fitter/fit.h"

namespace {

bmp2screen::Reduction plasma() {
    constexpr std::uint32_t width = 576, height = 160;
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double wave = 0.5 + 0.2 * std::sin(x / 23.0) * std::cos(y / 17.0) + 0.2 * std::sin((x + 2.0 * y) / 61.0);
            const double level = std::clamp(wave * 255 + static_cast<double>(noise >> 24) / 8 - 16, 0.0, 255.0);
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(level);
            p[1] = static_cast<std::uint8_t>(level * 0.9);
            p[2] = static_cast<std::uint8_t>(level * 0.8);
            p[3] = 255;
        }
    auto r = bmp2screen::start_reduction(width, height);
    if (!r.ok()) std::abort();
    bmp2screen::add_rows(r.value(), 0, height, rgba);
    bmp2screen::finish_reduction(r.value());
    return std::move(r.value());
}

void fit(benchmark::State& state) {
    const bmp2screen::Reduction r = plasma();
    bmp2screen::FitSettings s;
    s.dither = bmp2screen::Dither::floyd_steinberg;
    s.refine = static_cast<bmp2screen::Refine>(state.range(0));
    for (auto _ : state) {
        auto screen = bmp2screen::fit_to_screen(r, s);
        benchmark::DoNotOptimize(screen.ink.data());
    }
}

}  // namespace

// 0: refine none, 1: refine search.
BENCHMARK(fit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Fuzz target over the document reader. Built with -fsanitize=fuzzer it is
// a libFuzzer target; built without, its main() replays files and
// directories of inputs through the same function.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_replay.h"
#include "screen/image_screen.h"
#include "screen/screen_reader.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = std::span(reinterpret_cast<const char*>(data), size);
    std::size_t warnings = 0;
    auto bitmap = bmp2screen::read_image_screen(text, "fuzz.xml", [&](std::string_view w) {
        if (w.rfind("fuzz.xml: ", 0) != 0 || w.back() != '\n') std::abort();
        ++warnings;
    });
    if (warnings > 1) std::abort();
    if (!bitmap.ok()) {
        const std::string& m = bitmap.failure().message;
        if (m.rfind("fuzz.xml", 0) != 0 || m.back() != '\n') std::abort();
        return 0;
    }
    const auto& b = bitmap.value();
    const std::uint64_t stride = (static_cast<std::uint64_t>(b.width) + 31) / 32 * 4;
    if (b.width < 1 || b.height < 1 || b.top_down || b.row_stride != stride ||
        b.pixels.size != stride * static_cast<std::uint64_t>(b.height))
        std::abort();
    // The picture read is a fixed point: written and read again, it is the same.
    const auto screen = bmp2screen::encode_image_screen(b);
    if (!screen.ok()) return 0;
    const std::string_view doc = screen.value().view();
    if (doc != testing_support::document(b.height, b.width, testing_support::reference_hex(b))) std::abort();
    auto again = bmp2screen::read_image_screen(std::span(doc.data(), doc.size()), "again.xml",
                                               [](std::string_view) { std::abort(); });
    if (!again.ok()) std::abort();
    const auto& a = again.value();
    if (a.width != b.width || a.height != b.height ||
        !std::equal(a.pixels.data.get(), a.pixels.data.get() + a.pixels.size, b.pixels.data.get()))
        std::abort();
    return 0;
}

#ifndef BMP2SCREEN_LIBFUZZER
int main(int argc, char** argv) { return fuzz_replay::replay_main(argc, argv, LLVMFuzzerTestOneInput); }
#endif

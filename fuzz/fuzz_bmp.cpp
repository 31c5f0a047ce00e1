// Fuzz target over the in-memory reader and the encoder. Built with
// -fsanitize=fuzzer it is a libFuzzer target; built without, its main()
// replays files and directories of inputs through the same function.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "bitmap/mono_bitmap.h"
#include "fuzz_replay.h"
#include "screen/image_screen.h"
#include "test_support.h"

namespace {

// Larger documents are valid but would only slow the search down.
constexpr std::uint64_t max_document = 64u << 10;

bool well_formed(const bmp2screen::MonoBitmap& b) {
    return b.width >= 1 && b.height >= 1 && b.row_stride >= (static_cast<std::uint64_t>(b.width) + 7) / 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t warnings = 0;
    auto bitmap =
        bmp2screen::read_mono_bitmap(std::span(data, size), "fuzz.bmp", [&](std::string_view) { ++warnings; });
    if (warnings > 4) std::abort();  // two size warnings, the table, the data
    if (!bitmap.ok()) {
        if (bitmap.failure().message.empty() || bitmap.failure().message.back() != '\n') std::abort();
        return 0;
    }
    const auto& b = bitmap.value();
    if (!well_formed(b) || b.pixels.size > size) std::abort();
    const std::uint64_t hex = bmp2screen::hex_text_size(b.width, b.height);
    if (hex > max_document) return 0;
    const auto screen = bmp2screen::encode_image_screen(b);
    if (!screen.ok()) return 0;
    // The fast packing must agree with the bit-by-bit loop.
    const std::string_view doc = screen.value().view();
    const std::string expected = testing_support::document(b.height, b.width, testing_support::reference_hex(b));
    if (doc != expected) std::abort();
    return 0;
}

#ifndef BMP2SCREEN_LIBFUZZER
int main(int argc, char** argv) { return fuzz_replay::replay_main(argc, argv, LLVMFuzzerTestOneInput); }
#endif

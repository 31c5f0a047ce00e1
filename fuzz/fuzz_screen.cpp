// Fuzz target over the document reader. Built with -fsanitize=fuzzer it is
// a libFuzzer target; built without, its main() replays files and
// directories of inputs through the same function.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "fuzz_replay.h"
#include "screen/image_screen.h"
#include "screen/screen_reader.h"
#include "test_support.h"

namespace {

// Warnings and failures name the document and end in a line feed; at most
// one warning is given.
struct Messages {
    std::size_t warnings = 0;
    bmp2screen::WarningSink sink() {
        return [this](std::string_view w) {
            if (w.rfind("fuzz.xml: ", 0) != 0 || w.back() != '\n') std::abort();
            if (++warnings > 1) std::abort();
        };
    }
};

bool same_picture(const bmp2screen::MonoBitmap& a, const bmp2screen::MonoBitmap& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (std::int64_t r = 0; r < a.height; ++r)
        for (std::uint64_t i = 0; i < bmp2screen::row_bytes(a.width); ++i)
            if (bmp2screen::stored_byte(a, bmp2screen::stored_row(a, static_cast<std::uint64_t>(r)), i) !=
                bmp2screen::stored_byte(b, bmp2screen::stored_row(b, static_cast<std::uint64_t>(r)), i))
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = std::span(reinterpret_cast<const char*>(data), size);
    Messages copied;
    auto bitmap = bmp2screen::read_image_screen(text, "fuzz.xml", copied.sink(), bmp2screen::RowStride::padded,
                                                {bmp2screen::bmp_pixel_bytes_most, bmp2screen::too_large_for_bmp});
    // The same document fed in blocks of 1 to 7 bytes, as a pipe may give
    // it, at the least stride: the same verdict, message and warnings.
    Messages in_blocks;
    const auto sink = in_blocks.sink();
    const auto reading = bmp2screen::start_screen_reading("fuzz.xml", sink, bmp2screen::RowStride::least);
    if (!reading.ok()) std::abort();
    for (std::size_t at = 0, step = size % 7 + 1; at < size; at += step, step = step % 7 + 1)
        if (!bmp2screen::feed_screen_reading(*reading.value(), text.subspan(at, std::min(step, size - at)))) break;
    auto least = bmp2screen::finish_screen_reading(*reading.value());
    // A picture too large for a bitmap file is refused for one from its size
    // alone; at the least stride it may still be had.
    if (!bitmap.ok() && bitmap.failure().message == bmp2screen::too_large_for_bmp) return 0;
    if (bitmap.ok() != least.ok() || copied.warnings != in_blocks.warnings) std::abort();
    if (!bitmap.ok()) {
        const std::string& m = bitmap.failure().message;
        if (m.rfind("fuzz.xml", 0) != 0 || m.back() != '\n') std::abort();
        // The same message; but expat's reason and line for a fault may
        // differ with where the blocks end (after the root element, say), so
        // two refusals as not well-formed XML agree whatever they say.
        const std::string& l = least.failure().message;
        const std::string expat = ": not well-formed XML: ";
        if (m != l && !(m.find(expat) != std::string::npos && l.find(expat) != std::string::npos)) std::abort();
        return 0;
    }
    const auto& b = bitmap.value();
    const std::uint64_t stride = bmp2screen::padded_stride(b.width);
    if (b.width < 1 || b.height < 1 || b.top_down || b.row_stride != stride ||
        b.pixels.size != stride * static_cast<std::uint64_t>(b.height))
        std::abort();
    const auto& l = least.value();
    if (l.row_stride != bmp2screen::row_bytes(l.width) || !same_picture(b, l)) std::abort();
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

// Fuzz target over one of the picture decoders, chosen when it is built
// (BMP2SCREEN_FUZZ_DECODER: a format's name, in lower case), from memory with
// the target a fitting asks for. A decoder must deliver its size once, then
// whole rows inside it, each once, or fail with one line; never crash, leak
// or read past its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "decode/decode_picture.h"
#include "fuzz_replay.h"

namespace {

using namespace bmp2screen;

#define NAME_OF(format) #format
#define NAME(format) NAME_OF(format)

// The row of picture_formats whose name is `name` in lower case.
constexpr std::size_t format_named(std::string_view name) {
    std::size_t row = 0;
    for (const PictureFormat& format : picture_formats) {
        bool same = format.name.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            const char c = format.name[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == name[i];
        }
        if (same) return row;
        ++row;
    }
    return row;
}

constexpr std::size_t fuzzed = format_named(NAME(BMP2SCREEN_FUZZ_DECODER));
static_assert(fuzzed < picture_formats.size(), "BMP2SCREEN_FUZZ_DECODER names no row of picture_formats");
constexpr PictureDecoder decoder = picture_formats[fuzzed].decode;
// Larger pictures are good ones but would only slow the search down; the
// decoders refuse them by their headers.
constexpr std::uint64_t most_pixels = 1u << 22;

void decode_once(const std::uint8_t* data, std::size_t size, const DecodeTarget& target) {
    ByteInput in = memory_input(std::span(data, size));
    std::uint32_t width = 0, height = 0;
    int starts = 0;
    std::vector<std::uint8_t> seen;
    PictureSink sink;
    sink.start = [&](std::uint32_t w, std::uint32_t h) -> std::optional<Failure> {
        // The cap is the decoder's to keep, before it starts a picture.
        if (++starts != 1 || w == 0 || h == 0 || std::uint64_t{w} * h > most_pixels) std::abort();
        width = w, height = h;
        seen.assign(h, 0);
        return std::nullopt;
    };
    sink.rows = [&](std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba) {
        if (starts != 1 || count == 0 || top >= height || count > height - top ||
            rgba.size() != std::uint64_t{count} * width * 4)
            std::abort();
        volatile std::uint8_t sum = 0;
        for (const std::uint8_t b : rgba) sum = static_cast<std::uint8_t>(sum + b);  // every byte readable
        for (std::uint32_t y = top; y < top + count; ++y)
            if (seen[y]++ != 0) std::abort();
    };
    const auto failure = decoder(in, "fuzz", target, sink, [](std::string_view) {});
    if (failure) {
        const std::string& m = failure->message;
        if (m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1) std::abort();
        return;
    }
    if (starts != 1) std::abort();
    for (const std::uint8_t s : seen)
        if (s != 1) std::abort();
}

}  // namespace

// At the size a fitting asks for, and at the smallest a decoder may shrink
// to (a JPEG's 1/8 scale, a WebP's reduced size).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode_once(data, size, DecodeTarget{288, 80, most_pixels});
    decode_once(data, size, DecodeTarget{1, 1, most_pixels});
    return 0;
}

#ifndef BMP2SCREEN_LIBFUZZER
int main(int argc, char** argv) { return fuzz_replay::replay_main(argc, argv, LLVMFuzzerTestOneInput); }
#endif

// Fuzz target over one of the picture decoders, chosen when it is built
// (BMP2SCREEN_FUZZ_DECODER: a format's name, in lower case), from memory with
// the target a fitting asks for. A decoder must deliver its size once, then
// whole rows inside it, each once, or fail with one line; never crash, leak
// or read past its input. A sequential JPEG that decodes, cut inside its
// last scan with its end marker put back, must be refused or come out the
// same but in its last row of MCUs, or flat past the cut: pixels are never
// made up but where a flat end is what the data says.
#include <cstddef>
#include <cstdint>
#include <algorithm>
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

// The pixels a decoding delivered, row by row.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

bool decode_once(const std::uint8_t* data, std::size_t size, const DecodeTarget& target, Decoded* keep = nullptr) {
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
        if (keep) {
            if (keep->rgba.empty()) keep->rgba.assign(std::uint64_t{width} * height * 4, 0);
            std::copy(rgba.begin(), rgba.end(), keep->rgba.begin() + std::uint64_t{top} * width * 4);
        }
    };
    const auto failure = decoder(in, "fuzz", target, sink, [](std::string_view) {});
    if (failure) {
        const std::string& m = failure->message;
        if (m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1) std::abort();
        return false;
    }
    if (starts != 1) std::abort();
    for (const std::uint8_t s : seen)
        if (s != 1) std::abort();
    if (keep) keep->width = width, keep->height = height;
    return true;
}

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

// A sequential JPEG's rows of pixels an MCU row holds, its height, and where
// the entropy-coded data of its last scan begins and ends; false for
// anything else (progressive, damaged headers, no end).
bool last_scan(std::span<const std::uint8_t> b, std::uint32_t& mcu_rows, std::uint32_t& height, std::size_t& begin,
               std::size_t& end) {
    bool sequential = false;
    begin = 0;
    for (std::size_t i = 2; i + 4 <= b.size();) {
        if (b[i] != 0xFF) return false;
        const int marker = b[i + 1];
        if (marker == 0xD9) break;
        const std::size_t length = be16(&b[i + 2]);
        if (length < 2 || i + 2 + length > b.size()) return false;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC9) {
            if (length < 8 || length < 8 + 3u * b[i + 9]) return false;
            height = be16(&b[i + 5]);
            std::uint32_t tall = 1;
            for (std::size_t k = 0; k < b[i + 9]; ++k) tall = std::max<std::uint32_t>(tall, b[i + 11 + 3 * k] & 15);
            mcu_rows = 8 * tall;
            sequential = true;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return false;
        }
        i += 2 + length;
        if (marker == 0xDA) {
            begin = i;
            while (i + 1 < b.size() && !(b[i] == 0xFF && b[i + 1] != 0 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7))) ++i;
            if (i + 1 >= b.size()) return false;
            end = i;
        }
    }
    return sequential && begin != 0 && end > begin && height > 0;
}

// Cuts inside the last scan: at each eighth of its data, and at a place
// the input's last byte picks.
void cut_scans(const std::uint8_t* data, std::size_t size) {
    std::uint32_t mcu_rows = 0, height = 0;
    std::size_t begin = 0, end = 0;
    if (!last_scan({data, size}, mcu_rows, height, begin, end)) return;
    Decoded whole;
    if (!decode_once(data, size, DecodeTarget{0, 0, most_pixels}, &whole) || whole.height != height) return;
    // Rows above the last MCU row and the row the upsampling blends with it.
    const std::uint64_t kept = (height - 1) / mcu_rows * mcu_rows;
    const std::uint64_t same = (kept > 0 ? kept - 1 : 0) * whole.width * 4;
    for (int k = 0; k <= 8; ++k) {
        const std::size_t at = begin + (k < 8 ? (end - begin) * k / 8 : data[size - 1] % (end - begin));
        std::vector<std::uint8_t> cut(data, data + at);
        cut.push_back(0xFF);
        cut.push_back(0xD9);
        Decoded got;
        if (!decode_once(cut.data(), cut.size(), DecodeTarget{0, 0, most_pixels}, &got)) continue;
        if (got.rgba.size() != whole.rgba.size()) std::abort();
        const auto differs = std::mismatch(got.rgba.begin(), got.rgba.end(), whole.rgba.begin()).first;
        if (differs - got.rgba.begin() >= static_cast<std::ptrdiff_t>(same)) continue;
        // Zeros that code a flat end are taken as a flat end: a few MCUs past
        // where the pixels differ (at most a row of them, or 3, and the row
        // the upsampling blends), one colour.
        const std::uint64_t row = (differs - got.rgba.begin()) / (std::uint64_t{whole.width} * 4);
        const std::uint64_t flat = std::min<std::uint64_t>(height, (row / mcu_rows + 5) * mcu_rows);
        const auto from = got.rgba.begin() + static_cast<std::ptrdiff_t>(flat * whole.width * 4);
        for (auto p = from; p != got.rgba.end(); p += 4)
            if (!std::equal(p, p + 4, from)) std::abort();
    }
}

}  // namespace

// At the size a fitting asks for, and at the smallest a decoder may shrink
// to (a JPEG's 1/8 scale, a WebP's reduced size).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode_once(data, size, DecodeTarget{288, 80, most_pixels});
    decode_once(data, size, DecodeTarget{1, 1, most_pixels});
    if (decoder == decode_jpeg && size > 0) cut_scans(data, size);
    return 0;
}

#ifndef BMP2SCREEN_LIBFUZZER
int main(int argc, char** argv) { return fuzz_replay::replay_main(argc, argv, LLVMFuzzerTestOneInput); }
#endif

// WebP through libwebp's incremental decoder, fed the file a block at a
// time, its rows passed on as they are decoded. The library decodes into a
// whole picture, so a large one is decoded at a reduced size by libwebp's
// own scaler.
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/buffer.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

namespace bmp2screen {
namespace {

// Above this, a picture is decoded smaller when the caller allows it.
constexpr std::uint64_t whole_budget = 16ull << 20;
// libwebp holds a lossy picture's transparency whole at full size, in two
// planes of a byte a pixel, however it is fed: up to 8192 x 8192 of it, as
// much as the largest lossless picture takes (some 150 MiB).
constexpr std::uint64_t most_alpha_pixels = 1ull << 26;
// The file is given to libwebp in blocks of this size; the headers that tell
// the size are within the first.
constexpr std::size_t block_size = 64 * 1024;

std::string_view status_words(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "needs more memory to decode than it may have";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "the data is corrupt";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature libwebp does not decode (an animation?)";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file is cut short";
        default: return "cannot be decoded";
    }
}

Failure webp_failure(std::string_view name, VP8StatusCode status) {
    return decode_failure(name, std::string("WebP: ") + std::string(status_words(status)));
}

struct DecoderConfig {
    WebPDecoderConfig config;
    ~DecoderConfig() { WebPFreeDecBuffer(&config.output); }
};

struct IncrementalDeleter {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

}  // namespace

std::optional<Failure> decode_webp(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings&) {
    Buffer<std::uint8_t> block;
    if (!allocate_buffer(block, block_size)) return failure_of(image_memory_message);
    std::uint8_t* const data = block.data.get();
    std::size_t size = read_bytes(in, data, block_size);
    if (in.failed) return decode_failure(name, "WebP: the file cannot be read");

    DecoderConfig d;
    if (!WebPInitDecoderConfig(&d.config)) return decode_failure(name, "WebP: libwebp is not the version built with");
    const VP8StatusCode got = WebPGetFeatures(data, size, &d.config.input);
    if (got != VP8_STATUS_OK) return webp_failure(name, got);
    if (d.config.input.has_animation) return decode_failure(name, "WebP: an animation; img2screen takes still pictures");
    auto w = static_cast<std::uint32_t>(d.config.input.width), h = static_cast<std::uint32_t>(d.config.input.height);
    if (auto refused = too_many_pixels(name, w, h, target.most_pixels)) return refused;
    // format 1 is lossy, 2 lossless, 0 a mixture (an animation's).
    if (d.config.input.has_alpha && d.config.input.format != 2 && std::uint64_t{w} * h > most_alpha_pixels)
        return too_large(name, w, h, "too many to take a lossy WebP's transparency whole, as libwebp decodes it");
    if (std::uint64_t{w} * h * 4 > whole_budget) {
        if (target.least_width == 0 && target.least_height == 0)
            return too_large(name, w, h, "too many to take whole at full size, as libwebp decodes");
        // The least whole factor that brings it within the budget; that
        // leaves thousands of pixels a side, far more than the fitter uses.
        std::uint32_t k = 2;
        while (std::uint64_t{(w + k - 1) / k} * ((h + k - 1) / k) * 4 > whole_budget) ++k;
        d.config.options.use_scaling = 1;
        d.config.options.scaled_width = static_cast<int>((w + k - 1) / k);
        d.config.options.scaled_height = static_cast<int>((h + k - 1) / k);
        w = (w + k - 1) / k;
        h = (h + k - 1) / k;
    }
    if (auto refused = sink.start(w, h)) return refused;
    d.config.output.colorspace = MODE_RGBA;
    std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder(WebPIDecode(nullptr, 0, &d.config));
    if (!decoder) return failure_of(image_memory_message);

    // Each block in turn; the rows decoded so far go on after each.
    std::uint32_t sent = 0;
    for (;;) {
        const VP8StatusCode status = WebPIAppend(decoder.get(), data, size);
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return webp_failure(name, status);
        int last_y = 0, width = 0, height = 0, stride = 0;
        const std::uint8_t* rgba = WebPIDecGetRGB(decoder.get(), &last_y, &width, &height, &stride);
        if (rgba && last_y > 0 && static_cast<std::uint32_t>(width) == w && static_cast<std::uint32_t>(height) == h) {
            const auto done = std::min(static_cast<std::uint32_t>(last_y), h);
            for (; sent < done; ++sent)
                sink.rows(sent, 1, {rgba + std::uint64_t{sent} * static_cast<std::uint64_t>(stride), std::size_t{w} * 4});
        }
        if (status == VP8_STATUS_OK) break;
        size = read_bytes(in, data, block_size);
        if (in.failed) return decode_failure(name, "WebP: the file cannot be read");
        if (size == 0) return webp_failure(name, VP8_STATUS_NOT_ENOUGH_DATA);
    }
    if (sent != h) return webp_failure(name, VP8_STATUS_NOT_ENOUGH_DATA);
    return std::nullopt;
}

}  // namespace bmp2screen

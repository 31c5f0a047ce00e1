// WebP through libwebp. The library decodes into a whole picture, so a large
// one is decoded at a reduced size by libwebp's own scaler, and the file is
// read whole (its size bounds that).
#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "base/buffer.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

namespace bmp2screen {
namespace {

// Above this, a picture is decoded smaller when the caller allows it.
constexpr std::uint64_t whole_budget = 16ull << 20;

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

struct DecoderConfig {
    WebPDecoderConfig config;
    ~DecoderConfig() { WebPFreeDecBuffer(&config.output); }
};

}  // namespace

std::optional<Failure> decode_webp(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings&) {
    // The whole file: libwebp decodes from memory.
    Buffer<std::uint8_t> file;
    if (!read_rest(in, file)) return failure_of(image_memory_message);
    if (in.failed) return decode_failure(name, "WebP: the file cannot be read");
    const auto* data = file.data.get();
    const std::size_t size = file.size;

    DecoderConfig d;
    if (!WebPInitDecoderConfig(&d.config)) return decode_failure(name, "WebP: libwebp is not the version built with");
    const VP8StatusCode got = WebPGetFeatures(data, size, &d.config.input);
    if (got != VP8_STATUS_OK) return decode_failure(name, std::string("WebP: ") + std::string(status_words(got)));
    if (d.config.input.has_animation) return decode_failure(name, "WebP: an animation; img2screen takes still pictures");
    auto w = static_cast<std::uint32_t>(d.config.input.width), h = static_cast<std::uint32_t>(d.config.input.height);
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
    const VP8StatusCode status = WebPDecode(data, size, &d.config);
    if (status != VP8_STATUS_OK) return decode_failure(name, std::string("WebP: ") + std::string(status_words(status)));
    const WebPRGBABuffer& rgba = d.config.output.u.RGBA;
    for (std::uint32_t y = 0; y < h; ++y)
        sink.rows(y, 1, {rgba.rgba + std::uint64_t{y} * static_cast<std::uint64_t>(rgba.stride), std::uint64_t{w} * 4});
    return std::nullopt;
}

}  // namespace bmp2screen

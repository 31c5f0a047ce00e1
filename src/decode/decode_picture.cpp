/*
 * Tells a picture's format from its first bytes and hands the input to that format's decoder. The
 * bytes are only peeked, so each decoder still reads from the start. Every warning is counted but
 * only the first few are passed on. shrink_factor and send_blank are helpers the decoders share,
 * for choosing a reduced decoding scale and for sending rows with no content.
 */
#include "decode/decode_picture.h"

#include <cstring>
#include <string>

#include "decode/decode_failure.h"

namespace bmp2screen {

// Returns the largest of 2, 4 or 8 at which both sides, rounded up, still reach the target's least
// size, or 1. For example, 4000 x 3000 with a least of 900 x 700 gives 2000 x 1500 at 2 and 1000 x
// 750 at 4, but 500 x 375 at 8 falls short, so the factor is 4.
std::uint32_t shrink_factor(std::uint64_t width, std::uint64_t height, const DecodeTarget& target) {
    // No least size means no shrinking.
    if (target.least_width == 0 && target.least_height == 0) return 1;
    std::uint32_t factor = 1;
    for (const std::uint32_t k : {2u, 4u, 8u})
        if ((width + k - 1) / k >= target.least_width && (height + k - 1) / k >= target.least_height) factor = k;
    return factor;
}

// Sends `count` rows starting at `top`. A sink's own blank call is used when it has one; otherwise
// each row is sent from `zeros`, which must then hold one whole row.
void send_blank(const PictureSink& sink, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> zeros) {
    if (count == 0) return;
    if (sink.blank) {
        sink.blank(top, count);
        return;
    }
    for (std::uint32_t y = top; y < top + count; ++y) sink.rows(y, 1, zeros);
}

PictureFormat sniff_format(std::span<const std::uint8_t> b) {
    // The length is checked before comparing, so a head shorter than the magic never matches.
    const auto starts = [&](const char* magic, std::size_t n, std::size_t at = 0) {
        return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureFormat::png;
    if (starts("\xff\xd8\xff", 3)) return PictureFormat::jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureFormat::gif;
    // WebP is a RIFF file with "WEBP" at byte 8, after the 4-byte size.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return PictureFormat::webp;
    // "BM" is only two bytes, so it is tried after the longer signatures.
    if (starts("BM", 2)) return PictureFormat::bmp;
    return PictureFormat::unknown;
}

std::string_view format_name(PictureFormat format) {
    switch (format) {
        case PictureFormat::png: return "PNG";
        case PictureFormat::jpeg: return "JPEG";
        case PictureFormat::gif: return "GIF";
        case PictureFormat::webp: return "WebP";
        case PictureFormat::bmp: return "BMP";
        case PictureFormat::unknown: break;
    }
    return "unknown";
}

namespace {

std::optional<Failure> decode_by_format(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                        const PictureSink& sink, const DecodeWarnings& warn) {
    // Only a peek: the decoder chosen below reads the input from its first byte.
    const auto head = peek_head(in);
    switch (sniff_format(head)) {
        case PictureFormat::png: return decode_png(in, name, target, sink, warn);
        case PictureFormat::jpeg: return decode_jpeg(in, name, target, sink, warn);
        case PictureFormat::gif: return decode_gif(in, name, target, sink, warn);
        case PictureFormat::webp: return decode_webp(in, name, target, sink, warn);
        case PictureFormat::bmp: return decode_bmp(in, name, target, sink, warn);
        case PictureFormat::unknown: break;
    }
    // A read error is reported first, then empty input, then an unknown format, so the message
    // names the actual cause.
    if (in.failed) return decode_failure(name, "cannot be read");
    if (head.empty()) return decode_failure(name, "the file is empty");
    return decode_failure(name, "not a picture that img2screen reads (PNG, JPEG, GIF, WebP or BMP)");
}

}  // namespace

std::optional<Failure> decode_picture(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                      const PictureSink& sink, const DecodeWarnings& warn) {
    // A damaged file may draw a warning for each of thousands of chunks or
    // segments; the first few say what is wrong, and then how many more.
    std::uint64_t warnings = 0;
    // Every warning is counted, but only the first most_warnings_shown go on. For example, 12
    // warnings show 5, then "7 more warnings not shown".
    const DecodeWarnings counted = [&](std::string_view warning) {
        if (++warnings <= most_warnings_shown && warn) warn(warning);
    };
    auto failure = decode_by_format(in, name, target, sink, counted);
    if (warnings > most_warnings_shown && warn)
        warn(std::to_string(warnings - most_warnings_shown) + " more warnings not shown");
    return failure;
}

}  // namespace bmp2screen

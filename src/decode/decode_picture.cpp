#include "decode/decode_picture.h"

#include <string>

#include "decode/decode_failure.h"

namespace bmp2screen {

std::uint32_t shrink_factor(std::uint64_t width, std::uint64_t height, const DecodeTarget& target) {
    if (target.least_width == 0 && target.least_height == 0) return 1;
    std::uint32_t factor = 1;
    for (const std::uint32_t k : {2u, 4u, 8u})
        if ((width + k - 1) / k >= target.least_width && (height + k - 1) / k >= target.least_height) factor = k;
    return factor;
}

void send_blank(const PictureSink& sink, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> zeros) {
    if (count == 0) return;
    if (sink.blank) {
        sink.blank(top, count);
        return;
    }
    for (std::uint32_t y = top; y < top + count; ++y) sink.rows(y, 1, zeros);
}

namespace {

bool begins(std::span<const std::uint8_t> head, std::string_view magic) {
    if (head.size() < magic.size()) return false;
    for (std::size_t i = 0; i < magic.size(); ++i)
        if (magic[i] != '?' && head[i] != static_cast<std::uint8_t>(magic[i])) return false;
    return true;
}

}  // namespace

const PictureFormat* sniff_format(std::span<const std::uint8_t> head) {
    for (const PictureFormat& format : picture_formats)
        for (const std::string_view magic : format.magics)
            if (!magic.empty() && begins(head, magic)) return &format;
    return nullptr;
}

std::string picture_format_list() {
    std::string list;
    for (std::size_t i = 0; i < picture_formats.size(); ++i) {
        if (i != 0) list += i + 1 == picture_formats.size() ? " or " : ", ";
        list += picture_formats[i].name;
    }
    return list;
}

namespace {

std::optional<Failure> decode_by_format(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                        const PictureSink& sink, const DecodeWarnings& warn) {
    const auto head = peek_head(in);
    if (const PictureFormat* format = sniff_format(head)) return format->decode(in, name, target, sink, warn);
    if (in.failed) return decode_failure(name, "cannot be read");
    if (head.empty()) return decode_failure(name, "the file is empty");
    return decode_failure(name, "not a picture that img2screen reads (" + picture_format_list() + ")");
}

}  // namespace

std::optional<Failure> decode_picture(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                      const PictureSink& sink, const DecodeWarnings& warn) {
    // A damaged file may draw a warning for each of thousands of chunks or
    // segments; the first few say what is wrong, and then how many more.
    std::uint64_t warnings = 0;
    const DecodeWarnings counted = [&](std::string_view warning) {
        if (++warnings <= most_warnings_shown && warn) warn(warning);
    };
    auto failure = decode_by_format(in, name, target, sink, counted);
    if (warnings > most_warnings_shown && warn)
        warn(std::to_string(warnings - most_warnings_shown) + " more warnings not shown\n");
    return failure;
}

}  // namespace bmp2screen

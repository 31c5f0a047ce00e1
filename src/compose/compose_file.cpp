/*
 * A picture file flows into the composer through a PictureSink whose three callbacks capture one
 * local Composer by reference. The decoder reports the size first: start builds the composer and
 * keeps its window then, so the window exists before rows arrive. The rows and blank callbacks
 * forward strips to it. The decode target carries the pixel limit and the least size
 * picture_target asks for. screen_from_file adds the format's name and renders with an empty
 * window span, because the composer keeps its own window when one is needed.
 */
#include "compose/compose_file.h"

#include <optional>
#include <span>
#include <utility>

#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

namespace bmp2screen {

Result<Composer> compose_file(ByteInput& in, std::string_view name, const ComposeSettings& settings,
                              std::uint64_t most_pixels, const WarningSink& warn) {
    Composer composer;
    PictureSink sink;
    sink.start = [&](std::uint32_t width, std::uint32_t height) -> std::optional<Failure> {
        auto started = start_composer(width, height);
        // The composer's own message is given the input's name, like a decoder failure.
        if (!started.ok()) return decode_failure(name, started.failure().message);
        composer = std::move(started.value());
        // A window that cannot be allocated stops the decode here, before any row is read.
        return keep_window(composer, settings);
    };
    sink.rows = [&](std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba) {
        compose_rows(composer, top, count, rgba);
    };
    // Transparent rows add nothing to the reduction; the window is kept clear.
    sink.blank = [&](std::uint32_t top, std::uint32_t count) { compose_blank(composer, top, count); };
    const PictureTarget least = picture_target(settings.fit);
    DecodeTarget target;
    target.most_pixels = most_pixels;
    target.least_width = least.least_width;
    target.least_height = least.least_height;
    if (auto failure = decode_picture(in, name, target, sink, warn)) return *failure;
    return composer;
}

Result<FileScreen> screen_from_file(ByteInput& in, std::string_view name, const ComposeSettings& settings,
                                    std::uint64_t most_pixels, const WarningSink& warn, bool with_document) {
    // A file decode_picture takes has a format.
    const PictureFormat* format = sniff_format(peek_head(in));
    auto composer = compose_file(in, name, settings, most_pixels, warn);
    if (!composer.ok()) return composer.failure();
    // The span is empty because compose_file kept any window the settings need.
    auto screen = render_screen(composer.value(), settings, {}, warn, with_document);
    if (!screen.ok()) return screen.failure();
    return FileScreen{std::move(screen.value()), format ? format->name : std::string_view{}};
}

}  // namespace bmp2screen

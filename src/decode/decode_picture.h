// Reading a picture of any format the programs take (PNG, JPEG, GIF, WebP,
// BMP), told by its content, into a PictureSink.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "bitmap/byte_source.h"
#include "decode/picture_sink.h"

namespace bmp2screen {

inline constexpr std::uint64_t most_warnings_shown = 5;

// Decodes the picture in `in` into `sink`. `name` stands for the input in
// messages (the caller's path, as typed). The failure's message is one line
// naming the input and what is wrong, line feed included.
using DecodeFunction = std::optional<Failure>(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                              const PictureSink& sink, const DecodeWarnings& warn);
using PictureDecoder = DecodeFunction*;

// Any format, told by its content. Of the decoder's warnings, the first
// most_warnings_shown go to `warn`, then one that says how many more there
// were.
DecodeFunction decode_picture;

// Each format's decoder, for a caller (and a fuzz target) that knows it.
DecodeFunction decode_png, decode_jpeg, decode_gif, decode_webp, decode_bmp;

// A format the programs read: its name as messages give it, the bytes that
// begin its files (any one of them; '?' stands for any byte) and its decoder.
struct PictureFormat {
    std::string_view name;
    std::array<std::string_view, 2> magics;
    PictureDecoder decode;
};

// Every format, in the order messages list them. Sniffing, dispatch, the
// messages that name the formats and the fuzz targets all follow it.
inline constexpr std::array<PictureFormat, 5> picture_formats{{
    {"PNG", {"\x89PNG\r\n\x1a\n"}, decode_png},
    {"JPEG", {"\xff\xd8\xff"}, decode_jpeg},
    {"GIF", {"GIF87a", "GIF89a"}, decode_gif},
    {"WebP", {"RIFF????WEBP"}, decode_webp},
    {"BMP", {"BM"}, decode_bmp},
}};

// The format whose file `head`, its first bytes, begins; null for none.
const PictureFormat* sniff_format(std::span<const std::uint8_t> head);

// The formats' names as a message lists them: "PNG, JPEG, GIF, WebP or BMP".
std::string picture_format_list();

}  // namespace bmp2screen

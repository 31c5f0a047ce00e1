// Reading a picture of any format the programs take (PNG, JPEG, GIF, WebP,
// BMP), told by its content, into a PictureSink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "base/failure.h"
#include "decode/byte_input.h"
#include "decode/picture_sink.h"

namespace bmp2screen {

enum class PictureFormat { unknown, png, jpeg, gif, webp, bmp };

// The format that `head`, the first bytes of a file, begin.
inline constexpr std::uint64_t most_warnings_shown = 5;

PictureFormat sniff_format(std::span<const std::uint8_t> head);

std::string_view format_name(PictureFormat format);

// Decodes the picture in `in` into `sink`. `name` stands for the input in
// messages (the caller's path, as typed). The failure's message is one line
// naming the input and what is wrong, line feed included. Of the decoder's
// warnings, the first most_warnings_shown go to `warn`, then one that says
// how many more there were.
std::optional<Failure> decode_picture(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                      const PictureSink& sink, const DecodeWarnings& warn);

// Each format's decoder, for a caller (and a fuzz target) that knows it.
std::optional<Failure> decode_png(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                  const PictureSink& sink, const DecodeWarnings& warn);
std::optional<Failure> decode_jpeg(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings& warn);
std::optional<Failure> decode_gif(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                  const PictureSink& sink, const DecodeWarnings& warn);
std::optional<Failure> decode_webp(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings& warn);
std::optional<Failure> decode_bmp(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                  const PictureSink& sink, const DecodeWarnings& warn);

}  // namespace bmp2screen

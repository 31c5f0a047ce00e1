// The table of formats as the decoders take it: every fixture is told by its
// content as the format its name's ending says, what is none of them is
// refused with the formats listed, and the warnings come as every room's do,
// a line each with its line feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/byte_source.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"

using namespace bmp2screen;

namespace {

const std::string fixtures = BMP2SCREEN_FIXTURES;

// A file that cannot be opened gives an empty vector, since the failed stream reads nothing.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// CRC-32 with the reflected polynomial 0xedb88320, starting from all ones and inverted at the end,
// as PNG chunks carry it over their type and data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only then.
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores lengths and CRCs most significant byte first: 2 becomes 00 00 00 02.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Takes any size and drops every row, for tests that look only at the failure or the warnings;
// `blank` stays unset.
PictureSink ignoring_sink() {
    PictureSink sink;
    sink.start = [](std::uint32_t, std::uint32_t) -> std::optional<Failure> { return std::nullopt; };
    sink.rows = [](std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) {};
    return sink;
}

}  // namespace

TEST(DecodePicture, EachFixtureIsToldAsTheFormatItsEndingSays) {
    int told = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures + "/pictures")) {
        const std::string name = entry.path().filename().string();
        const std::string ext = lower(entry.path().extension().string());
        if (ext == ".sh" || ext == ".py") continue;
        // ".jpg" is told as "jpeg"; any other ending names its format without the dot, so ".PNG"
        // must sniff as "png".
        const std::string said = ext == ".jpg" ? "jpeg" : ext.substr(1);
        const auto bytes = file_bytes(entry.path());
        // Only the first 64 bytes, or all of a shorter file, are shown to sniff_format.
        const PictureFormat* format = sniff_format(std::span(bytes).first(std::min<std::size_t>(bytes.size(), 64)));
        ASSERT_NE(format, nullptr) << name;
        EXPECT_EQ(lower(format->name), said) << name;
        ++told;
    }
    // Keeps an empty or wrong fixtures directory from passing with nothing checked.
    EXPECT_GT(told, 0);
}

TEST(DecodePicture, WhatIsNoFormatIsRefusedWithTheFormatsListed) {
    using namespace std::string_view_literals;
    // Each is text that no decoder in the table takes, including a PNG signature cut short.
    for (const std::string_view bytes : {"hello"sv, "GIF88a"sv, "RIFF\x04\0\0\0WAVE"sv, "\x89PNG\r\n"sv}) {
        ByteInput in = memory_input(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        const auto failure = decode_picture(in, "x", DecodeTarget{}, ignoring_sink(), {});
        ASSERT_TRUE(failure) << bytes;
        EXPECT_EQ(failure->message, "x: not a picture that img2screen reads (PNG, JPEG, GIF, WebP or BMP)\n") << bytes;
    }
    EXPECT_EQ(picture_format_list(), "PNG, JPEG, GIF, WebP or BMP");
}

TEST(DecodePicture, WarningsAreLinesEachWithItsLineFeed) {
    // A PNG with a thousand tRNS chunks: libpng warns of each duplicate.
    const auto png = file_bytes(fixtures + "/pictures/png-grey8.png");
    ASSERT_GT(png.size(), 33u);
    // 33 bytes are the 8-byte signature and IHDR's length, type, 13 bytes of data and CRC, so the
    // tRNS chunks go in right after IHDR.
    std::vector<std::uint8_t> bytes(png.begin(), png.begin() + 33);  // signature and IHDR
    for (int i = 0; i < 1000; ++i) {
        // Two bytes of data, 0 and 7; the CRC is taken over these six bytes of type and data, as
        // PNG requires.
        std::vector<std::uint8_t> chunk{'t', 'R', 'N', 'S', 0, 7};
        put_be32(bytes, 2);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        put_be32(bytes, crc32(chunk.data(), chunk.size()));
    }
    bytes.insert(bytes.end(), png.begin() + 33, png.end());
    ByteInput in = memory_input(bytes);
    std::vector<std::string> warnings;
    const auto failure = decode_picture(in, "x", DecodeTarget{}, ignoring_sink(),
                                        [&](std::string_view w) { warnings.emplace_back(w); });
    ASSERT_FALSE(failure) << failure->message;
    // However many warnings the decoder raises, only most_warnings_shown are passed on, plus one
    // line that counts the rest.
    ASSERT_EQ(warnings.size(), most_warnings_shown + 1);
    for (const std::string& w : warnings) {
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w.find('\n'), w.size() - 1) << w;
    }
    EXPECT_EQ(warnings.back(), "994 more warnings not shown\n");
}

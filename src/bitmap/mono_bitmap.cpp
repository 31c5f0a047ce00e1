#include "bitmap/mono_bitmap.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/luma.h"
#include "base/screen_format.h"
#include "base/shown_text.h"
#include "bitmap/bmp_headers.h"
#include "bitmap/byte_source.h"

namespace bmp2screen {
namespace {

constexpr std::uint32_t uncompressed = 0;

// The reading failures, each in its exact words; opening's is beside the
// opening (byte_source).
constexpr std::string_view bitmap_header_message = "Unable to read bitmap header\n";
constexpr std::string_view image_header_message = "Unable to read image header\n";
constexpr std::string_view not_monochrome_message = "INVALID: Not a monochrome bitmap\n";
constexpr std::string_view compressed_message = "INVALID: Compressed bitmaps are not supported\n";
constexpr std::string_view bad_dimensions_message = "INVALID: Bad image dimensions\n";
constexpr std::string_view image_data_message = "Unable to find image data\n";

// The path is spliced in as data, never used as a format, and shown whole
// with what could forge a line escaped.
Failure not_a_bitmap(std::string_view path) { return {shown_text(path, whole) + " is not a valid bitmap file\n"}; }

// |biHeight| without overflow: 2147483648 for INT32_MIN.
std::uint32_t picture_height(std::int32_t biHeight) {
    const auto h = static_cast<std::uint32_t>(biHeight);
    return biHeight < 0 ? 0u - h : h;
}

void warn_about_size(const BitmapInfoHeader& info, const WarningSink& warn) {
    if (too_wide_for_screen(info.biWidth)) warn(too_wide_warning);
    if (too_tall_for_screen(picture_height(info.biHeight))) warn(too_tall_warning);
}

bool dimensions_usable(const BitmapInfoHeader& info) {
    return info.biWidth > 0 && info.biHeight != 0 && info.biHeight != std::numeric_limits<std::int32_t>::min();
}

// Bytes the encoder may touch: every stored row's stride except the last
// row's, which needs only the bytes that carry pixels.
std::uint64_t pixel_bytes_needed(std::int32_t width, std::uint32_t height, std::uint32_t stride) {
    return (static_cast<std::uint64_t>(height) - 1) * stride + row_bytes(width);  // < 2^60
}

// Ink is always index 0, so a table whose entry 0 is the lighter colour shows
// the picture the other way round from every viewer. Only a table that lies
// wholly before the pixel data counts.
bool lighter_colour_first(const ByteSource& in, const BitmapInfoHeader& info, std::uint64_t data_offset) {
    const std::uint64_t entry = info.biSize == core_header_size ? 3 : 4;
    const std::uint64_t table = file_header_size + std::uint64_t{info.biSize};
    const std::uint64_t end = table + 2 * entry;
    if (end > in.size || end > data_offset) return false;
    std::array<std::uint8_t, 8> bgr{};
    if (read_at(in, table, bgr.data(), static_cast<std::size_t>(2 * entry)) != 2 * entry) return false;
    const auto lightness = [](const std::uint8_t* e) { return luma_1000<unsigned>(e[2], e[1], e[0]); };
    return lightness(bgr.data()) > lightness(bgr.data() + entry);
}

Result<MonoBitmap> read_from(const ByteSource& in, std::string_view name, const WarningSink& warn) {
    // The file header, then the info header: a stream gives no more than it must.
    std::array<std::uint8_t, file_header_size + info_header_size> head{};
    const std::size_t got_file = in.size == 0 ? 0 : read_at(in, 0, head.data(), file_header_size);
    if (got_file < file_header_size) return failure_of(bitmap_header_message);
    const BitmapFileHeader file = parse_file_header(std::span(head).first(file_header_size));
    if (file.bfType[0] != 'B' || file.bfType[1] != 'M') return not_a_bitmap(name);

    const std::size_t got_info =
        read_at(in, file_header_size, head.data() + file_header_size, info_header_size);
    const std::optional<BitmapInfoHeader> parsed =
        parse_info_header(std::span<const std::uint8_t>(head).subspan(file_header_size, got_info));
    if (!parsed) return failure_of(image_header_message);
    const BitmapInfoHeader& info = *parsed;

    warn_about_size(info, warn);
    if (info.biBitCount != 1) return failure_of(not_monochrome_message);
    if (info.biCompression != uncompressed) return failure_of(compressed_message);
    if (!dimensions_usable(info)) return failure_of(bad_dimensions_message);
    if (file.bfOffBits < 0) return failure_of(image_data_message);

    MonoBitmap bitmap;
    bitmap.width = info.biWidth;
    bitmap.height = static_cast<std::int32_t>(picture_height(info.biHeight));
    bitmap.top_down = info.biHeight < 0;
    bitmap.row_stride = choose_row_stride(bitmap.width, static_cast<std::uint32_t>(bitmap.height), info.biSizeImage);

    const auto offset = static_cast<std::uint64_t>(file.bfOffBits);
    const std::uint64_t needed =
        pixel_bytes_needed(bitmap.width, static_cast<std::uint32_t>(bitmap.height), bitmap.row_stride);
    if (lighter_colour_first(in, info, offset)) warn(inverted_warning);

    if (in.size == unknown_size) {
        // A stream is read up to the pixel data's end and no further; what it
        // holds is known only once read.
        if (auto failure = read_growing(in, offset, needed, bitmap.pixels)) return *std::move(failure);
        if (bitmap.pixels.size < needed) warn(cut_short_warning);
        return bitmap;
    }
    const std::uint64_t held = in.size > offset ? in.size - offset : 0;
    if (held < needed) warn(cut_short_warning);

    // Budget before allocating: never more than the file holds past the offset.
    const std::uint64_t wanted = std::min(held, needed);
    if (!allocate_buffer(bitmap.pixels, wanted)) return failure_of(image_memory_message);
    if (bitmap.pixels.size != 0) {
        // A short read leaves a shorter block; the missing bytes read as 0.
        bitmap.pixels.size = read_at(in, offset, bitmap.pixels.data.get(), bitmap.pixels.size);
    }
    return bitmap;
}

}  // namespace

std::uint32_t choose_row_stride(std::int32_t width, std::uint32_t height, std::uint32_t size_image) {
    const std::uint64_t least = row_bytes(width);
    const std::uint64_t padded = padded_stride(width);
    const std::uint64_t claimed = height == 0 ? 0 : size_image / height;
    return static_cast<std::uint32_t>(claimed >= least && claimed <= padded ? claimed : padded);
}

bool is_mono_bitmap(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < file_header_size) return false;
    const BitmapFileHeader file = parse_file_header(bytes.first(file_header_size));
    if (file.bfType[0] != 'B' || file.bfType[1] != 'M') return false;
    const auto info = parse_info_header(bytes.subspan(file_header_size));
    return info && info->biBitCount == 1;
}

Result<MonoBitmap> read_mono_bitmap(const std::string& path, const WarningSink& warn) {
    FileSource file;
    if (auto failure = open_file_source(file, path)) return *std::move(failure);
    return read_from(file.source, path == standard_input_path ? standard_input_name : std::string_view(path), warn);
}

Result<MonoBitmap> read_mono_bitmap(std::span<const std::uint8_t> bytes, std::string_view name,
                                    const WarningSink& warn) {
    return read_from(memory_source(bytes), name, warn);
}

Result<MonoBitmap> read_mono_bitmap_from(const ByteSource& in, std::string_view name, const WarningSink& warn) {
    return read_from(in, name, warn);
}

}  // namespace bmp2screen

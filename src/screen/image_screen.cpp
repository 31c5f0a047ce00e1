#include "screen/image_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace bmp2screen {
namespace {

constexpr std::string_view document_head = "<KivrelIPPhoneImageScreen>\n<Image height=\"";
constexpr std::string_view document_tail = "</Image>\n</KivrelIPPhoneImageScreen>\n";

constexpr auto hex_pairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = {digits[b >> 4], digits[b & 15]};
    return table;
}();

void put_hex(char* dst, std::uint8_t byte) { std::memcpy(dst, hex_pairs[byte].data(), 2); }

// Transposes an 8 x 8 bit matrix held with row i in byte i counted from the
// most significant end and column 0 in each byte's top bit.
constexpr std::uint64_t transpose8(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Where the picture's rows sit in the pixel block. Bits are inverted on the
// way in ("ink"), so that a set bit is a stored 0, as the packed text wants.
struct RowMap {
    const std::uint8_t* pixels;
    std::uint64_t size;
    std::uint64_t height;
    std::uint64_t stride;
    bool top_down;

    std::uint64_t stored_row(std::uint64_t r) const { return top_down ? r : height - 1 - r; }

    // Stored rows below this count lie wholly inside the block.
    std::uint64_t complete_rows(std::uint64_t row_bytes) const {
        if (size < row_bytes) return 0;
        return std::min(height, (size - row_bytes) / stride + 1);
    }

    // Ink of byte g of picture row r: nothing below the picture, all ink
    // where the file stopped short.
    std::uint8_t ink(std::uint64_t r, std::uint64_t g) const {
        if (r >= height) return 0;
        const std::uint64_t at = stored_row(r) * stride + g;
        return at < size ? static_cast<std::uint8_t>(~pixels[at]) : 0xFF;
    }

    // Byte g of picture rows 8k to 8k + 7, each anywhere inside or outside the block.
    std::uint64_t checked_block(std::uint64_t k, std::uint64_t g) const {
        std::uint64_t x = 0;
        for (std::uint64_t i = 0; i < 8; ++i) x = (x << 8) | ink(8 * k + i, g);
        return x;
    }

    // The same, for rows known to be complete.
    std::uint64_t block(std::uint64_t k, std::uint64_t g) const {
        const std::uint8_t* p = pixels + stored_row(8 * k) * stride + g;
        const std::ptrdiff_t step = top_down ? static_cast<std::ptrdiff_t>(stride) : -static_cast<std::ptrdiff_t>(stride);
        std::uint64_t x = 0;
        for (int i = 0; i < 8; ++i, p += step) x = (x << 8) | static_cast<std::uint8_t>(~*p);
        return x;
    }
};

}  // namespace

void pack_columns(const MonoBitmap& bitmap, char* hex) {
    const auto width = static_cast<std::uint64_t>(bitmap.width);
    const auto height = static_cast<std::uint64_t>(bitmap.height);
    const std::uint64_t bands = column_bytes(bitmap.height);
    const std::uint64_t row_bytes = (width + 7) / 8;
    const RowMap rows{bitmap.pixels.data.get(), bitmap.pixels.size, height, bitmap.row_stride, bitmap.top_down};

    // Picture rows [first, last) are complete; bands wholly inside take the fast path.
    const std::uint64_t complete = rows.complete_rows(row_bytes);
    const std::uint64_t first = bitmap.top_down ? 0 : height - complete;
    const std::uint64_t last = bitmap.top_down ? complete : height;
    const std::uint64_t fast_begin = (first + 7) / 8;
    const std::uint64_t fast_end = last / 8;

    const std::uint64_t column_chars = 2 * bands;
    // Eight columns at a time: each band of eight rows is one 8 x 8 transpose,
    // and every output column is written front to back.
    for (std::uint64_t g = 0; g < row_bytes; ++g) {
        const std::uint64_t columns = std::min<std::uint64_t>(8, width - 8 * g);
        char* out = hex + 8 * g * column_chars;
        for (std::uint64_t k = 0; k < bands; ++k) {
            const bool fast = k >= fast_begin && k < fast_end;
            const std::uint64_t packed = transpose8(fast ? rows.block(k, g) : rows.checked_block(k, g));
            for (std::uint64_t j = 0; j < columns; ++j) {
                put_hex(out + j * column_chars + 2 * k, static_cast<std::uint8_t>(packed >> (56 - 8 * j)));
            }
        }
    }
}

Result<ImageScreen> encode_image_screen(const MonoBitmap& bitmap) {
    const std::string attributes =
        std::to_string(bitmap.height) + "\" width=\"" + std::to_string(bitmap.width) + "\">";
    const std::uint64_t hex_size = hex_text_size(bitmap.width, bitmap.height);
    const std::uint64_t total = document_head.size() + attributes.size() + hex_size + document_tail.size();

    ImageScreen screen;
    if (!allocate_buffer(screen.text, total)) return make_failure(FailureKind::memory);
    char* at = screen.text.data.get();
    at = std::copy(document_head.begin(), document_head.end(), at);
    at = std::copy(attributes.begin(), attributes.end(), at);
    pack_columns(bitmap, at);
    at += hex_size;
    std::copy(document_tail.begin(), document_tail.end(), at);
    return screen;
}

bool write_image_screen(std::FILE* out, const ImageScreen& screen) {
    const std::string_view text = screen.view();
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

}  // namespace bmp2screen

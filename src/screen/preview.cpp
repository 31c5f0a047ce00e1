#include "screen/preview.h"

#include <string_view>

namespace bmp2screen {
namespace {

constexpr std::string_view cells[4] = {" ", "\u2580", "\u2584", "\u2588"};  // by upper | lower << 1

// Ink of column x in picture row r (top first): a stored 0.
bool ink(const MonoBitmap& b, std::uint64_t x, std::uint64_t r) {
    return (stored_byte(b, stored_row(b, r), x / 8) >> (7 - x % 8) & 1) == 0;
}

}  // namespace

std::string preview_caption(const MonoBitmap& bitmap) {
    const bool wide = bitmap.width > k_series_width, tall = bitmap.height > k_series_height;
    const std::string fit = !wide && !tall ? "fits"
                            : wide && tall ? "too wide and too tall for"
                            : wide         ? "too wide for"
                                           : "too tall for";
    return std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) + ", " + fit + " a K series screen (" +
           std::to_string(k_series_width) + " x " + std::to_string(k_series_height) + ")";
}

bool write_preview(std::FILE* out, const MonoBitmap& bitmap) {
    const auto width = static_cast<std::uint64_t>(bitmap.width);
    const auto height = static_cast<std::uint64_t>(bitmap.height);
    std::string line = preview_caption(bitmap) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
    for (std::uint64_t r = 0; r < height; r += 2) {
        line.clear();
        for (std::uint64_t x = 0; x < width; ++x) {
            const bool upper = ink(bitmap, x, r);
            const bool lower = r + 1 < height && ink(bitmap, x, r + 1);
            line += cells[upper | lower << 1];
        }
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
    }
    return true;
}

}  // namespace bmp2screen

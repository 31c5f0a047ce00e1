#include "screen/preview.h"

#include <array>
#include <cstring>

#include "base/screen_format.h"

namespace bmp2screen {
namespace {

constexpr std::string_view cells[4] = {" ", "\u2580", "\u2584", "\u2588"};  // by upper | lower << 1

// Black ink on white paper from the fixed 256-colour cube, which colour
// schemes leave alone, unlike the sixteen named colours; then the reset.
constexpr std::string_view paint = "\x1b[38;5;16;48;5;231m";
constexpr std::string_view unpaint = "\x1b[0m";

// The bit of each dot of a braille cell, by row (0 to 3) and column (0, 1).
constexpr std::uint8_t braille_dots[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Ink of column x in picture row r (top first): a stored 0.
bool ink(const MonoBitmap& b, std::uint64_t x, std::uint64_t r) {
    return (stored_byte(b, stored_row(b, r), x / 8) >> (7 - x % 8) & 1) == 0;
}

// Text gathered into a fixed block and handed on when it fills, so that no
// line, however wide, is held whole.
struct Pieces {
    const TextSink& sink;
    std::array<char, 16384> block;  // on the stack: small enough for WebAssembly's
    std::size_t used = 0;
    bool failed = false;

    void add(std::string_view text) {
        if (used + text.size() > block.size()) flush();
        if (text.size() > block.size()) {  // only a caption could be, and none is
            failed = failed || !sink(text);
            return;
        }
        std::memcpy(block.data() + used, text.data(), text.size());
        used += text.size();
    }
    void flush() {
        if (used != 0 && !failed) failed = !sink({block.data(), used});
        used = 0;
    }
};

void add_braille(Pieces& out, std::uint8_t dots) {
    // U+2800 + dots in UTF-8: E2, A0 + the top two bits, 80 + the other six.
    const char bytes[3] = {'\xE2', static_cast<char>(0xA0 | dots >> 6), static_cast<char>(0x80 | (dots & 0x3F))};
    out.add({bytes, 3});
}

}  // namespace

std::uint64_t preview_columns(PreviewForm form, std::int32_t width) {
    const auto w = static_cast<std::uint64_t>(width);
    return form == PreviewForm::blocks ? w : (w + 1) / 2;
}

PreviewForm choose_preview_form(std::int32_t width, std::uint32_t columns) {
    return columns == 0 || preview_columns(PreviewForm::blocks, width) <= columns ? PreviewForm::blocks
                                                                                  : PreviewForm::braille;
}

std::string preview_caption(const MonoBitmap& bitmap, const PreviewStyle& style) {
    const bool wide = too_wide_for_screen(bitmap.width), tall = too_tall_for_screen(bitmap.height);
    const std::string fit = !wide && !tall ? "fits"
                            : wide && tall ? "too wide and too tall for"
                            : wide         ? "too wide for"
                                           : "too tall for";
    std::string caption = std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) + ", " + fit +
                          " a K series screen (" + std::to_string(screen_width) + " x " +
                          std::to_string(screen_height) + ")";
    if (style.columns != 0 && preview_columns(PreviewForm::braille, bitmap.width) > style.columns)
        caption += "; drawn in " + std::to_string(preview_columns(style.form, bitmap.width)) +
                   " columns, the terminal has " + std::to_string(style.columns);
    return caption;
}

bool draw_preview(const MonoBitmap& bitmap, const PreviewStyle& style, const TextSink& sink) {
    const auto width = static_cast<std::uint64_t>(bitmap.width);
    const auto height = static_cast<std::uint64_t>(bitmap.height);
    Pieces out{sink, {}};
    out.add(preview_caption(bitmap, style));
    out.add("\n");
    const std::uint64_t rows = style.form == PreviewForm::blocks ? 2 : 4;
    for (std::uint64_t r = 0; r < height && !out.failed; r += rows) {
        if (style.colour) out.add(paint);
        if (style.form == PreviewForm::blocks) {
            for (std::uint64_t x = 0; x < width; ++x) {
                const bool upper = ink(bitmap, x, r);
                const bool lower = r + 1 < height && ink(bitmap, x, r + 1);
                out.add(cells[upper | lower << 1]);
            }
        } else {
            for (std::uint64_t x = 0; x < width; x += 2) {
                std::uint8_t dots = 0;
                for (std::uint64_t dy = 0; dy < 4 && r + dy < height; ++dy)
                    for (std::uint64_t dx = 0; dx < 2 && x + dx < width; ++dx)
                        if (ink(bitmap, x + dx, r + dy)) dots |= braille_dots[dy][dx];
                add_braille(out, dots);
            }
        }
        if (style.colour) out.add(unpaint);
        out.add("\n");
    }
    out.flush();
    return !out.failed;
}

bool write_preview(std::FILE* out, const MonoBitmap& bitmap, const PreviewStyle& style) {
    return draw_preview(bitmap, style, [out](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
}

}  // namespace bmp2screen

#include "decode/decode_failure.h"

#include "base/shown_text.h"

namespace bmp2screen {
namespace {

// A library's own words are shown up to this many characters.
constexpr std::size_t library_words = 200;

}  // namespace

Failure decode_failure(std::string_view name, std::string_view what) {
    while (!what.empty() && (what.back() == '\n' || what.back() == '\r' || what.back() == ' ')) what.remove_suffix(1);
    return Failure{shown_text(name, whole) + ": " + shown_text(what, library_words) + "\n"};
}

Failure too_large(std::string_view name, std::uint64_t width, std::uint64_t height, std::string_view why) {
    return decode_failure(name, "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels, " + std::string(why));
}

std::optional<Failure> too_many_pixels(std::string_view name, std::uint64_t width, std::uint64_t height,
                                       std::uint64_t most) {
    // Each side is below 2^32, so the product fits.
    if (width * height <= most) return std::nullopt;
    return too_large(name, width, height, "more than the " + std::to_string(most) + " allowed (--max-pixels)");
}

}  // namespace bmp2screen

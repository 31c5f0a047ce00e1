// The cap on a picture's pixels, its width times its height as its header
// says, as a front end lets its caller set it (img2screen's --max-pixels,
// the npm package's maxPixels): one grammar and one message for both, those
// of every other setting.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/setting_values.h"
#include "base/shown_text.h"

namespace bmp2screen {

// The largest cap: the largest picture the fitter takes, 2^20 x 2^20.
inline constexpr std::uint64_t most_max_pixels = std::uint64_t{1} << 40;

// What the cap takes, for a message or a help text.
inline std::string max_pixels_takes() { return "a whole number from 1 to " + std::to_string(most_max_pixels); }

// The refusal of `shown` (the value as the message shows it), naming the
// cap as the front end spells it: max-pixels "0" is not a whole number from
// 1 to 1099511627776.
inline Failure max_pixels_refused(std::string_view name, const std::string& shown) {
    return Failure{std::string(name) + " " + shown + " is not " + max_pixels_takes() + "\n"};
}

// Sets `cap` from its value as text, a whole number as every setting writes
// it; what is refused, and why, if it is.
inline std::optional<Failure> set_max_pixels(std::uint64_t& cap, std::string_view name, std::string_view text) {
    const auto value = setting_whole_number_64(text);
    if (!value || *value < 1 || static_cast<std::uint64_t>(*value) > most_max_pixels)
        return max_pixels_refused(name, quoted(text));
    cap = static_cast<std::uint64_t>(*value);
    return std::nullopt;
}

// The same from a number, as the WebAssembly module takes it.
inline std::optional<Failure> set_max_pixels_number(std::uint64_t& cap, std::string_view name, double value) {
    if (!(value >= 1 && value <= static_cast<double>(most_max_pixels) && std::floor(value) == value))
        return max_pixels_refused(name, shown_number(value));
    cap = static_cast<std::uint64_t>(value);
    return std::nullopt;
}

}  // namespace bmp2screen

// The one grammar of the values that settings take as text, the fitter's
// and the text's alike, on the command line and in the module: whatever a
// setting is, a whole number and a yes-or-no are written the same way.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace bmp2screen {

// A whole number: one sign (+ or -) or none, then decimal digits, and
// nothing else ("+25", "-5", "007"; not "+-5", "5.0", " 5" or ""), in 64
// bits; none when its size is past that.
inline std::optional<std::int64_t> setting_whole_number_64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The same, for a setting that an int holds: none past an int's size either way.
inline std::optional<int> setting_whole_number(std::string_view text) {
    const auto value = setting_whole_number_64(text);
    if (!value || *value > std::numeric_limits<int>::max() || *value < -std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// A yes-or-no: true or false, as written, and nothing else.
inline std::optional<bool> setting_boolean(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

}  // namespace bmp2screen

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
// nothing else ("+25", "-5", "007"; not "+-5", "5.0", " 5" or "").
inline std::optional<int> setting_whole_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// A yes-or-no: true or false, as written, and nothing else.
inline std::optional<bool> setting_boolean(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// A whole number of the same grammar in 64 bits, from `least` to `most`
// (a count such as a picture's pixels, past what an int holds).
inline std::optional<std::int64_t> setting_whole_number(std::string_view text, std::int64_t least, std::int64_t most) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < least || value > most) return std::nullopt;
    return value;
}

}  // namespace bmp2screen

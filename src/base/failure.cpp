/*
 * Turns a number into message text: NaN and the infinities by name, whole values under 1e18 as
 * integers, and any other value as the fewest significant digits that read back exactly.
 */
#include "base/failure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bmp2screen {

std::string shown_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (std::floor(value) == value && std::fabs(value) < 1e18) return std::to_string(static_cast<long long>(value));
    char text[32];
    // Tries 1 to 17 significant digits and stops at the first that reads back exactly: 0.1 stops
    // at "0.1", and 1e18, which is not under the bound, stops at "1e+18".
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace bmp2screen

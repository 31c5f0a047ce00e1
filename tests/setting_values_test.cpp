// The one grammar of settings' values, and the pixel cap that front ends
// take in it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/max_pixels.h"
#include "base/setting_values.h"

using namespace bmp2screen;

// Each text is paired with the 64-bit value it must give, or nullopt where it must be refused: one
// optional sign, then digits, with leading zeros allowed, so "007" is 7 and "-0" is 0; nothing
// before or after, no point, no 0x prefix; 9223372036854775807 is the largest taken, and one more
// is refused.
TEST(SettingValues, WholeNumbersHaveOneSignOrNoneAndFitTheirSize) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"+25", 25},
        {"-5", -5},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775807", -INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"5.0", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x10", std::nullopt},
    };
    // The streamed text names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(setting_whole_number_64(c.text), c.value) << c.text;
    // An int's setting takes the same grammar within an int.
    EXPECT_EQ(setting_whole_number("+2147483647"), 2147483647);
    EXPECT_EQ(setting_whole_number("-2147483647"), -2147483647);
    EXPECT_EQ(setting_whole_number("2147483648"), std::nullopt);
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give 1; the int form must refuse it
    // instead.
    EXPECT_EQ(setting_whole_number("4294967297"), std::nullopt);  // not wrapped round to 1
    EXPECT_EQ(setting_whole_number("+-5"), std::nullopt);
}

// The cap starts at 7 so that each accepted call shows as a change; 1099511627776 is 2^40, the top
// of the range, here written with a plus sign.
TEST(SettingValues, ThePixelCapFromTextOrANumberInOneMessage) {
    std::uint64_t cap = 7;
    EXPECT_EQ(set_max_pixels(cap, "max-pixels", "+1099511627776"), std::nullopt);
    EXPECT_EQ(cap, std::uint64_t{1} << 40);
    EXPECT_EQ(set_max_pixels(cap, "max-pixels", "1"), std::nullopt);
    EXPECT_EQ(cap, 1u);
    EXPECT_EQ(set_max_pixels_number(cap, "maxPixels", 4096), std::nullopt);
    EXPECT_EQ(cap, 4096u);
    const struct {
        const char* text;
        const char* shown;
    } refused[] = {{"0", "\"0\""}, {"-3", "\"-3\""}, {"1099511627777", "\"1099511627777\""}, {"1e3", "\"1e3\""}};
    // Refused text is shown in the message quoted, as it was given.
    for (const auto& r : refused) {
        const auto failure = set_max_pixels(cap, "max-pixels", r.text);
        ASSERT_TRUE(failure) << r.text;
        EXPECT_EQ(failure->message, std::string("max-pixels ") + r.shown + " is not a whole number from 1 to 1099511627776\n");
    }
    // Each number is refused: 0 is below the range, 1.5 is not whole, 1099511627777 is one past
    // 2^40, and 1e300 lies far beyond any 64-bit integer; the message shows it through
    // shown_number, unquoted.
    for (const double value : {0.0, 1.5, -1.0, 1099511627777.0, 1e300}) {
        const auto failure = set_max_pixels_number(cap, "maxPixels", value);
        ASSERT_TRUE(failure) << value;
        EXPECT_EQ(failure->message, "maxPixels " + shown_number(value) + " is not a whole number from 1 to 1099511627776\n");
    }
    // NaN is refused as well; only the refusal is checked, not its message.
    EXPECT_TRUE(set_max_pixels_number(cap, "maxPixels", std::nan("")));
    EXPECT_EQ(cap, 4096u);  // a refused value leaves the cap as it was
}

// What the phone takes: the document's element and attribute names and the
// K series screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace bmp2screen {

inline constexpr std::string_view root_element = "KivrelIPPhoneImageScreen";
inline constexpr std::string_view image_element = "Image";
inline constexpr std::string_view height_attribute = "height";
inline constexpr std::string_view width_attribute = "width";

// The K series screen, in pixels.
inline constexpr std::int32_t screen_width = 144;
inline constexpr std::int32_t screen_height = 40;

// Whether a picture of this size shows whole on a K series screen, and if
// not, which way it does not.
constexpr bool too_wide_for_screen(std::int64_t width) { return width > screen_width; }
constexpr bool too_tall_for_screen(std::int64_t height) { return height > screen_height; }
constexpr bool fits_screen(std::int64_t width, std::int64_t height) {
    return !too_wide_for_screen(width) && !too_tall_for_screen(height);
}

}  // namespace bmp2screen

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

// A rectangle of the screen's pixels, the whole screen unless said.
struct ScreenArea {
    std::int32_t x = 0, y = 0, width = screen_width, height = screen_height;
};
constexpr bool area_empty(const ScreenArea& area) { return area.width <= 0 || area.height <= 0; }
constexpr bool in_area(const ScreenArea& area, std::int64_t x, std::int64_t y) {
    return x >= area.x && y >= area.y && x < std::int64_t{area.x} + area.width && y < std::int64_t{area.y} + area.height;
}

// XML's white space (the S production): what may stand between the hex
// digits and around the markup.
// `c` is a character's code: a byte, or a UTF-16 unit.
constexpr bool is_xml_space(std::uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace bmp2screen

// Lines of text set on the one-bit screen in the built-in bitmap fonts,
// after the picture is made one bit, so that text is never dithered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// How a line meets the picture: ink over it, light in a dark band, or ink in
// a cleared band (to read over a photograph). A band is the line's height
// and its text's width, one pixel more each side.
enum class TextMode { ink, light_on_dark, band };
inline constexpr std::string_view text_mode_names[] = {"ink", "light-on-dark", "band"};

// Where a block of lines stands: lines that share a place stack in the order
// given, the block at the top, middle or bottom, or from a given row down.
enum class TextPlace { top, middle, bottom, row };
inline constexpr std::string_view text_place_names[] = {"top", "middle", "bottom"};

inline constexpr std::string_view text_align_names[] = {"left", "center", "right"};

// The defaults, here and nowhere else.
inline constexpr std::string_view default_font = "fixed-6x10";
struct TextStyle {
    std::string font = std::string(default_font);
    int align = 0;  // -1 left, 0 centre, 1 right
    TextPlace place = TextPlace::middle;
    int row = 0;  // the block's top row, at TextPlace::row
    TextMode mode = TextMode::ink;
};

struct TextLine {
    std::u32string text;
    TextStyle style;
};

struct TextSettings {
    TextStyle style;              // for the lines given next
    std::vector<TextLine> lines;  // in the order given, from the top of each block
    std::size_t last_given = 0;   // where the lines of the last text given start
    unsigned trailing = 0;        // the parts of the style set since then, by their settings' order
};

// A line's style: its own, but for what was set after the last text, which
// that text's lines take.
TextStyle style_of(const TextSettings& settings, std::size_t line);

// The settings by name, as every front end offers them beside the fitter's.
enum class TextSettingKind {
    text,           // a line of text, or several
    choice,         // one of its names
    choice_or_row,  // one of its names, or a whole number from `least` to `most`
};
struct TextSetting {
    std::string_view name;
    TextSettingKind kind;
    std::vector<std::string_view> choices;
    int least = 0, most = 0;  // a row's range, for choice_or_row
    std::string_view default_value;
    std::string_view summary;
};
std::span<const TextSetting> text_settings();
const TextSetting* find_text_setting(std::string_view name);

// The refusal of a name that is neither the fitter's setting nor the text's:
// it lists them all.
Failure unknown_setting(std::string_view name);

// What a setting takes, for a message or a help text: "one of left,
// center, right", ...
std::string text_setting_takes(const TextSetting& setting);

// Sets one setting from its text, or says why not, naming the setting and
// what it takes. "text" adds lines, one for each line feed's piece, in the
// style then set: a style holds for the texts after it, and one set after
// the last text for that text, so that it may come before or after.
std::optional<Failure> set_text_setting(TextSettings& settings, std::string_view name, std::string_view value);

// Draws every line onto `screen`, the screen's pixels (rows from the top, 1
// for ink). A line wider or taller than the screen warns, saying by how many
// pixels, and is cut; a character its font lacks fails, naming both.
std::optional<Failure> draw_text(std::span<std::uint8_t> screen, const TextSettings& settings, const WarningSink& warn);

// A screen of text alone.
Result<std::vector<std::uint8_t>> text_screen(const TextSettings& settings, const WarningSink& warn);

}  // namespace bmp2screen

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
#include "base/screen_format.h"
#include "bitmap/mono_bitmap.h"

namespace bmp2screen {

// How a line meets the picture: ink over it, light in a dark band, ink in a
// cleared band, or ink with a paper outline (a pixel around every glyph
// pixel, so that it reads over a photograph and keeps its shape). A band is
// the line's height and its text's width, one pixel more each side.
enum class TextMode { ink, light_on_dark, band, outline };
inline constexpr std::string_view text_mode_names[] = {"ink", "light-on-dark", "band", "outline"};

// Where the text stands beside the picture: over it, or in a band of its own
// lines' height above or below it, or in a column of its widest line's width
// left or right of it, the picture fitted into the rest. One row or column
// of paper parts the picture from a band or a column.
enum class TextLayout { over, above, below, left, right };
inline constexpr std::string_view text_layout_names[] = {"over", "above", "below", "left", "right"};
inline constexpr int text_layout_gap = 1;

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
    TextMode mode = TextMode::outline;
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
    TextLayout layout = TextLayout::over;  // for every line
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

// The screen's parts in the settings' layout: the text's band or column and
// the rest, less the gap, for the picture (either may be empty). Over the
// picture, or with no lines, both are the whole screen. A character its
// font lacks fails, as in draw_text.
struct TextAreas {
    ScreenArea text, picture;
};
Result<TextAreas> text_areas(const TextSettings& settings);

// Draws every line onto `ink`, the screen's pixels (rows from the top, 1
// for ink). A line wider or taller than the screen warns, saying by how many
// pixels, and is cut; a character its font lacks fails, naming both. In a
// band or a column the lines are one block, placed and aligned within it,
// and the band or column is cleared first.
std::optional<Failure> draw_text(std::span<std::uint8_t> ink, const TextSettings& settings, const WarningSink& warn);

// The ink of text alone.
Result<std::vector<std::uint8_t>> text_ink(const TextSettings& settings, const WarningSink& warn);

}  // namespace bmp2screen

/*
 * Turns text settings into lines and draws them on a screen of one byte a pixel, 1 ink and 0
 * paper. set_text_setting splits each text value into lines that copy the style current then, and
 * marks the style settings given after the latest text, which style_of then lays over that text's
 * lines. lines_of checks each line's font and characters; areas_of splits the screen into a text
 * and a picture area for a band or column. draw_text stacks lines sharing a place into blocks,
 * places and aligns them, clears outline paper and then inks. text_ink draws text with no picture.
 */
#include "text/text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/screen_format.h"
#include "base/setting_values.h"
#include "base/shown_text.h"
#include "base/utf8.h"
#include "fitter/fit_settings.h"
#include "font/font.h"
#include "text/drawn_characters.h"

namespace bmp2screen {
namespace {

// Four digits at least: U+00E9, and U+1F600 above 0xFFFF; 16 bytes hold any char32_t.
std::string code_point_name(char32_t code_point) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
    return text;
}

template <std::size_t n>
std::vector<std::string_view> names(const std::string_view (&list)[n]) {
    return {std::begin(list), std::end(list)};
}

std::vector<std::string_view> font_names() {
    std::vector<std::string_view> list;
    for (const Font& font : builtin_fonts()) list.push_back(font.name);
    return list;
}

// The index of `value` among `choices`, or none.
std::optional<std::size_t> choice_of(const TextSetting& setting, std::string_view value) {
    auto found = std::find(setting.choices.begin(), setting.choices.end(), value);
    if (found == setting.choices.end()) return std::nullopt;
    return static_cast<std::size_t>(found - setting.choices.begin());
}

Failure refused(const TextSetting& setting, std::string_view value) {
    return Failure{std::string(setting.name) + " " + quoted(value) + " is not " + text_setting_takes(setting) + "\n"};
}

// A line as drawn: its font and its pixels' place on the screen.
struct PlacedLine {
    const Font* font = nullptr;
    // Points into the settings' lines, which must outlive the placed line.
    const std::u32string* text = nullptr;
    TextStyle style;
    // `width` is the character count times the font's width; x and y are the top left of the first
    // glyph.
    std::int64_t x = 0, width = 0;
    int y = 0;
};

// Drops pixels off the screen, so lines may be drawn partly outside it; ink is row-major,
// screen_width bytes a row.
void set_pixel(std::span<std::uint8_t> ink, std::int64_t x, int y, std::uint8_t value) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    ink[static_cast<std::size_t>(y) * screen_width + x] = value;
}

// Calls `pixel(x, y)` for each of the line's glyph pixels, on the screen or not.
template <typename Pixel>
void each_glyph_pixel(const PlacedLine& placed, Pixel pixel) {
    // Glyph rows are packed bits, leftmost pixel in a byte's top bit: pixel x is bit 0x80 >> x % 8
    // of byte x / 8 of its row.
    const Font& font = *placed.font;
    int stride = row_bytes(font);
    for (std::size_t i = 0; i < (*placed.text).size(); ++i) {
        std::int64_t left = placed.x + static_cast<std::int64_t>(i) * font.width;
        // Later glyphs stand further right, so the walk ends; a glyph wholly left of the screen is
        // only skipped.
        if (left > screen_width) break;
        if (left + font.width < 0) continue;
        std::span<const std::uint8_t> rows = glyph_rows(font, (*placed.text)[i]);
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x)
                if (rows[static_cast<std::size_t>(y) * stride + x / 8] & (0x80 >> x % 8)) pixel(left + x, placed.y + y);
    }
}

// An outline's paper: every pixel beside a glyph pixel, corners too.
void clear_outline(std::span<std::uint8_t> ink, const PlacedLine& placed) {
    // The 3 x 3 square clears the glyph pixels too, which draw_line inks afterwards.
    each_glyph_pixel(placed, [&](std::int64_t x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) set_pixel(ink, x + dx, y + dy, 0);
    });
}

void draw_line(std::span<std::uint8_t> ink, const PlacedLine& placed) {
    const Font& font = *placed.font;
    TextMode mode = placed.style.mode;
    // light_on_dark fills with ink and draws glyphs in paper; band fills with paper and draws ink.
    // The fill runs from one column left of the line to one past its end, clipped: x 10 and width
    // 40 fill columns 9 to 50, over the font's height.
    if ((mode == TextMode::light_on_dark || mode == TextMode::band) && placed.width > 0) {
        std::uint8_t fill = mode == TextMode::light_on_dark ? 1 : 0;
        std::int64_t left = std::max<std::int64_t>(placed.x - 1, 0);
        std::int64_t right = std::min<std::int64_t>(placed.x + placed.width, screen_width - 1);
        for (int y = placed.y; y < placed.y + font.height; ++y)
            for (std::int64_t x = left; x <= right; ++x) set_pixel(ink, x, y, fill);
    }
    const std::uint8_t pen = mode == TextMode::light_on_dark ? 0 : 1;
    each_glyph_pixel(placed, [&](std::int64_t x, int y) { set_pixel(ink, x, y, pen); });
}

}  // namespace

// The table is built once. Its order gives each setting its bit in `trailing`. Alignment runs -1,
// 0, 1, so its default's name sits at index align + 1.
std::span<const TextSetting> text_settings() {
    static const TextSetting table[] = {
        {"text", TextSettingKind::text, {}, 0, 0, "", "a line of text to set (UTF-8); a line feed starts another"},
        {"font", TextSettingKind::choice, font_names(), 0, 0, default_font, "the font of the text"},
        {"text-align", TextSettingKind::choice, names(text_align_names), 0, 0, text_align_names[TextStyle{}.align + 1],
         "where the lines stand across the screen"},
        {"text-place", TextSettingKind::choice_or_row, names(text_place_names), 0, screen_height - 1,
         text_place_names[static_cast<int>(TextStyle{}.place)], "where the lines stand up and down: at a row, from it down"},
        {"text-mode", TextSettingKind::choice, names(text_mode_names), 0, 0,
         text_mode_names[static_cast<int>(TextStyle{}.mode)],
         "ink over the picture, light on a dark band, ink on a cleared band, or ink outlined in paper"},
        {"text-layout", TextSettingKind::choice, names(text_layout_names), 0, 0,
         text_layout_names[static_cast<int>(TextSettings{}.layout)],
         "the text over the picture, or in a band above or below it, or a column left or right of it"},
    };
    return table;
}

// A linear search by name; null for a name not in the table.
const TextSetting* find_text_setting(std::string_view name) {
    for (const TextSetting& setting : text_settings())
        if (setting.name == name) return &setting;
    return nullptr;
}

Failure unknown_setting(std::string_view name) {
    std::vector<std::string_view> names;
    for (const TextSetting& setting : text_settings()) names.push_back(setting.name);
    return unknown_setting_failure(name, names);
}

// A choice_or_row setting reads "one of" its names, then ", or a row: a whole number from" its
// least "to" its most.
std::string text_setting_takes(const TextSetting& setting) {
    if (setting.kind == TextSettingKind::text) return "text in UTF-8";
    std::string takes = "one of ";
    for (std::size_t i = 0; i < setting.choices.size(); ++i) takes.append(i ? ", " : "").append(setting.choices[i]);
    if (setting.kind == TextSettingKind::choice_or_row)
        takes += ", or a row: a whole number from " + std::to_string(setting.least) + " to " + std::to_string(setting.most);
    return takes;
}

std::optional<Failure> set_text_setting(TextSettings& settings, std::string_view name, std::string_view value) {
    const TextSetting* setting = find_text_setting(name);
    if (!setting) {
        std::string names;
        for (const TextSetting& s : text_settings()) names.append(names.empty() ? "" : ", ").append(s.name);
        return Failure{"there is no text setting " + quoted(name) + ": the text settings are " + names + "\n"};
    }
    if (setting->kind == TextSettingKind::text) {
        auto text = decode_utf8(value);
        if (!text.ok()) return text.failure();
        // The lines of this text start here; style settings before it already sit in
        // settings.style, which each new line copies, so none stay trailing.
        settings.last_given = settings.lines.size();
        settings.trailing = 0;
        std::u32string_view rest = text.value();
        while (true) {
            std::size_t end = rest.find(U'\n');
            std::u32string_view line = rest.substr(0, end);
            // Drops the CR of a CR LF. An empty value still gives one empty line, and "a\nb\n"
            // gives "a", "b" and an empty third line.
            if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
            settings.lines.push_back(TextLine{std::u32string(line), settings.style});
            if (end == std::u32string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        return std::nullopt;
    }
    TextStyle style = settings.style;
    std::optional<std::size_t> choice = choice_of(*setting, value);
    // A choice name is tried first; only a value matching none is read as a row.
    if (setting->kind == TextSettingKind::choice_or_row && !choice) {
        std::optional<int> row = setting_whole_number(value);
        if (!row || *row < setting->least || *row > setting->most) return refused(*setting, value);
        style.place = TextPlace::row;
        style.row = *row;
    } else if (!choice) {
        return refused(*setting, value);
    } else if (name == "font") {
        style.font = std::string(value);
    } else if (name == "text-align") {
        // Choice index 0, 1, 2 becomes align -1, 0, 1.
        style.align = static_cast<int>(*choice) - 1;
    } else if (name == "text-place") {
        style.place = static_cast<TextPlace>(*choice);
    } else if (name == "text-layout") {
        // Returns before the trailing bit and the style are touched, so layout never reaches
        // style_of.
        settings.layout = static_cast<TextLayout>(*choice);  // the whole text's, no line's
        return std::nullopt;
    } else {
        style.mode = static_cast<TextMode>(*choice);
    }
    // Marks this setting, by its index in the table, as given after the latest text.
    settings.trailing |= 1u << (setting - text_settings().data());
    settings.style = style;
    return std::nullopt;
}

// `at` throws for a line out of range. Lines before the latest text keep the style they were
// given; that text's lines also take each style setting given after it, so "text", then "font",
// sets that text in that font.
TextStyle style_of(const TextSettings& settings, std::size_t line) {
    TextStyle style = settings.lines.at(line).style;
    if (line < settings.last_given) return style;
    for (std::size_t i = 0; i < text_settings().size(); ++i) {
        if (!(settings.trailing >> i & 1)) continue;
        std::string_view name = text_settings()[i].name;
        if (name == "font") style.font = settings.style.font;
        if (name == "text-align") style.align = settings.style.align;
        // A row place needs its row as well.
        if (name == "text-place") style.place = settings.style.place, style.row = settings.style.row;
        if (name == "text-mode") style.mode = settings.style.mode;
    }
    return style;
}

namespace {

// Every line's font and characters, checked, each at (0, 0).
Result<std::vector<PlacedLine>> lines_of(const TextSettings& settings) {
    // Each line placed at (0, 0); the first bad line stops the rest, numbered from 1 across all
    // texts.
    std::vector<PlacedLine> placed;
    for (std::size_t i = 0; i < settings.lines.size(); ++i) {
        const TextLine& line = settings.lines[i];
        TextStyle style = style_of(settings, i);
        const Font* font = find_font(style.font);
        std::string which = "text line " + std::to_string(i + 1) + ": ";
        if (!font) return Failure{which + "there is no font " + quoted(style.font) + "\n"};
        // A character must pass the drawn-character rule and have glyph rows in this font.
        for (char32_t c : line.text)
            if (!drawn_character(c) || glyph_rows(*font, c).empty())
                return Failure{which + "the font " + std::string(font->name) + " has no character " + code_point_name(c) +
                               "\n"};
        placed.push_back(PlacedLine{font, &line.text, style, 0, static_cast<std::int64_t>(line.text.size()) * font->width});
    }
    return placed;
}

TextAreas areas_of(const std::vector<PlacedLine>& lines, TextLayout layout) {
    TextAreas areas;
    if (layout == TextLayout::over || lines.empty()) return areas;
    // The band is the lines' heights summed and the column the widest line: two lines of height 8
    // give a 16-row band.
    std::int64_t height = 0, widest = 0;
    for (const PlacedLine& line : lines) {
        height += line.font->height;
        widest = std::max(widest, line.width);
    }
    // Text larger than the screen takes all of it, and is cut as over a picture.
    const auto band = static_cast<std::int32_t>(std::min<std::int64_t>(height, screen_height));
    const auto column = static_cast<std::int32_t>(std::min<std::int64_t>(widest, screen_width));
    // The gap divides text from picture; these can be zero or less when the text fills the screen.
    const std::int32_t rows_left = screen_height - band - text_layout_gap;
    const std::int32_t columns_left = screen_width - column - text_layout_gap;
    switch (layout) {
        case TextLayout::above:
            areas.text = {0, 0, screen_width, band};
            areas.picture = {0, band + text_layout_gap, screen_width, rows_left};
            break;
        case TextLayout::below:
            areas.text = {0, screen_height - band, screen_width, band};
            areas.picture = {0, 0, screen_width, rows_left};
            break;
        case TextLayout::left:
            areas.text = {0, 0, column, screen_height};
            areas.picture = {column + text_layout_gap, 0, columns_left, screen_height};
            break;
        case TextLayout::right:
            areas.text = {screen_width - column, 0, column, screen_height};
            areas.picture = {0, 0, columns_left, screen_height};
            break;
        case TextLayout::over: break;
    }
    // A picture area that area_empty finds empty becomes the all-zero area.
    if (area_empty(areas.picture)) areas.picture = {0, 0, 0, 0};
    return areas;
}

}  // namespace

Result<TextAreas> text_areas(const TextSettings& settings) {
    auto lines = lines_of(settings);
    if (!lines.ok()) return lines.failure();
    return areas_of(lines.value(), settings.layout);
}

std::optional<Failure> draw_text(std::span<std::uint8_t> ink, const TextSettings& settings, const WarningSink& warn) {
    if (ink.size() != static_cast<std::size_t>(screen_width) * screen_height)
        return Failure{"the screen to draw text on is not " + std::to_string(screen_width) + " x " +
                       std::to_string(screen_height) + " pixels\n"};
    // Every line's font and characters first, so that a failure draws nothing.
    auto prepared = lines_of(settings);
    // Fails before any pixel is touched.
    if (!prepared.ok()) return prepared.failure();
    std::vector<PlacedLine>& placed = prepared.value();
    // Over the picture the lines stand on the whole screen; in a band or a
    // column, within it, as one block, on paper.
    const bool beside = settings.layout != TextLayout::over && !placed.empty();
    const ScreenArea frame = areas_of(placed, settings.layout).text;
    // The whole band or column becomes paper under the text.
    if (beside)
        for (std::int64_t y = frame.y; y < std::int64_t{frame.y} + frame.height; ++y)
            for (std::int64_t x = frame.x; x < std::int64_t{frame.x} + frame.width; ++x)
                ink[static_cast<std::size_t>(y * screen_width + x)] = 0;
    // Blocks: the lines that share a place, stacked in order.
    std::vector<bool> done(placed.size());
    // A block is the first undone line and every later line at the same place (and row, for a row
    // place); in a band or column all lines form one block.
    for (std::size_t first = 0; first < placed.size(); ++first) {
        if (done[first]) continue;
        const TextStyle& style = placed[first].style;
        // Captures `style` by reference, the block's first line's.
        auto same_place = [&](const PlacedLine& p) {
            return beside ||
                   (p.style.place == style.place && (style.place != TextPlace::row || p.style.row == style.row));
        };
        // The block's height sums its lines' font heights.
        int height = 0;
        for (std::size_t i = first; i < placed.size(); ++i)
            if (same_place(placed[i])) height += placed[i].font->height;
        // A band is the block's own height: it stands at the band's top, or,
        // taller than the screen, keeps the rows nearer the picture's side.
        int y = settings.layout == TextLayout::above   ? 0
                : settings.layout == TextLayout::below ? screen_height - height
                : style.place == TextPlace::top        ? frame.y
                : style.place == TextPlace::middle     ? frame.y + (frame.height - height) / 2
                : style.place == TextPlace::bottom     ? frame.y + frame.height - height
                                                       : frame.y + style.row;
        // For a frame 64 rows high and a block of 16, top gives frame.y, middle frame.y + 24,
        // bottom frame.y + 48; a row place is counted from the frame's top.
        for (std::size_t i = first; i < placed.size(); ++i) {
            if (!same_place(placed[i])) continue;
            done[i] = true;
            PlacedLine& line = placed[i];
            line.y = y;
            y += line.font->height;
            int align = line.style.align;
            // Centred, a line too wide is cut evenly at both ends.
            line.x = align < 0   ? frame.x
                     : align > 0 ? frame.x + frame.width - line.width
                                 : frame.x + (frame.width - line.width) / 2;
            std::string which = "text line " + std::to_string(i + 1);
            // Measured against the whole screen, not the frame; each warning names the line from
            // 1.
            if (line.width > screen_width)
                warn(which + " is " + std::to_string(line.width - screen_width) +
                     " pixels wider than the screen, and is cut\n");
            if (line.y < 0)
                warn(which + " is " + std::to_string(-line.y) + " pixels above the top of the screen, and is cut\n");
            if (line.y + line.font->height > screen_height)
                warn(which + " is " + std::to_string(line.y + line.font->height - screen_height) +
                     " pixels below the bottom of the screen, and is cut\n");
        }
    }
    // Every outline's paper before any line's ink, so that no outline cuts
    // into another line, and text alone is as in ink. A band or a column is
    // paper already: an outline there would only reach past it.
    for (const PlacedLine& line : placed)
        if (line.style.mode == TextMode::outline && !beside) clear_outline(ink, line);
    // Lines are inked in order, so a later line's ink or fill covers an earlier one where they
    // overlap.
    for (const PlacedLine& line : placed) draw_line(ink, line);
    return std::nullopt;
}

// The screen starts all paper.
Result<std::vector<std::uint8_t>> text_ink(const TextSettings& settings, const WarningSink& warn) {
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(screen_width) * screen_height, 0);
    // With no picture there is nothing to stand beside.
    TextSettings alone = settings;
    // A copy, so the caller's layout stays as it was.
    alone.layout = TextLayout::over;
    if (auto failure = draw_text(ink, alone, warn)) return *failure;
    return ink;
}

}  // namespace bmp2screen

/*
 * Maps each fitter setting's name to one table row whose get and put turn a FitSettings field into
 * one int and back, so that every front end reads, writes, lists and checks settings the same way.
 * set_fit_setting parses text by the row's kind into that int, and set_fit_setting_number checks a
 * number against the row's least and most. Both look the row up with find_fit_setting and build
 * any refusal from fit_setting_takes. They call put only once the value has passed, so a refused
 * value leaves the settings as they were. fit_setting_text and fit_setting_takes turn a row's int
 * and kind back into text for messages and help.
 */
#include "fitter/fit_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/setting_values.h"
#include "base/shown_text.h"

namespace bmp2screen {
namespace {

template <class Enum>
constexpr int index_of(Enum value) {
    return static_cast<int>(value);
}

// The last index of a name array, used as a choice's most: four names give 3.
template <std::size_t count>
constexpr int last(const std::string_view (&)[count]) {
    return static_cast<int>(count) - 1;
}

constexpr std::span<const std::string_view> no_choices{};

// Each row's least and most bound what put is given, and for a choice they span the indices of its
// names. halign and valign are stored one below their index, so index 0 puts -1, which aligned in
// placement.cpp reads as the start side, and index 1 puts 0, the middle.
const FitSetting table[] = {
    {"scale", SettingKind::choice, fit_scale_names, 0, last(fit_scale_names),
     [](const FitSettings& s) { return index_of(s.scale); },
     [](FitSettings& s, int v) { s.scale = static_cast<FitScale>(v); }},
    {"halign", SettingKind::choice, halign_names, 0, last(halign_names),
     [](const FitSettings& s) { return s.halign + 1; }, [](FitSettings& s, int v) { s.halign = v - 1; }},
    {"valign", SettingKind::choice, valign_names, 0, last(valign_names),
     [](const FitSettings& s) { return s.valign + 1; }, [](FitSettings& s, int v) { s.valign = v - 1; }},
    {"background", SettingKind::colour, no_choices, 0, 0xffffff,
     [](const FitSettings& s) { return s.background[0] << 16 | s.background[1] << 8 | s.background[2]; },
     [](FitSettings& s, int v) {
         // Unpacks 0xRRGGBB with k = 0 shifting by 16, k = 1 by 8 and k = 2 by 0: 0x336699 gives
         // 0x33, 0x66, 0x99.
         for (int k = 0; k < 3; ++k) s.background[k] = static_cast<std::uint8_t>(v >> (16 - 8 * k) & 0xff);
     }},
    {"dither", SettingKind::choice, dither_names, 0, last(dither_names),
     [](const FitSettings& s) { return index_of(s.dither); },
     [](FitSettings& s, int v) { s.dither = static_cast<Dither>(v); }},
    {"refine", SettingKind::choice, refine_names, 0, last(refine_names),
     [](const FitSettings& s) { return index_of(s.refine); },
     [](FitSettings& s, int v) { s.refine = static_cast<Refine>(v); }},
    {"threshold", SettingKind::range, no_choices, 0, 255,
     [](const FitSettings& s) { return s.threshold; },
     [](FitSettings& s, int v) {
         s.threshold = v;
         // Any put marks the threshold as given, even when the value equals the default, so a
         // threshold that was set can be told apart from one left alone.
         s.threshold_given = true;
     }},
    {"brightness", SettingKind::range, no_choices, -100, 100,
     [](const FitSettings& s) { return s.brightness; }, [](FitSettings& s, int v) { s.brightness = v; }},
    {"contrast", SettingKind::range, no_choices, -100, 100,
     [](const FitSettings& s) { return s.contrast; }, [](FitSettings& s, int v) { s.contrast = v; }},
    {"levels", SettingKind::choice, levels_names, 0, last(levels_names),
     [](const FitSettings& s) { return index_of(s.levels); },
     [](FitSettings& s, int v) { s.levels = static_cast<Levels>(v); }},
    {"rotate", SettingKind::choice, rotate_names, 0, last(rotate_names),
     [](const FitSettings& s) { return index_of(s.rotate); },
     [](FitSettings& s, int v) { s.rotate = static_cast<Rotation>(v); }},
    {"flip", SettingKind::choice, flip_names, 0, last(flip_names),
     [](const FitSettings& s) { return index_of(s.flip); },
     [](FitSettings& s, int v) { s.flip = static_cast<Flip>(v); }},
    {"invert", SettingKind::boolean, no_choices, 0, 1,
     [](const FitSettings& s) { return int{s.invert}; }, [](FitSettings& s, int v) { s.invert = v != 0; }},
};

std::string joined(std::span<const std::string_view> names) {
    std::string out;
    // A comma goes before every name but the first; no names give an empty string.
    for (const std::string_view n : names) out.append(out.empty() ? "" : ", ").append(n);
    return out;
}

Failure refused(const FitSetting& setting, const std::string& shown, std::string_view takes) {
    return Failure{std::string(setting.name) + " " + shown + " is not " + std::string(takes) + "\n"};
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// #rrggbb, #rgb, red,green,blue, white or black, as 0xRRGGBB.
std::optional<int> colour(std::string_view text) {
    if (text == "white") return 0xffffff;
    if (text == "black") return 0;
    // Only a # of exactly 3 or 6 digits reads as hex; any other text, even one starting with #,
    // goes on to the comma form below.
    if (!text.empty() && text.front() == '#' && (text.size() == 7 || text.size() == 4)) {
        const bool short_form = text.size() == 4;
        int value = 0;
        for (const char c : text.substr(1)) {
            const auto digit = hex_digit(c);
            if (!digit) return std::nullopt;
            // In the short form each digit fills a whole byte: times 17 repeats the nibble, so
            // "#f80" gives 0xff, 0x88, 0x00, which is 0xff8800. The long form shifts in 4 bits a
            // digit.
            value = value << (short_form ? 8 : 4) | *digit * (short_form ? 17 : 1);
        }
        return value;
    }
    int value = 0, parts = 0;
    // Loops while from <= size so that a part after a trailing comma is still read, and then
    // refused. "1,2,3" reads three parts and gives 0x010203; "1,2,3," reaches a fourth part and
    // fails at parts == 3.
    for (std::size_t from = 0; from <= text.size(); ++parts) {
        // find gives npos when no comma is left; min turns it into the end of the text, so the
        // last part runs to the end.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const auto level = setting_whole_number(text.substr(from, comma - from));
        if (parts == 3 || !level || *level < 0 || *level > 255) return std::nullopt;
        value = value << 8 | *level;
        from = comma + 1;
    }
    // Fewer than three parts, such as "1,2", is refused here.
    return parts == 3 ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

Failure unknown_setting_failure(std::string_view name, std::span<const std::string_view> more) {
    std::string names;
    // The table's names come first, in table order, then the caller's extra names, each after a
    // comma.
    for (const FitSetting& s : table) names.append(names.empty() ? "" : ", ").append(s.name);
    for (const std::string_view n : more) names.append(", ").append(n);
    return Failure{"there is no setting " + quoted(name) + ": the settings are " + names + "\n"};
}

std::span<const FitSetting> fit_settings_table() { return table; }

const FitSetting* find_fit_setting(std::string_view name) {
    // A linear search that returns the first row with this exact name.
    for (const FitSetting& s : table)
        if (s.name == name) return &s;
    return nullptr;
}

int fit_setting_value(const FitSetting& setting, const FitSettings& settings) { return setting.get(settings); }

// The default is whatever a value-initialised FitSettings holds, read through the same get.
int fit_setting_default(const FitSetting& setting) { return setting.get(FitSettings{}); }

std::string fit_setting_text(const FitSetting& setting, int value) {
    switch (setting.kind) {
    case SettingKind::choice:
        // The value indexes choices without a check, so it must be within least and most.
        return std::string(setting.choices[static_cast<std::size_t>(value)]);
    case SettingKind::colour: {
        char text[8];
        // The mask keeps at most six hex digits, so "#" plus six digits and the terminator fit the
        // 8 bytes.
        std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(value) & 0xffffffu);
        return text;
    }
    case SettingKind::boolean:
        return value ? "true" : "false";
    case SettingKind::range:
        break;
    }
    return std::to_string(value);
}

std::string fit_setting_takes(const FitSetting& setting) {
    switch (setting.kind) {
    case SettingKind::choice:
        return "one of " + joined(setting.choices);
    case SettingKind::colour:
        return "a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black";
    case SettingKind::boolean:
        return "true or false";
    case SettingKind::range:
        break;
    }
    return "a whole number from " + std::to_string(setting.least) + " to " + std::to_string(setting.most);
}

std::optional<Failure> set_fit_setting(FitSettings& settings, std::string_view name, std::string_view text) {
    const FitSetting* const setting = find_fit_setting(name);
    if (!setting) return unknown_setting_failure(name);
    std::optional<int> value;
    // A choice takes only an exact, case-sensitive name. The loop does not stop at a match, so if
    // two names were equal, the later index would win.
    switch (setting->kind) {
    case SettingKind::choice:
        for (std::size_t i = 0; i < setting->choices.size(); ++i)
            if (setting->choices[i] == text) value = static_cast<int>(i);
        break;
    case SettingKind::range:
        value = setting_whole_number(text);
        // A number outside least to most is refused like text that is no number at all.
        if (value && (*value < setting->least || *value > setting->most)) value.reset();
        break;
    case SettingKind::colour:
        value = colour(text);
        break;
    case SettingKind::boolean:
        if (const auto yes = setting_boolean(text)) value = *yes ? 1 : 0;
        break;
    }
    // The refusal quotes the text as given and says what the setting takes. Because put runs only
    // after this, a failed call never changes settings.
    if (!value) return refused(*setting, quoted(text), fit_setting_takes(*setting));
    setting->put(settings, *value);
    return std::nullopt;
}

std::optional<Failure> set_fit_setting_number(FitSettings& settings, std::string_view name, double value) {
    const FitSetting* const setting = find_fit_setting(name);
    if (!setting) return unknown_setting_failure(name);
    // The test is negated so that NaN, where every comparison is false, is refused too. A fraction
    // such as 2.5 fails the floor test, and anything past least or most fails before the cast
    // below, so the cast only sees whole values in range.
    if (!(value >= setting->least && value <= setting->most && std::floor(value) == value)) {
        const std::string from_to = std::to_string(setting->least) + " to " + std::to_string(setting->most);
        switch (setting->kind) {
        case SettingKind::choice:
            return refused(*setting, shown_number(value),
                           "the index of one of " + joined(setting->choices) + " (" + from_to + ")");
        case SettingKind::colour:
            return refused(*setting, shown_number(value), "a colour 0xRRGGBB from 0 to 16777215");
        case SettingKind::boolean:
            return refused(*setting, shown_number(value), "1 (true) or 0 (false)");
        case SettingKind::range:
            break;
        }
        return refused(*setting, shown_number(value), fit_setting_takes(*setting));
    }
    // Colour values are 0 to 0xffffff here, the same packed form that the background row's put
    // unpacks.
    setting->put(settings, static_cast<int>(value));
    return std::nullopt;
}

}  // namespace bmp2screen

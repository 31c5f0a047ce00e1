// The fitter's settings by name, as every front end takes them: one table
// of each setting's name, kind, choices or range and default, and a check
// that refuses an unknown name or value with a message naming the setting
// and what it takes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "fitter/fit.h"

namespace bmp2screen {

enum class SettingKind {
    choice,   // one of its names
    range,    // a whole number from `least` to `most`
    colour,   // red, green and blue from 0 to 255
    boolean,  // true or false
};

// Every setting's value is one whole number: a choice's index among its
// names, a range's number, a colour as 0xRRGGBB, a boolean as 0 or 1.
struct FitSetting {
    std::string_view name;
    SettingKind kind;
    std::span<const std::string_view> choices;  // a choice's names, by index
    int least, most;                            // the values it takes
    int (*get)(const FitSettings&);
    void (*put)(FitSettings&, int);  // given a value from least to most
};

// Every setting, in the order a help text lists them.
std::span<const FitSetting> fit_settings_table();

// The setting of this name, or null.
const FitSetting* find_fit_setting(std::string_view name);

// A setting's value in `settings`, and its default (FitSettings{}'s).
int fit_setting_value(const FitSetting& setting, const FitSettings& settings);
int fit_setting_default(const FitSetting& setting);

// A value as the command line writes it: a choice's name, a number, a
// colour as #rrggbb, or true or false.
std::string fit_setting_text(const FitSetting& setting, int value);

// What a setting takes, for a message or a help text: "one of fit, fill,
// stretch, none", "a whole number from 0 to 255", ...
std::string fit_setting_takes(const FitSetting& setting);

// The refusal of a name that is no setting: "there is no setting "NAME": the
// settings are ..., the fitter's and then `others` (a front end's text settings).
Failure unknown_setting_failure(std::string_view name, std::span<const std::string_view> others = {});

// Sets one setting from its value as text, as fit_setting_text writes it
// (a colour also as #rgb or red,green,blue; a whole number and a boolean as
// base/setting_values.h reads them); what is refused, and why, if it is.
std::optional<Failure> set_fit_setting(FitSettings& settings, std::string_view name, std::string_view text);

// Sets one setting from its value as a number (see FitSetting), as the
// WebAssembly module takes it; what is refused, and why, if it is.
std::optional<Failure> set_fit_setting_number(FitSettings& settings, std::string_view name, double value);

}  // namespace bmp2screen

// Prints the settings tables, the fitter's and the text's, a setting a line,
// for the test that holds the documents against them: NAME, its kind, what
// it takes and its default, separated by tabs; a list of names is joined by
// "|", a range is "LEAST..MOST".
#include <cstdio>
#include <string>
#include <string_view>

#include "fitter/fit_settings.h"
#if defined(BMP2SCREEN_HAS_TEXT)
#include "text/text.h"
#endif

using namespace bmp2screen;

namespace {

template <class Names>
std::string joined(const Names& names) {
    std::string out;
    for (const std::string_view n : names) out.append(out.empty() ? "" : "|").append(n);
    return out;
}

void line(std::string_view name, std::string_view kind, const std::string& takes, const std::string& default_value) {
    std::printf("%.*s\t%.*s\t%s\t%s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(kind.size()),
                kind.data(), takes.c_str(), default_value.c_str());
}

}  // namespace

int main() {
    for (const FitSetting& s : fit_settings_table()) {
        const std::string default_value = fit_setting_text(s, fit_setting_default(s));
        switch (s.kind) {
            case SettingKind::choice: line(s.name, "choice", joined(s.choices), default_value); break;
            case SettingKind::range:
                line(s.name, "range", std::to_string(s.least) + ".." + std::to_string(s.most), default_value);
                break;
            case SettingKind::colour: line(s.name, "colour", "", default_value); break;
            case SettingKind::boolean: line(s.name, "boolean", "true|false", default_value); break;
        }
    }
#if defined(BMP2SCREEN_HAS_TEXT)
    for (const TextSetting& s : text_settings()) {
        const std::string default_value(s.default_value);
        switch (s.kind) {
            case TextSettingKind::text: line(s.name, "text", "", default_value); break;
            case TextSettingKind::choice: line(s.name, "text-choice", joined(s.choices), default_value); break;
            case TextSettingKind::choice_or_row:
                line(s.name, "text-choice-or-row",
                     joined(s.choices) + "|" + std::to_string(s.least) + ".." + std::to_string(s.most), default_value);
                break;
        }
    }
#endif
    return 0;
}

// The settings of a screen as JavaScript gives them, by name, over the
// defaults, and a rendered screen as JavaScript takes it: the values that
// the fitter's calls and the file's call share.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "compose/compose.h"
#include "wasm/js_values.h"

namespace bmp2screen {

// A setting that a call takes besides the screen's (fitFile's maxPixels):
// its name, and what takes its value, or refuses it.
struct OwnSetting {
    std::string_view name;
    std::function<std::optional<Failure>(const val&)> take;
};

// The fitter's settings among those JavaScript gave; a name or a value the
// fitter does not take is refused (a text setting is left to text_of).
Result<FitSettings> settings_of(const val& given, const OwnSetting* own = nullptr);

// Every setting of a screen, the fitter's and the text's, and the call's
// own; a name of none of them is refused with every name listed.
Result<ComposeSettings> screen_settings_of(const val& given, const OwnSetting* own = nullptr);

#if defined(BMP2SCREEN_TEXT)
// The text settings among those JavaScript gave, in the order given; with
// `text_only`, any other name is refused as unknown.
Result<TextSettings> text_of(const val& given, bool text_only);
#endif

// The answer for a screen: its ink, its document, its bitmap, its caption
// and, for a fitted picture, how it was made one bit.
Result<val> screen_answer(const ComposedScreen& screen, Call& call);

}  // namespace bmp2screen

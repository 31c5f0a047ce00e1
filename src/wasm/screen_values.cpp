#include "wasm/screen_values.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "fitter/fit_settings.h"
#include "screen/preview.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {
namespace {

// One setting as JavaScript gives it, set by the fitter's own rules: text
// as the command line writes it, a number as itself, a choice's number by
// its name (rotate: 90), a colour as [red, green, blue], a boolean as true
// or false.
std::optional<Failure> set_from_js(FitSettings& s, std::string_view name, const val& v) {
    const FitSetting* const setting = find_fit_setting(name);  // settings_of found it
    if (v.isNumber() && setting->kind != SettingKind::choice)
        return set_fit_setting_number(s, name, v.as<double>());
    std::string text;
    const val items = v.isNumber() || v.isString() ? val::undefined() : values("items")(v);
    if (unreadable(v) || unreadable(items)) return unreadable_failure(name);
    if (v.isNumber()) {
        text = shown_number(v.as<double>());
    } else if (v.typeOf().strictlyEquals(val("boolean"))) {
        text = v.as<bool>() ? "true" : "false";
    } else if (!items.isUndefined()) {
        // values-pre.js gives each item as a number or as its text.
        const auto count = static_cast<std::uint32_t>(length_of(items));
        for (std::uint32_t i = 0; i < count; ++i) {
            const val level = items[i];
            if (i) text += ",";
            if (level.isNumber()) {
                text += shown_number(level.as<double>());
            } else {
                auto part = text_in(level, name);
                if (!part.ok()) return part.failure();
                text += view_of(part.value());
            }
        }
    } else {
        auto given = text_in(v, name);
        if (!given.ok()) return given.failure();
        text = view_of(given.value());
    }
    return set_fit_setting(s, name, text);
}

// Hands each setting that JavaScript gave to `take(name, value)`, in the
// order given, until one is refused. Undefined and null are as if not given.
template <typename Take>
std::optional<Failure> each_setting(const val& given, Take take) {
    if (auto refused = check_options(given, "the settings")) return refused;
    if (given.isUndefined() || given.isNull()) return std::nullopt;
    const val pairs = values("entries")(given);
    if (unreadable(pairs)) return unreadable_failure("the settings");
    const auto count = static_cast<std::uint32_t>(length_of(pairs));
    for (std::uint32_t i = 0; i < count; ++i) {
        const val pair = pairs[i];
        const val v = pair[1];
        if (v.isUndefined() || v.isNull()) continue;
        const auto name = text_in(pair[0], "the settings");
        if (!name.ok()) return name.failure();
        if (auto refused = take(view_of(name.value()), v)) return refused;
    }
    return std::nullopt;
}

// A name that is no setting: the message lists every setting, the text's
// and the call's own too.
Failure unknown_name(std::string_view name, const OwnSetting* own) {
    std::vector<std::string_view> more;
#if defined(BMP2SCREEN_TEXT)
    for (const TextSetting& setting : text_settings()) more.push_back(setting.name);
#endif
    if (own) more.push_back(own->name);
    return unknown_setting_failure(name, more);
}

}  // namespace

Result<FitSettings> settings_of(const val& given, const OwnSetting* own) {
    FitSettings s;
    auto refused = each_setting(given, [&](std::string_view name, const val& v) -> std::optional<Failure> {
        if (own && name == own->name) return own->take(v);
#if defined(BMP2SCREEN_TEXT)
        if (find_text_setting(name)) return std::nullopt;  // text_of's
#endif
        if (!find_fit_setting(name)) return unknown_name(name, own);
        return set_from_js(s, name, v);
    });
    if (refused) return *refused;
    return s;
}

#if defined(BMP2SCREEN_TEXT)
// The text settings among those JavaScript gave, in the order given: text
// as it is, a row as a number or as text.
Result<TextSettings> text_of(const val& given, bool text_only) {
    TextSettings t;
    auto refused = each_setting(given, [&](std::string_view n, const val& v) -> std::optional<Failure> {
        // A screen of text alone takes no fitting: what it does not take is refused as unknown.
        if (!find_text_setting(n)) return text_only ? set_text_setting(t, n, {}) : std::nullopt;
        std::string value;
        if (v.isNumber()) {
            value = shown_number(v.as<double>());
        } else {
            auto text = text_in(v, n);
            if (!text.ok()) return text.failure();
            value = view_of(text.value());
        }
        return set_text_setting(t, n, value);
    });
    if (refused) return *refused;
    return t;
}
#endif

// `dither` is the dither setting's own name for the way it was made ("none"
// for the threshold), so that a caller need not read the caption for it.
Result<val> screen_answer(const ComposedScreen& screen, Call& call) {
    const MonoBitmap& b = screen.bitmap;
    const std::string_view text = screen.document.view();  // a screen's, far shorter than any string's limit
    auto document = js_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!document.ok()) return document.failure();
    auto bmp = written([&](std::FILE* out) { return write_bmp(out, b); });
    if (!bmp.ok()) return bmp.failure();
    val out = val::object();
    out.set("width", b.width);
    out.set("height", b.height);
    auto ink_out = js_bytes(screen.ink);
    if (!ink_out.ok()) return ink_out.failure();
    out.set("ink", ink_out.value());
    out.set("document", document.value());
    out.set("bmp", bmp.value());
    out.set("caption", js_text(preview_caption(b)));
    if (!screen.one_bit.empty()) out.set("oneBit", js_text(screen.one_bit));
    if (!screen.one_bit.empty()) {
        out.set("dither", js_text(dither_names[static_cast<std::size_t>(screen.method)]));
        val unused = val::array();
        for (const std::string_view name : screen.unused) unused.call<void>("push", js_text(name));
        out.set("unused", unused);
    }
    out.set("warnings", call.warnings_list());
    return out;
}

Result<ComposeSettings> screen_settings_of(const val& given, const OwnSetting* own) {
    auto fit = settings_of(given, own);
    if (!fit.ok()) return fit.failure();
    ComposeSettings s;
    s.fit = fit.value();
#if defined(BMP2SCREEN_TEXT)
    auto text = text_of(given, false);
    if (!text.ok()) return text.failure();
    s.text = std::move(text.value());
#endif
    return s;
}

}  // namespace bmp2screen

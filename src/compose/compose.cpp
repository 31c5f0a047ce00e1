/*
 * Decoded picture rows become a one-bit screen here. start_composer wraps a reduction sized to the
 * picture. When fitting at 1:1 with a reduction coarser than a pixel, keep_window must run before
 * any rows so that compose_rows and compose_blank can copy the shown window's own pixels into
 * window_rgba. render_screen finishes the reduction, fits it into the picture area, sets paper
 * outside that area, sets any text, and builds the bitmap and, optionally, the document.
 * screen_from_ink skips the reduction and starts from ready-made ink.
 */
#include "compose/compose.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/screen_format.h"
#include "bitmap/ink.h"

namespace bmp2screen {

// At 1:1 the zero target asks for every pixel. Otherwise the target is twice the screen each way,
// swapped for a quarter or three-quarter turn: on a 144 x 40 screen that is 288 x 80, or 80 x 288
// when turned.
PictureTarget picture_target(const FitSettings& settings) {
    if (settings.scale == FitScale::none) return {};
    const bool turned = settings.rotate == Rotation::quarter || settings.rotate == Rotation::three_quarters;
    return {2 * static_cast<std::uint32_t>(turned ? screen_height : screen_width),
            2 * static_cast<std::uint32_t>(turned ? screen_width : screen_height)};
}

ScreenArea picture_area(const ComposeSettings& settings) {
#if defined(BMP2SCREEN_TEXT)
    // Text that cannot be set fails the render; until then the picture has the screen.
    auto areas = text_areas(settings.text);
    if (areas.ok()) return areas.value().picture;
#else
    (void)settings;
#endif
    return {};
}

// A reduction that cannot start, for example on an unusable size, returns its failure unchanged,
// and no composer is made.
Result<Composer> start_composer(std::uint32_t width, std::uint32_t height) {
    auto started = start_reduction(width, height);
    if (!started.ok()) return started.failure();
    Composer composer;
    composer.reduction = std::move(started.value());
    return composer;
}

std::optional<Failure> keep_window(Composer& c, const FitSettings& settings) {
    // A default ComposeSettings carries only the fit settings, so the window is placed as if the
    // picture had the whole screen.
    ComposeSettings whole_screen;
    whole_screen.fit = settings;
    return keep_window(c, whole_screen);
}

std::optional<Failure> keep_window(Composer& c, const ComposeSettings& settings) {
    // When no window is needed, nothing is allocated and window_rgba stays empty. The other
    // functions read that empty buffer as "no window kept".
    if (!window_needed(c, settings.fit)) return std::nullopt;
    c.window = window_for(c, settings);
    // The size is computed in 64 bits, four bytes a pixel: a 144 x 40 window takes 23040 bytes.
    if (!allocate_buffer(c.window_rgba, std::uint64_t{c.window.width} * c.window.height * 4))
        return failure_of(image_memory_message);
    return std::nullopt;
}

std::uint32_t picture_width(const Composer& composer) { return composer.reduction.width; }
std::uint32_t picture_height(const Composer& composer) { return composer.reduction.height; }
bool composer_finished(const Composer& composer) { return composer.reduction.finished; }

// The reduction always gets the strip. The window copy runs only when a window is kept.
void compose_rows(Composer& composer, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba) {
    add_rows(composer.reduction, top, count, rgba);
    if (composer.window_rgba.size == 0) return;
    const Window& w = composer.window;
    const std::uint64_t row = std::uint64_t{composer.reduction.width} * 4;
    // Only as many rows as the span really holds are copied, and a zero-width row copies none.
    const std::uint64_t rows = row ? rgba.size() / row : 0;
    // Only rows inside the window's band are copied, each starting at its x offset. Example:
    // window y 100, height 40, strip top 120, count 30: rows 120 to 139 go to window rows 20 to
    // 39, and rows 140 to 149 are skipped.
    for (std::uint64_t y = top; y < top + std::min<std::uint64_t>(count, rows); ++y)
        if (y >= w.y && y < std::uint64_t{w.y} + w.height)
            std::memcpy(composer.window_rgba.data.get() + (y - w.y) * w.width * 4,
                        rgba.data() + (y - top) * row + std::uint64_t{w.x} * 4, std::uint64_t{w.width} * 4);
}

// Zeroed RGBA is transparent. Only the overlap of the blank rows and the window is cleared: top 0
// and count 5 against window y 3 and height 10 clears rows 3 and 4.
void compose_blank(Composer& composer, std::uint32_t top, std::uint32_t count) {
    if (composer.window_rgba.size == 0) return;
    const Window& w = composer.window;
    for (std::uint64_t y = std::max(top, w.y); y < std::uint64_t{top} + count && y < std::uint64_t{w.y} + w.height; ++y)
        std::memset(composer.window_rgba.data.get() + (y - w.y) * w.width * 4, 0, std::uint64_t{w.width} * 4);
}

std::optional<Failure> check_strip(const Composer& composer, std::uint32_t top, std::uint64_t bytes) {
    return check_rows(composer.reduction, top, bytes);
}

Failure not_a_picture_row(const Composer& composer, std::string_view row) { return not_a_row(composer.reduction, row); }

void finish_composer(Composer& composer) { finish_reduction(composer.reduction); }

bool window_needed(const Composer& composer, const FitSettings& settings) {
    const Reduction& r = composer.reduction;
    // A window is needed only at 1:1, and only when the reduction averages more than one pixel
    // across or down.
    return settings.scale == FitScale::none && (r.factor_x > 1 || r.factor_y > 1);
}

Window window_for(const Composer& composer, const FitSettings& settings) {
    return window_at_full_size(composer.reduction, settings);
}

Window window_for(const Composer& composer, const ComposeSettings& settings) {
    return window_at_full_size(composer.reduction, settings.fit, picture_area(settings));
}

bool composer_serves(const Composer& composer, const PictureTarget& decoded_for, const ComposeSettings& settings) {
    // A decode for another target may shrink the picture otherwise (even
    // not at all), which changes the screen: only the same target serves.
    const PictureTarget wanted = picture_target(settings.fit);
    // A cached composer is reused only if it was decoded for exactly the target these settings
    // would ask for.
    if (wanted.least_width != decoded_for.least_width || wanted.least_height != decoded_for.least_height) return false;
    if (!window_needed(composer, settings.fit)) return true;
    const Window w = window_for(composer, settings);
    const Window& kept = composer.window;
    // At 1:1, the kept window must match, field by field, the window these settings would place.
    return composer.window_rgba.size != 0 && kept.x == w.x && kept.y == w.y && kept.width == w.width &&
           kept.height == w.height;
}

std::vector<std::string_view> unused_settings(const Composer& composer, const ComposeSettings& settings, Dither method) {
    std::vector<std::string_view> unused;
    // The threshold matters only under Dither::none, and refine only under Floyd-Steinberg.
    if (method != Dither::none) unused.emplace_back("threshold");
    if (method != Dither::floyd_steinberg) unused.emplace_back("refine");
    // An alignment is unused along any axis where the placed picture leaves no room to move.
    const PlacementRoom room = placement_room(composer.reduction, settings.fit, picture_area(settings));
    if (!room.across) unused.emplace_back("halign");
    if (!room.down) unused.emplace_back("valign");
    return unused;
}

namespace {

// The bitmap and, when wanted, the document of a screen's ink.
std::optional<Failure> complete(ComposedScreen& screen, bool with_document) {
    // The bitmap always covers the full screen. The document is encoded from that bitmap only on
    // request, and either failure is returned at once.
    auto bitmap = bitmap_from_ink(screen_width, screen_height, screen.ink);
    if (!bitmap.ok()) return bitmap.failure();
    screen.bitmap = std::move(bitmap.value());
    if (!with_document) return std::nullopt;
    auto document = encode_image_screen(screen.bitmap);
    if (!document.ok()) return document.failure();
    screen.document = std::move(document.value());
    return std::nullopt;
}

}  // namespace

Result<ComposedScreen> render_screen(Composer& composer, const ComposeSettings& settings,
                                     std::span<const std::uint8_t> window, const WarningSink& warn,
                                     bool with_document) {
    // The reduction is finished before fitting, so the last partial rows count.
    finish_composer(composer);
    // A kept window replaces whatever span the caller passed.
    if (composer.window_rgba.size != 0) window = {composer.window_rgba.data.get(), composer.window_rgba.size};
    const ScreenArea area = picture_area(settings);
    FittedScreen fitted = fit_to_screen(composer.reduction, settings.fit, window, area);
    // Beside a band or a column the rest is paper: no background, no inverting.
    if (area.x != 0 || area.y != 0 || area.width != screen_width || area.height != screen_height) {
        for (std::int64_t y = 0; y < screen_height; ++y)
            for (std::int64_t x = 0; x < screen_width; ++x)
                if (!in_area(area, x, y)) fitted.ink[static_cast<std::size_t>(y * screen_width + x)] = 0;
    }
    // The warning is sent before draw_text runs, so it comes before any warning about text.
    if (!fitted.warning.empty()) warn(fitted.warning);  // a screen left blank, before any text
    ComposedScreen screen;
    screen.method = fitted.method;
    screen.one_bit = one_bit_caption(fitted);
    // The unused list depends on the method the fitter actually chose, which may differ from the
    // one requested.
    screen.unused = unused_settings(composer, settings, fitted.method);
    screen.ink = std::move(fitted.ink);
#if defined(BMP2SCREEN_TEXT)
    // Text is set on the screen once it is one bit.
    if (auto refused = draw_text(screen.ink, settings.text, warn)) return *refused;
#endif
    if (auto refused = complete(screen, with_document)) return *refused;
    return screen;
}

Result<ComposedScreen> screen_from_ink(std::span<const std::uint8_t> ink, const ComposeSettings& settings,
                                       const WarningSink& warn, bool with_document) {
    ComposedScreen screen;
    // With an empty span, the screen is either the text alone on paper or, without text support,
    // all paper.
    if (ink.empty()) {
#if defined(BMP2SCREEN_TEXT)
        auto text = text_ink(settings.text, warn);
        if (!text.ok()) return text.failure();
        screen.ink = std::move(text.value());
#else
        (void)settings;
        (void)warn;
        screen.ink.assign(std::size_t{screen_width} * screen_height, 0);
#endif
    } else {
        screen.ink.assign(ink.begin(), ink.end());
#if defined(BMP2SCREEN_TEXT)
        // Text is set only on ink of exactly screen_width x screen_height. Ink of any other size
        // is passed to complete as it is.
        if (screen.ink.size() == std::size_t{screen_width} * screen_height)
            if (auto refused = draw_text(screen.ink, settings.text, warn)) return *refused;
#else
        (void)settings;
        (void)warn;
#endif
    }
    if (auto refused = complete(screen, with_document)) return *refused;
    return screen;
}

}  // namespace bmp2screen

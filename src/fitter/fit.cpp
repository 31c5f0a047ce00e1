/*
 * Makes the screen's one-bit pixels from a reduced picture. fit_to_screen cuts the requested area
 * to the screen and places the picture in it, then draws it onto a canvas, by a box filter or, at
 * 1:1, from the caller's window. It measures luma to choose how to make the picture one bit, runs
 * the lightness through the tone curve and hands it to one_bit, then inverts if asked. Last, it
 * warns when the picture's own area came out a single colour. placement_room, one_bit_caption and
 * blank_warning serve the front ends around it.
 */
#include "fitter/fit.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "fitter/canvas.h"
#include "fitter/one_bit.h"
#include "fitter/placement.h"

namespace bmp2screen {

using namespace fitting;

std::string one_bit_caption(const FittedScreen& screen) {
    std::string text = screen.method == Dither::floyd_steinberg ? "Floyd-Steinberg"
                       : screen.method == Dither::atkinson      ? "Atkinson"
                       : screen.method == Dither::bayer         ? "ordered (Bayer 8 x 8)"
                                                                : "threshold";
    // `why` is set only when `automatic` chose, so a method that was asked for has no bracket.
    if (!screen.why.empty()) text += " (auto: " + screen.why + ")";
    return text;
}

PlacementRoom placement_room(const Reduction& r, const FitSettings& s, const ScreenArea& area) {
    const Placement p = fitting::place(r, s, area);
    // The alignment has room along an axis only where the placed picture is smaller than the area
    // that way.
    return {p.width != area.width, p.height != area.height};
}

std::string blank_warning(std::span<const std::uint8_t> ink) {
    if (ink.empty()) return {};
    const bool first = ink[0] != 0;
    // A single pixel unlike the first means the screen shows something, so there is no warning; an
    // empty span gives none either.
    if (std::any_of(ink.begin(), ink.end(), [first](std::uint8_t v) { return (v != 0) != first; })) return {};
    return first ? "the screen is all ink: nothing of the picture shows\n"
                 : "the screen is all paper: nothing of the picture shows\n";
}

FittedScreen fit_to_screen(const Reduction& r, const FitSettings& s, std::span<const std::uint8_t> window,
                           ScreenArea area) {
    FittedScreen out;
    // An area reaching past the screen is cut to it.
    const auto cut_to = [](std::int64_t from, std::int64_t size, std::int64_t room) {
        const std::int64_t first = std::clamp<std::int64_t>(from, 0, room);
        return std::pair{static_cast<std::int32_t>(first),
                         static_cast<std::int32_t>(std::clamp<std::int64_t>(from + std::max<std::int64_t>(size, 0), first, room) - first)};
    };
    std::tie(area.x, area.width) = cut_to(area.x, area.width, screen_columns);
    std::tie(area.y, area.height) = cut_to(area.y, area.height, screen_rows);
    // Even with no room, `method` is never `automatic`, as FittedScreen requires.
    if (area_empty(area)) {
        // The text left the picture no room.
        out.ink.assign(screen_pixels, 0);
        out.method = s.dither == Dither::automatic ? Dither::none : s.dither;
        if (s.dither == Dither::automatic) out.why = "no room";
        out.warning = blank_warning(out.ink);
        return out;
    }
    const Placement placement = place(r, s, area);
    Canvas canvas;
    if (s.scale == FitScale::none) {
        // At 1:1 the pixels come from `window`; when that copy fails, the screen stays all paper
        // and gets no warning.
        if (!copy_at_full_size(r, s, placement, window, canvas)) {
            // Nothing is drawn rather than a wrong picture.
            out.ink.assign(screen_pixels, 0);
            out.method = s.dither == Dither::automatic ? Dither::none : s.dither;
            if (s.dither == Dither::automatic) out.why = "no picture";
            return out;
        }
    } else {
        box_filter(r, placement, canvas);
    }
    std::vector<double> level = lightness(canvas, s.background, Lightness::luma);
    out.method = chosen_method(level, canvas, s.dither, out.why);
    // The choice and the threshold use luma; every dithering method is given lightness in linear
    // light instead.
    if (out.method != Dither::none) level = lightness(canvas, s.background, Lightness::light);
    // The picture's own cut goes through levels and contrast with its tones,
    // which keep their order about it, and not through brightness, which
    // moves the picture against it as against a threshold given.
    const ToneCurve curve = tone_curve(level, canvas, s);
    // The picture's own cut is used only when `automatic` chose the threshold and no threshold was
    // given; in every other case one_bit uses s.threshold.
    std::optional<double> cut = out.method == Dither::none && s.dither == Dither::automatic && !s.threshold_given
                                    ? own_cut(r, s.background)
                                    : std::nullopt;
    // The cut goes through the same curve as every level, so it keeps its place between the curved
    // paper and ink.
    if (cut) cut = curve(*cut, false);
    for (double& l : level) l = curve(l);
    out.ink = one_bit(level, canvas.covered, out.method, s.threshold, cut, s.refine);
    // Inverting flips the margin as well, and it comes before the warning, so the warning reports
    // what the screen actually shows.
    if (s.invert)
        for (std::uint8_t& dark : out.ink) dark ^= 1;
    // The picture's own area is what a blank screen is seen in.
    std::vector<std::uint8_t> shown_ink;
    // Only the area's pixels are checked: an all-ink picture in a paper margin still warns.
    for (std::int64_t y = area.y; y < std::int64_t{area.y} + area.height; ++y)
        for (std::int64_t x = area.x; x < std::int64_t{area.x} + area.width; ++x)
            shown_ink.push_back(out.ink[static_cast<std::size_t>(y * screen_columns + x)]);
    out.warning = blank_warning(shown_ink);
    return out;
}

}  // namespace bmp2screen

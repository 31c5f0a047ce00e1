// Making the fitted picture one bit: its lightness, its tones adjusted, the
// threshold or a dithering, and `automatic`'s choice between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fitter/canvas.h"
#include "fitter/fit.h"

namespace bmp2screen::fitting {

// Each screen pixel's lightness from 0 to 255, over the background. The
// threshold's is luma over sRGB values, as logos are drawn; a dithering's is
// the light itself, CIE luminance, written as sRGB, so that the dots keep
// the light.
enum class Lightness { luma, light };
std::vector<double> lightness(const Canvas& canvas, const std::uint8_t (&background)[3], Lightness kind);

// `automatic`'s rule: Dither::none for a picture of few tones, else
// Floyd-Steinberg, and why in `why`; any other method as asked.
Dither chosen_method(const std::vector<double>& luma, const Canvas& canvas, Dither asked, std::string& why);

// Levels, contrast and brightness, on lightness, in that order: `auto`
// levels stretch the covered pixels' darkest and lightest to 0 and 255;
// contrast turns the line of tones about the middle, from flat at -100
// through unchanged at 0 to upright at 100; brightness adds its share of
// the whole range.
struct ToneCurve {
    bool stretch;
    double darkest, lightest, slope, shift;
    double operator()(double l, bool shifted = true) const {
        if (stretch) l = (l - darkest) * 255 / (lightest - darkest);
        return std::clamp(127.5 + (l - 127.5) * slope + (shifted ? shift : 0), 0.0, 255.0);
    }
};

ToneCurve tone_curve(const std::vector<double>& level, const Canvas& canvas, const FitSettings& s);

// `automatic`'s threshold, when none is given, between the picture's own
// paper and ink: a level of luma, or none for a picture of a single tone.
std::optional<double> own_cut(const Reduction& r, const std::uint8_t (&background)[3]);

// Floyd-Steinberg's dots moved by direct binary search nearer `light`.
void search_swaps(const std::vector<double>& light, const std::vector<std::uint8_t>& covered,
                  std::vector<std::uint8_t>& ink);

// The ink, 1 for each dark pixel, by `method` from each pixel's level.
std::vector<std::uint8_t> one_bit(const std::vector<double>& level, const std::vector<std::uint8_t>& covered,
                                  Dither method, int threshold, std::optional<double> cut, Refine refine);

}  // namespace bmp2screen::fitting

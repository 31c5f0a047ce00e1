// Fitting a colour picture to the K series screen, as the page does it: the
// picture reduced by a box filter in linear light, placed on a background,
// then made one bit by a threshold on luma or by dithering.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/buffer.h"
#include "bitmap/failure.h"

namespace bmp2screen {

enum class FitScale { fit, stretch, none };  // inside keeping the shape, to fill, at 1:1
enum class Dither { none, floyd_steinberg, atkinson, bayer };

struct FitSettings {
    FitScale scale = FitScale::fit;
    int halign = 0, valign = 0;  // -1 left or top, 0 centre, 1 right or bottom
    std::uint8_t background[3] = {255, 255, 255};
    Dither dither = Dither::none;
    int threshold = 128;  // a pixel whose luma is below it is ink
    bool invert = false;
};

// The picture's pixels averaged over blocks of factor x factor, in linear
// light, premultiplied by alpha: enough for any fitting to 144 x 40, and
// small whatever the picture. Rows arrive in strips, so that a large picture
// never needs its whole RGBA at once.
struct Reduction {
    std::uint32_t width = 0, height = 0, factor = 1, columns = 0, rows = 0;
    Buffer<float> blocks;  // columns x rows x RGBA
};

Result<Reduction> start_reduction(double width, double height);

// Adds `count` rows of RGBA (sRGB, straight alpha) from picture row `top` on.
void add_rows(Reduction& reduction, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba);

// Turns the sums into averages, once every row is in.
void finish_reduction(Reduction& reduction);

// The part of the picture that shows at 1:1 (FitScale::none): x, y, width,
// height in picture pixels, possibly empty.
struct Window {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
Window window_at_full_size(const Reduction& reduction, const FitSettings& settings);

// The screen's 144 x 40 pixels, rows from the top, 1 for ink. At 1:1 a
// picture reduced by more than 1 needs `window`, the RGBA of its window.
std::vector<std::uint8_t> fit_to_screen(const Reduction& reduction, const FitSettings& settings,
                                        std::span<const std::uint8_t> window = {});

}  // namespace bmp2screen

// Fitting a colour picture to the K series screen, as the page does it: the
// picture reduced by a box filter in linear light, placed on a background,
// then made one bit by a threshold on luma or by dithering.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/buffer.h"
#include "base/failure.h"

namespace bmp2screen {

// Each choice has the names that the package and the page give it, in the
// order of its values; a choice is passed by its index there.
enum class FitScale { fit, stretch, none };  // inside keeping the shape, to fill, at 1:1
inline constexpr std::string_view fit_scale_names[] = {"fit", "stretch", "none"};
static_assert(std::size(fit_scale_names) == static_cast<std::size_t>(FitScale::none) + 1);

enum class Dither { none, floyd_steinberg, atkinson, bayer };
inline constexpr std::string_view dither_names[] = {"none", "floyd-steinberg", "atkinson", "bayer"};
static_assert(std::size(dither_names) == static_cast<std::size_t>(Dither::bayer) + 1);

// An alignment's names, by its value plus one.
inline constexpr std::string_view halign_names[] = {"left", "center", "right"};
inline constexpr std::string_view valign_names[] = {"top", "middle", "bottom"};

// The defaults, here and nowhere else.
struct FitSettings {
    FitScale scale = FitScale::fit;
    int halign = 0, valign = 0;  // -1 left or top, 0 centre, 1 right or bottom
    std::uint8_t background[3] = {255, 255, 255};
    Dither dither = Dither::none;
    int threshold = 128;  // a pixel whose luma is below it is ink
    bool invert = false;
};

// The picture's pixels averaged over blocks of factor_x x factor_y, in
// linear light, premultiplied by alpha: enough for any fitting to 144 x 40.
// Each axis has its own factor, which leaves fewer than 2 x 4 x 144 columns
// and 2 x 4 x 40 rows of blocks, so that the reduction of any picture, a
// panorama or a 1 x N one too, takes at most reduction_bound_bytes. Rows
// arrive in strips, so that a large picture never needs its whole RGBA at
// once.
struct Reduction {
    std::uint32_t width = 0, height = 0, factor_x = 1, factor_y = 1, columns = 0, rows = 0;
    Buffer<float> blocks;  // columns x rows x RGBA: sums, then averages once finished
    // The sums of the row of blocks being filled, in double: one block may
    // hold millions of pixels, more than a float adds up exactly.
    Buffer<double> band;  // columns x RGBA
    std::uint32_t band_row = 0;
    bool band_used = false;
    bool finished = false;
};

// The most memory a reduction takes, blocks and band, whatever the picture.
inline constexpr std::uint64_t reduction_most_columns = 2 * 4 * 144 - 1, reduction_most_rows = 2 * 4 * 40 - 1;
inline constexpr std::uint64_t reduction_bound_bytes =
    reduction_most_columns * reduction_most_rows * 4 * sizeof(float) + reduction_most_columns * 4 * sizeof(double);

Result<Reduction> start_reduction(double width, double height);

// Why a strip of `bytes` bytes of RGBA from picture row `top` on cannot go
// into the reduction, if it cannot: it must be whole rows of the picture's
// width, from one of its rows and none past its last, and the reduction not
// yet finished.
std::optional<Failure> check_rows(const Reduction& reduction, double top, std::uint64_t bytes);

// Why a level of the background or the threshold, as a caller gives it, is
// none, if it is not: a whole number from 0 to 255.
std::optional<Failure> check_level(std::string_view what, double value);

// Adds `count` rows of RGBA (sRGB, straight alpha) from picture row `top`
// on; rows past the picture, or that come once it is finished, are ignored.
void add_rows(Reduction& reduction, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba);

// Turns the sums into averages, once every row is in; once only, however
// often it is called.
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

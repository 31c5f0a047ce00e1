// Fitting a colour picture to the K series screen, as every front end does
// it: the picture reduced by a box filter in linear light, turned, placed
// on a background, its tones adjusted, then made one bit by a threshold on
// luma or by dithering in linear light.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/buffer.h"
#include "base/failure.h"
#include "base/screen_format.h"

namespace bmp2screen {

// Each choice has the names that the package, the page and the command line
// give it, in the order of its values; the module passes a choice by its
// index there. The settings by name, with their kinds, ranges and checks,
// are in fit_settings.h.
enum class FitScale { fit, fill, stretch, none };  // inside keeping the shape, covering it, to fill, at 1:1
inline constexpr std::string_view fit_scale_names[] = {"fit", "fill", "stretch", "none"};
static_assert(std::size(fit_scale_names) == static_cast<std::size_t>(FitScale::none) + 1);

// How the picture is made one bit: `automatic` takes `none` (the threshold)
// or Floyd-Steinberg by the picture's tones.
enum class Dither { automatic, none, floyd_steinberg, atkinson, bayer };
inline constexpr std::string_view dither_names[] = {"auto", "none", "floyd-steinberg", "atkinson", "bayer"};
static_assert(std::size(dither_names) == static_cast<std::size_t>(Dither::bayer) + 1);

// Floyd-Steinberg's dots, `search` then moved by direct binary search
// (swaps of unlike neighbours) nearer the picture as the eye sees it.
enum class Refine { none, search };
inline constexpr std::string_view refine_names[] = {"none", "search"};
static_assert(std::size(refine_names) == static_cast<std::size_t>(Refine::search) + 1);

// An alignment's names, by its value plus one.
inline constexpr std::string_view halign_names[] = {"left", "center", "right"};
inline constexpr std::string_view valign_names[] = {"top", "middle", "bottom"};

// `automatic` stretches the picture's darkest and lightest to black and white.
enum class Levels { none, automatic };
inline constexpr std::string_view levels_names[] = {"none", "auto"};
static_assert(std::size(levels_names) == static_cast<std::size_t>(Levels::automatic) + 1);

// Clockwise quarter turns.
enum class Rotation { none, quarter, half, three_quarters };
inline constexpr std::string_view rotate_names[] = {"0", "90", "180", "270"};
static_assert(std::size(rotate_names) == static_cast<std::size_t>(Rotation::three_quarters) + 1);

// A mirror, after the turn: horizontal swaps left and right.
enum class Flip { none, horizontal, vertical };
inline constexpr std::string_view flip_names[] = {"none", "horizontal", "vertical"};
static_assert(std::size(flip_names) == static_cast<std::size_t>(Flip::vertical) + 1);

// The defaults, here and nowhere else.
struct FitSettings {
    FitScale scale = FitScale::fit;
    int halign = 0, valign = 0;  // -1 left or top, 0 centre, 1 right or bottom
    std::uint8_t background[3] = {255, 255, 255};
    Dither dither = Dither::automatic;
    Refine refine = Refine::search;
    int threshold = 128;  // a pixel whose lightness is below it is ink
    // Whether the threshold was given: when not, `automatic`'s threshold
    // cuts between the picture's own paper and ink instead.
    bool threshold_given = false;
    int brightness = 0, contrast = 0;  // -100 to 100, 0 no change
    Levels levels = Levels::none;
    Rotation rotate = Rotation::none;
    Flip flip = Flip::none;
    bool invert = false;
};

// The reduction keeps at least this many blocks for each screen pixel along
// each axis, so that no fitting sees the blocks' edges.
inline constexpr std::uint64_t blocks_per_pixel = 4;

// The picture's pixels averaged over blocks of factor_x x factor_y, in
// linear light, premultiplied by alpha: enough for any fitting to the
// screen, turned either way. Each axis has its own factor: fewer than
// 2 x blocks_per_pixel blocks for each of the screen's columns across, and
// as many down, for a picture turned a quarter, as the blocks across leave
// room for in reduction_most_blocks, and never fewer than blocks_per_pixel
// for each of the screen's rows. So the reduction of any picture, a panorama
// or a 1 x N one too, takes at most reduction_bound_bytes. Rows arrive in
// strips, so that a large picture never needs its whole RGBA at once.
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
inline constexpr std::uint64_t reduction_most_columns = 2 * blocks_per_pixel * screen_width - 1;
inline constexpr std::uint64_t reduction_most_blocks =
    reduction_most_columns * (2 * blocks_per_pixel * screen_height - 1);
inline constexpr std::uint64_t reduction_bound_bytes =
    reduction_most_blocks * 4 * sizeof(float) + reduction_most_columns * 4 * sizeof(double);

// Pictures larger than this either way are none that a browser decodes.
inline constexpr std::uint32_t largest_side = std::uint32_t{1} << 20;

// A reduction for a picture of width x height, each from 1 to largest_side.
Result<Reduction> start_reduction(std::uint32_t width, std::uint32_t height);

// Why a strip of `bytes` bytes of RGBA from picture row `top` on cannot go
// into the reduction, if it cannot: it must be whole rows of the picture's
// width, from one of its rows and none past its last, and the reduction not
// yet finished.
std::optional<Failure> check_rows(const Reduction& reduction, std::uint32_t top, std::uint64_t bytes);

// The refusal of a row that the picture does not have, `row` as the caller
// gave it, for a caller whose rows need not be whole numbers.
Failure not_a_row(const Reduction& reduction, std::string_view row);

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
// `area` is the part of the screen that the picture is fitted into.
Window window_at_full_size(const Reduction& reduction, const FitSettings& settings, ScreenArea area = {});

// Whether the alignment across (halign) and down (valign) can move the
// placed picture: not when it spans its area exactly that way.
struct PlacementRoom {
    bool across = true, down = true;
};
PlacementRoom placement_room(const Reduction& reduction, const FitSettings& settings, const ScreenArea& area);

// The screen's 144 x 40 pixels, rows from the top, 1 for ink; the way they
// were made one bit, never `automatic`, and, when `automatic` chose it, why,
// in a few words.
struct FittedScreen {
    std::vector<std::uint8_t> ink;
    Dither method = Dither::none;
    std::string why;
    // A warning, or empty: the screen came out all paper or all ink.
    std::string warning;
};

// How a caption names the way a screen was made one bit: "threshold",
// "Floyd-Steinberg (auto: many tones)".
std::string one_bit_caption(const FittedScreen& screen);

// The warning for a screen of one colour (`ink` 1 for ink), all paper or
// all ink, or empty: a fitted picture that shows nothing.
std::string blank_warning(std::span<const std::uint8_t> ink);

// The fitted screen. At 1:1 a picture reduced by more than 1 needs
// `window`, the RGBA of its window. The picture is fitted into `area` as
// into a screen of its size, aligned in it and cut to it; the rest of the
// screen is margin, as beside any picture that does not fill the screen.
FittedScreen fit_to_screen(const Reduction& reduction, const FitSettings& settings,
                           std::span<const std::uint8_t> window = {}, ScreenArea area = {});

}  // namespace bmp2screen

// The picture path that every front end and tool takes: picture rows into
// a reduction (and, at 1:1, the shown window's own pixels), fitted to the
// screen, text set on it, and the screen as a bitmap and a document. Also a
// screen from ink already made, for touch-ups and one-bit bitmaps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/buffer.h"
#include "base/failure.h"
#include "bitmap/mono_bitmap.h"
#include "fitter/fit.h"
#include "screen/image_screen.h"
#if defined(BMP2SCREEN_TEXT)
#include "text/text.h"
#endif

namespace bmp2screen {

// Every setting of a screen: the fitter's and the text's.
struct ComposeSettings {
    FitSettings fit;
#if defined(BMP2SCREEN_TEXT)
    TextSettings text;
#endif
};

// A picture on its way to the screen. Started with the settings, it keeps
// the 1:1 window itself; started without, its caller hands the window over
// when rendering.
struct Composer {
    Reduction reduction;
    Window window;
    Buffer<std::uint8_t> window_rgba;  // kept only when needed
};

// The least size a decoder should give the picture in (0 x 0: every pixel):
// at 1:1 every pixel counts, otherwise twice the screen each way, turned as
// the picture will be.
struct PictureTarget {
    std::uint32_t least_width = 0, least_height = 0;
};
PictureTarget picture_target(const FitSettings& settings);

// The screen's part that the picture is fitted into: all of it, or what the
// text's band or column leaves (possibly nothing).
ScreenArea picture_area(const ComposeSettings& settings);

// A composer for a picture of width x height (each from 1 to largest_side).
Result<Composer> start_composer(std::uint32_t width, std::uint32_t height);
// Keeps the window that `settings` need, if they need one; the memory
// failure when there is no room for it.
std::optional<Failure> keep_window(Composer& composer, const FitSettings& settings);
// The same with the text's layout, which may leave the picture less room.
std::optional<Failure> keep_window(Composer& composer, const ComposeSettings& settings);

std::uint32_t picture_width(const Composer& composer);
std::uint32_t picture_height(const Composer& composer);
bool composer_finished(const Composer& composer);

// The sink for rows: `count` rows of RGBA from picture row `top` on, or
// `count` rows left transparent (the window is kept clear there).
void compose_rows(Composer& composer, std::uint32_t top, std::uint32_t count, std::span<const std::uint8_t> rgba);
void compose_blank(Composer& composer, std::uint32_t top, std::uint32_t count);
// Why a strip cannot go in, if it cannot (check_rows, not_a_row).
std::optional<Failure> check_strip(const Composer& composer, std::uint32_t top, std::uint64_t bytes);
Failure not_a_picture_row(const Composer& composer, std::string_view row);
void finish_composer(Composer& composer);

// Whether rendering with `settings` needs the window's own RGBA: at 1:1,
// when the reduction's blocks are larger than a pixel. The window then.
bool window_needed(const Composer& composer, const FitSettings& settings);
Window window_for(const Composer& composer, const FitSettings& settings);
Window window_for(const Composer& composer, const ComposeSettings& settings);

// Whether a composer whose picture was decoded for `decoded_for` (and kept
// the window those settings needed) renders `settings` as a decode for them
// would: the same target, and at 1:1 the window they show kept.
bool composer_serves(const Composer& composer, const PictureTarget& decoded_for, const ComposeSettings& settings);

// A rendered screen: its ink (144 x 40, rows from the top, 1 for ink), the
// bitmap and the document of it, and for a fitted picture how it was made
// one bit: the method and its caption ("threshold (auto: few tones)"),
// empty otherwise, and the fitter's settings that no value of would change
// it, the rest kept (`unused_settings`).
struct ComposedScreen {
    std::vector<std::uint8_t> ink;
    MonoBitmap bitmap;
    ImageScreen document;
    Dither method = Dither::none;
    std::string one_bit;
    std::vector<std::string_view> unused;
};

// The fitter's settings that do nothing to a screen made one bit by
// `method` under `settings`, by name: the threshold unless the method is
// the threshold; refine unless Floyd-Steinberg, whose dots alone it moves;
// an alignment along which the placed picture spans its area.
std::vector<std::string_view> unused_settings(const Composer& composer, const ComposeSettings& settings, Dither method);

// The picture fitted into its area, its text set, rendered; beside a band
// or a column, all that is not the picture's area is paper. `window` is the
// caller's when the composer keeps none; one kept is used otherwise. Text too large for
// the screen is warned; a character its font lacks fails. Without
// `with_document` the document is left empty, for a caller that writes
// another form.
Result<ComposedScreen> render_screen(Composer& composer, const ComposeSettings& settings,
                                     std::span<const std::uint8_t> window, const WarningSink& warn,
                                     bool with_document = true);

// A screen from ink already made (screen_width x screen_height), with the
// text set on it; text alone from no ink (an empty span).
Result<ComposedScreen> screen_from_ink(std::span<const std::uint8_t> ink, const ComposeSettings& settings,
                                       const WarningSink& warn, bool with_document = true);

}  // namespace bmp2screen

// Where the turned picture lies on the screen, and drawing it there: at 1:1
// from its own pixels, scaled by a box filter over the reduction's blocks.
#pragma once

#include <cstdint>
#include <span>

#include "fitter/canvas.h"
#include "fitter/fit.h"

namespace bmp2screen::fitting {

// Which of the picture's axes one of the screen's reads once the picture is
// turned and mirrored, and whether backwards.
struct Axis {
    bool down;  // the picture's rows rather than its columns
    bool reversed;
};
struct Orientation {
    Axis across, down;
};

struct Placement {
    Orientation orientation;
    std::int64_t width, height, x, y;  // the turned picture's size on the screen and its top left corner
    ScreenArea area{};                 // where it is fitted, and cut
};

// Fitted into `area` and aligned there.
Placement place(const Reduction& r, const FitSettings& s, const ScreenArea& area);

// At 1:1, one picture pixel a screen pixel: the window's own pixels, or the
// blocks when they are single pixels. False when the window is needed and
// not given.
bool copy_at_full_size(const Reduction& r, const FitSettings& s, const Placement& p,
                       std::span<const std::uint8_t> window, Canvas& canvas);

// Scaled, a box filter: each screen pixel averages the blocks it covers, by area.
void box_filter(const Reduction& r, const Placement& p, Canvas& canvas);

}  // namespace bmp2screen::fitting

// How light a colour is, as 1000 times its luma over sRGB values: the one
// weighting of red, green and blue for every rule that tells light from dark.
#pragma once

namespace bmp2screen {

template <class T>
constexpr T luma_1000(T red, T green, T blue) {
    return 299 * red + 587 * green + 114 * blue;
}

// How much light a colour gives, as 1000 times its CIE luminance Y over
// linear sRGB values: what a dithering keeps, since dots mix as light does.
template <class T>
constexpr T luminance_1000(T red, T green, T blue) {
    return 212.6 * red + 715.2 * green + 72.2 * blue;
}

}  // namespace bmp2screen

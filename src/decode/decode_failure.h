// The one shape of a decoder's failure: the input's name and what is wrong,
// both as a message may show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace bmp2screen {

// "NAME: WHAT\n", NAME and WHAT escaped; WHAT may be a library's own words.
Failure decode_failure(std::string_view name, std::string_view what);

// What the sink's start or a budget says of a picture too large to take.
Failure too_large(std::string_view name, std::uint64_t width, std::uint64_t height, std::string_view why);

// The failure for a picture of width x height, as its header says, when it
// has more than `most` pixels.
std::optional<Failure> too_many_pixels(std::string_view name, std::uint64_t width, std::uint64_t height,
                                       std::uint64_t most);

}  // namespace bmp2screen

// The fitter that JavaScript holds: a composer, and for one made from a
// file, the file itself, so that settings that the last decode does not
// serve have it decoded again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <emscripten/val.h>

#include "base/buffer.h"
#include "base/failure.h"
#include "compose/compose.h"

namespace bmp2screen {

struct FileKept {
    Buffer<std::uint8_t> bytes;
    std::string name;  // as messages and warnings show it
    std::uint64_t max_pixels = 0;
    PictureTarget decoded_for;
    std::vector<std::string> warnings;  // the last decode's, given with every render
};

struct Fitter {
    Composer composer;
    std::unique_ptr<FileKept> file;  // none for a fitter given rows
};

// Decodes the fitter's file again into a new composer for `settings`,
// unless the one it has serves them.
std::optional<Failure> decode_for(Fitter& fitter, const ComposeSettings& settings);

// The fitter as a JavaScript value, which owns it from then on (delete()).
emscripten::val fitter_value(Fitter* fitter);

}  // namespace bmp2screen

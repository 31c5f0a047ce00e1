// A picture file into the composer: its format told by its content, decoded
// in strips into a composer started from its size (the 1:1 window kept when
// the settings need it), and the screen rendered from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "bitmap/byte_source.h"
#include "compose/compose.h"

namespace bmp2screen {

// The picture in `in` composed for `settings`, no larger than `most_pixels`
// by its header. `name` stands for the input in messages; the decoders'
// warnings go to `warn`. The failure is the decoder's, or the composer's
// naming the file.
Result<Composer> compose_file(ByteInput& in, std::string_view name, const ComposeSettings& settings,
                              std::uint64_t most_pixels, const WarningSink& warn);

// The screen of the picture in `in`, rendered as render_screen renders it,
// and the name of the format that read it.
struct FileScreen {
    ComposedScreen screen;
    std::string_view format;
};
Result<FileScreen> screen_from_file(ByteInput& in, std::string_view name, const ComposeSettings& settings,
                                    std::uint64_t most_pixels, const WarningSink& warn, bool with_document = true);

}  // namespace bmp2screen

// The image screen document that Kivrel IP phones display, around the
// column-packed hex text of a monochrome bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/buffer.h"
#include "base/failure.h"
#include "bitmap/mono_bitmap.h"
#include "screen/column_packing.h"

namespace bmp2screen {

// The whole document, ready to be written in one go.
struct ImageScreen {
    Buffer<char> text;
    std::string_view view() const { return {text.data.get(), text.size}; }
};

Result<ImageScreen> encode_image_screen(const MonoBitmap& bitmap);

// True when `out` took every byte of the document and flushed it.
bool write_image_screen(std::FILE* out, const ImageScreen& screen);

// The same, each line ended in CR LF, to a stream that writes bytes as they
// are: the document as Windows programs write it.
bool write_image_screen_crlf(std::FILE* out, const ImageScreen& screen);

}  // namespace bmp2screen

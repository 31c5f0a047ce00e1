// Reading an image screen document back into the monochrome bitmap it shows.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/shown_text.h"
#include "bitmap/mono_bitmap.h"
#include "screen/picture_building.h"

namespace bmp2screen {

// Running short of memory for the document's text; the message names it.
Failure document_memory_failure(std::string_view name);

// A document being read, fed block by block. The document is XML in any
// encoding expat reads (UTF-8, UTF-16 with its byte order mark, ISO-8859-1,
// US-ASCII), and is never held whole: the hex text is decoded into the
// picture as it arrives. Messages and warnings start with the name (and the
// line, where there is one), end in a line feed, and carry no program name;
// what they show of the document is escaped and cut short (shown_text).
struct ScreenReading;
struct ScreenReadingDeleter {
    void operator()(ScreenReading* reading) const;
};
using ScreenReader = std::unique_ptr<ScreenReading, ScreenReadingDeleter>;

// A reader for a document called `name`, or the failure to find its memory.
// `name` and `warn` must outlive it.
Result<ScreenReader> start_screen_reading(std::string_view name, const WarningSink& warn, RowStride rows,
                                          PictureLimit limit = {});

// The next bytes of the document. False once the document is refused: the
// rest need not be fed.
bool feed_screen_reading(ScreenReading& reading, std::span<const char> block);

// The end of the document: its picture, a bottom-up bitmap, a set bit of the
// document a stored 0; or why there is none. Warnings go out only here, for
// a document found good.
Result<MonoBitmap> finish_screen_reading(ScreenReading& reading);

// The document in the file at `path`.
Result<MonoBitmap> read_image_screen(const std::string& path, const WarningSink& warn,
                                     RowStride rows = RowStride::padded, PictureLimit limit = {});

// The document read from `stream` to its end, called `name` in messages.
Result<MonoBitmap> read_image_screen(std::FILE* stream, std::string_view name, const WarningSink& warn,
                                     RowStride rows = RowStride::padded, PictureLimit limit = {});

// The document in memory.
Result<MonoBitmap> read_image_screen(std::span<const char> document, std::string_view name, const WarningSink& warn,
                                     RowStride rows = RowStride::padded, PictureLimit limit = {});

}  // namespace bmp2screen

/*
 * Turns each failure kind into the exact text written to standard error, line feed included. Only
 * the open_file and not_bitmap messages splice in the subject, and the three document-reading
 * kinds use the subject as their whole message. Two helpers build memory failures that name the
 * document.
 */
#include "bitmap/failure.h"

namespace bmp2screen {

Failure make_failure(FailureKind kind, std::string_view subject) {
    // The subject is spliced in as data, never used as a format.
    switch (kind) {
        case FailureKind::open_file:
            return {kind, "Unable to open file " + std::string(subject) + "\n"};
        case FailureKind::bitmap_header:
            return {kind, "Unable to read bitmap header\n"};
        case FailureKind::not_bitmap:
            // The subject leads here, so a path such as "a.txt" reads "a.txt is not a valid bitmap
            // file".
            return {kind, std::string(subject) + " is not a valid bitmap file\n"};
        case FailureKind::image_header:
            return {kind, "Unable to read image header\n"};
        case FailureKind::not_monochrome:
            return {kind, "INVALID: Not a monochrome bitmap\n"};
        case FailureKind::compressed:
            return {kind, "INVALID: Compressed bitmaps are not supported\n"};
        case FailureKind::bad_dimensions:
            return {kind, "INVALID: Bad image dimensions\n"};
        case FailureKind::image_data:
            return {kind, "Unable to find image data\n"};
        case FailureKind::memory:
            return {kind, "Unable to allocate memory for the image\n"};
        case FailureKind::write_output:
            return {kind, "Unable to write image screen\n"};
        case FailureKind::not_xml:
        case FailureKind::not_image_screen:
        case FailureKind::bad_picture:
            // Nothing is added to the subject, so its caller supplies the line feed.
            return {kind, std::string(subject)};
    }
    // Reached only by a kind that matches none of the named enumerators, such as one cast from an
    // out-of-range integer.
    return {kind, "Unable to convert the image\n"};
}

Failure document_memory_failure(std::string_view name) {
    return {FailureKind::memory, std::string(name) + ": not enough memory for the document\n"};
}

Failure picture_memory_failure(std::string_view name) {
    return {FailureKind::memory, std::string(name) + ": not enough memory for the picture\n"};
}

}  // namespace bmp2screen

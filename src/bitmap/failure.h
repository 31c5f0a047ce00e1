// The closed set of ways a conversion can fail, their exact messages, and
// the value-or-failure result every stage returns.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace bmp2screen {

enum class FailureKind {
    open_file,       // the path names nothing readable
    bitmap_header,   // fewer than 14 bytes
    not_bitmap,      // no "BM" signature
    image_header,    // info header cut short
    not_monochrome,  // not one bit per pixel
    compressed,      // rows are not raw bits
    bad_dimensions,  // no picture to draw
    image_data,      // the data offset cannot be reached
    memory,          // a buffer cannot be had
    write_output,    // standard output did not take the document
    // Reading a document back; their messages carry the details, given whole as the subject.
    not_xml,           // not well-formed XML
    not_image_screen,  // well-formed, but not an image screen document
    bad_picture,       // the Image element's size or text does not give a picture
};

struct Failure {
    FailureKind kind;
    std::string message;  // exact text for standard error, line feed included
};

// `subject` is the path (or buffer name) that the two path-bearing messages
// show, or the whole message of a document failure.
Failure make_failure(FailureKind kind, std::string_view subject = {});

// Reading a document back runs short of memory either for the document's
// text or for the picture it gives; each message names the document.
Failure document_memory_failure(std::string_view name);
Failure picture_memory_failure(std::string_view name);

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

}  // namespace bmp2screen

// A failure is its message, and every stage returns its value or its failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace bmp2screen {

// The one shape of a failure in every room: a stage returns Result<T>, its
// value or its Failure, and the front end decides where the message goes. A
// stage that gives no value returns std::optional<Failure>, empty when it
// went well.
//
// bmp2screen's texts ("Unable to open file X", "X is not a valid bitmap
// file", the usage message, the size warnings) and its statuses (1 on
// success, -1 on failure) are fixed word for word: scripts match them and
// test the status. screen2bmp and img2screen say the same things in their
// own form ("screen2bmp: X: cannot open the file", status 1).
struct Failure {
    std::string message;  // exact text for standard error, line feed included
};

// Receives each warning as soon as it arises, as a failure's message is
// given: the exact text, line feed included. What it warns of is still good.
using WarningSink = std::function<void(std::string_view)>;

// Each message text is a constant beside the code that raises it; this makes
// the failure of one.
inline Failure failure_of(std::string_view message) { return Failure{std::string(message)}; }

// Every stage that allocates for a bitmap or a document says this when the
// memory cannot be had.
inline constexpr std::string_view image_memory_message = "Unable to allocate memory for the image\n";

// A number a caller gave, as a message shows it: whole numbers as such,
// others as the shortest text that reads back as the same number.
std::string shown_number(double value);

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

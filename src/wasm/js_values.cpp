/*
 * Converts between a caller's JavaScript values and the module's numbers, buffers and text, and
 * builds JavaScript strings, arrays and byte copies from C++ data. Reads go through helpers under
 * the module's "values" property. The callers here take an undefined answer as a value of the
 * wrong kind, null as memory that could not be had, and a symbol as a read that threw. Failure
 * messages end in a newline, which js_message strips before they reach JavaScript.
 */
#include "wasm/js_values.h"

#include <cmath>
#include <limits>

namespace bmp2screen {

// Every read of a caller's value that can run its code or throw goes through
// values-pre.js, which catches: an exception must never unwind these frames.
val values(const char* helper) { return val::module_property("values")[helper]; }

// A symbol is how text_in learns that the helper's read threw; it then answers unreadable_failure.
bool unreadable(const val& v) { return v.typeOf().strictlyEquals(val("symbol")); }

Failure unreadable_failure(std::string_view what) {
    return Failure{std::string(what) + " could not be read: reading it threw an exception\n"};
}

// A number is taken as it is; anything else goes through the "number" helper, which may run the
// caller's code.
double number_of(const val& v) { return v.isNumber() ? v.as<double>() : values("number")(v).as<double>(); }

Result<std::int64_t> whole_number(const val& v, std::string_view what, std::int64_t least, std::int64_t most,
                                  std::string_view range) {
    const double d = number_of(v);
    // NaN fails every comparison and so is refused. For example, 2.5 with least 0 and most 10
    // fails the floor test, giving `what 2.5` followed by `range` as given.
    if (d >= static_cast<double>(least) && d <= static_cast<double>(most) && std::floor(d) == d)
        return static_cast<std::int64_t>(d);
    return Failure{std::string(what) + " " + shown_number(d) + std::string(range)};
}

std::optional<std::uint32_t> whole_u32(double d) {
    // This is the same test for 0 through 4294967295; picture_side turns every refusal into 0.
    if (d >= 0 && d <= std::numeric_limits<std::uint32_t>::max() && std::floor(d) == d)
        return static_cast<std::uint32_t>(d);
    return std::nullopt;
}

std::uint32_t picture_side(const val& v) { return whole_u32(number_of(v)).value_or(0); }

val byte_view(const val& v) { return values("bytes")(v); }

std::uint64_t length_of(const val& bytes) { return static_cast<std::uint64_t>(bytes["length"].as<double>()); }

namespace {

template <class T>
bool copy_into(Buffer<T>& to, const val& bytes) {
    const std::uint64_t size = length_of(bytes);
    if (!allocate_buffer(to, size)) return false;
    // The typed view covers the buffer's own memory, so set copies the JavaScript bytes straight
    // into it; an empty buffer skips the call.
    if (size) val(typed_memory_view(to.size, reinterpret_cast<std::uint8_t*>(to.data.get()))).call<void>("set", bytes);
    return true;
}

}  // namespace

bool copy_in(Buffer<std::uint8_t>& to, const val& bytes) { return copy_into(to, bytes); }
bool copy_in(Buffer<char>& to, const val& bytes) { return copy_into(to, bytes); }

Result<Buffer<std::uint8_t>> bytes_in(const val& v, std::string_view what, const Failure& memory) {
    const val bytes = byte_view(v);
    if (bytes.isUndefined()) return Failure{std::string(what) + " must be a Uint8Array\n"};
    Buffer<std::uint8_t> out;
    // Null from the bytes helper and a failed allocation both answer `memory`, the caller's own
    // out-of-memory failure.
    if (bytes.isNull() || !copy_in(out, bytes)) return memory;
    return out;
}

Result<Buffer<char>> text_in(const val& v, std::string_view what) {
    const val text = values("text")(v);
    if (unreadable(text)) return unreadable_failure(what);
    Buffer<char> out;
    if (text.isNull() || !copy_in(out, text)) return failure_of(image_memory_message);
    return out;
}

Result<val> js_bytes(std::span<const std::uint8_t> bytes) {
    val copy = values("copy")(typed_memory_view(bytes.size(), bytes.data()));
    if (copy.isNull()) return failure_of(image_memory_message);
    return copy;
}

val js_text(std::string_view text) {
    return val::global("TextDecoder")
        .new_(val("utf-8"))
        .call<val>("decode", typed_memory_view(text.size(), reinterpret_cast<const std::uint8_t*>(text.data())));
}

val js_message(std::string_view message) {
    // Only one trailing newline is removed, since Failure messages end in one.
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return js_text(message);
}

Result<val> js_ascii(std::span<const std::uint8_t> text) {
    val string = values("ascii")(typed_memory_view(text.size(), text.data()));
    if (string.isNull()) return failure_of(image_memory_message);
    return string;
}

val js_names(std::span<const std::string_view> names) {
    val list = val::array();
    for (const std::string_view n : names) list.call<void>("push", js_text(n));
    return list;
}

val Call::warnings_list() const {
    val list = val::array();
    for (const std::string& w : warnings) list.call<void>("push", js_message(w));
    return list;
}

Result<std::size_t> choice_of(const val& v, std::string_view what, std::span<const std::string_view> names) {
    auto text = text_in(v, what);
    if (!text.ok()) return text.failure();
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only a real string can match: a number whose text is "1" never matches a name "1", and
        // it is shown unquoted in the failure. For names a and b and the string "c", the message
        // reads `what "c" is not one of a, b`.
        if (v.isString() && view_of(text.value()) == names[i]) return i;
        listed.append(i == 0 ? "" : ", ").append(names[i]);
    }
    const std::string shown = shown_text(view_of(text.value()));
    return Failure{std::string(what) + " " + (v.isString() ? "\"" + shown + "\"" : shown) + " is not one of " + listed +
                   "\n"};
}

std::optional<Failure> check_options(const val& options, std::string_view what) {
    // Absent options are allowed; any other value that is not an object is refused.
    if (options.isUndefined() || options.isNull() || options.typeOf().strictlyEquals(val("object"))) return std::nullopt;
    return Failure{std::string(what) + " must be an object\n"};
}

val option(const val& options, const char* name) {
    // Absent options read as undefined for every name; other options are read through the "get"
    // helper.
    return options.isUndefined() || options.isNull() ? val::undefined() : values("get")(options, val(name));
}

}  // namespace bmp2screen

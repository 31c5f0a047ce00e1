// JavaScript values in and out of the module (embind): every read of a
// caller's value goes through values-pre.js, which catches, so that no
// exception unwinds the module's frames; and every call answers one object,
// { value, warnings } or { failure, warnings }, whose failure is the
// program's message without its line feed.
//
// Bytes cross by copies made with TypedArray.set and new Uint8Array, never
// through embind's strings, which take memory the module may not have: the
// module's own allocations are all checked.
#pragma once

#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/buffer.h"
#include "base/failure.h"
#include "base/shown_text.h"
#include "bitmap/mono_bitmap.h"
#include "wasm/memory_reserve.h"

namespace bmp2screen {

using emscripten::typed_memory_view;
using emscripten::val;

// One of values-pre.js's readers, by name.
val values(const char* helper);

// What values-pre.js answers for a value that threw as it was read.
bool unreadable(const val& v);
Failure unreadable_failure(std::string_view what);

// A JavaScript value as a number, as Number() takes it ("3" is 3); NaN
// where that throws.
double number_of(const val& v);

// A whole number from `least` to `most`, or why `v` is none: "WHAT V" and `range`.
Result<std::int64_t> whole_number(const val& v, std::string_view what, std::int64_t least, std::int64_t most,
                                  std::string_view range);

// `d` as a whole number that fits 32 bits without a sign, if it is one.
std::optional<std::uint32_t> whole_u32(double d);

// A picture's width or height as JavaScript gives it: a value that is no
// whole number is 0, which start_composer refuses as it refuses any side
// that no picture has, in the same order and words.
std::uint32_t picture_side(const val& v);

// A new Uint8Array over the bytes of an ArrayBuffer or of any typed array or
// DataView, empty for a detached one; undefined for anything else, null
// when JavaScript has no memory for it.
val byte_view(const val& v);

// The length of a Uint8Array that byte_view made.
std::uint64_t length_of(const val& bytes);

// Copies `bytes` (a Uint8Array that byte_view or values-pre.js made) into a
// block of the module's own; false when there is no room for it.
bool copy_in(Buffer<std::uint8_t>& to, const val& bytes);
bool copy_in(Buffer<char>& to, const val& bytes);

// The bytes that JavaScript handed over as `what`, copied in; `memory` when
// the module has no room for them (nothing of 2 GiB or more ever has).
Result<Buffer<std::uint8_t>> bytes_in(const val& v, std::string_view what, const Failure& memory);

// Any JavaScript value as text, as String() writes it, in UTF-8; `what`
// names it where reading it threw.
Result<Buffer<char>> text_in(const val& v, std::string_view what);

inline std::string_view view_of(const Buffer<char>& text) { return {text.data.get(), text.size}; }

// A copy of `bytes` for JavaScript, or the memory failure when it has no room.
Result<val> js_bytes(std::span<const std::uint8_t> bytes);
val js_text(std::string_view text);
// A message without its line feed.
val js_message(std::string_view message);
// ASCII text as a string, or the memory failure when JavaScript has no room.
Result<val> js_ascii(std::span<const std::uint8_t> text);
// Names as an array of strings.
val js_names(std::span<const std::string_view> names);

// What every call does around its own part: the memory held back for small
// allocations taken back first, the warnings collected, and the answer made.
struct Call {
    std::vector<std::string> warnings;
    WarningSink sink() {
        return [this](std::string_view warning) { warnings.emplace_back(warning); };
    }
    // The warnings so far, for a value that carries them.
    val warnings_list() const;
};

template <class Part>
val answer(const Part& part) {
    Call call;
    val out = val::object();
    Result<val> result = take_memory_reserve() ? part(call) : Result<val>(failure_of(image_memory_message));
    out.set("warnings", call.warnings_list());
    if (result.ok()) {
        out.set("value", result.value());
    } else {
        out.set("failure", js_message(result.failure().message));
    }
    return out;
}

// A choice by its name among `names`, or why `v` is none of them, in the
// fitter's words: `WHAT "V" is not one of A, B`.
Result<std::size_t> choice_of(const val& v, std::string_view what, std::span<const std::string_view> names);

// Options as an object, or none: undefined and null are none.
std::optional<Failure> check_options(const val& options, std::string_view what);

// A named option, undefined when there are no options.
val option(const val& options, const char* name);

// Runs a picture writer into memory; the bytes it wrote, or the memory failure.
template <class Write>
Result<val> written(Write&& write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (!out) return failure_of(image_memory_message);
    const bool ok = write(out);
    const bool closed = std::fclose(out) == 0;
    // open_memstream's block comes from malloc.
    Buffer<std::uint8_t> bytes;
    bytes.data.reset(reinterpret_cast<std::uint8_t*>(data));
    bytes.size = size;
    if (!ok || !closed) return failure_of(image_memory_message);
    return js_bytes({bytes.data.get(), bytes.size});
}

}  // namespace bmp2screen

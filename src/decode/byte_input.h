// Bytes read front to back, from memory or from an open file or pipe alike,
// so that each decoder serves a path, standard input and a buffer through
// the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "base/buffer.h"

namespace bmp2screen {

struct ByteInput {
    std::span<const std::uint8_t> memory;  // the bytes, when they are in memory
    std::FILE* file = nullptr;             // else the stream they come from
    // The first bytes, read ahead to tell the format; served before the rest.
    std::uint8_t head[64] = {};
    std::size_t head_size = 0, head_used = 0;
    std::uint64_t position = 0;  // bytes delivered so far
    bool failed = false;         // the stream reported an error, not its end
};

ByteInput memory_input(std::span<const std::uint8_t> bytes);
ByteInput file_input(std::FILE* file);  // `file` stays the caller's

// Copies up to `count` bytes into `dst`; fewer only at the end of the input
// or on a read error (then `failed` is set).
std::size_t read_bytes(ByteInput& in, std::uint8_t* dst, std::size_t count);

// Passes over `count` bytes; false when the input ends first.
bool skip_bytes(ByteInput& in, std::uint64_t count);

// The rest of the input, in a block of its exact size; false when memory
// runs out (what is read is bounded by the input).
bool read_rest(ByteInput& in, Buffer<std::uint8_t>& out);

// The first bytes (up to 64) without consuming them.
std::span<const std::uint8_t> peek_head(ByteInput& in);

}  // namespace bmp2screen

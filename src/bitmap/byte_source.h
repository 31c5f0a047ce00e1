// One way to pull bytes from a bitmap, whether it sits in memory or in a file,
// so that a single reader serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bitmap/buffer.h"

namespace bmp2screen {

struct ByteSource {
    void* context;
    std::uint64_t size;  // bytes the source holds
    // Copies up to `count` bytes from `offset` (below `size`) into `dst`; returns
    // how many were delivered.
    std::size_t (*read)(void* context, std::uint64_t offset, std::uint8_t* dst, std::size_t count);
};

// `bytes` must outlive the source.
ByteSource memory_source(std::span<const std::uint8_t>& bytes);

// Owns the open file; closed when it goes out of scope. A file that cannot
// be positioned (a pipe) is read whole into memory and served from there.
struct FileSource {
    std::FILE* file = nullptr;
    Buffer<std::uint8_t> contents;  // what a pipe delivered
    std::span<const std::uint8_t> view;
    ByteSource source{};

    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource();
};

enum class OpenResult { ok, cannot_open, out_of_memory };

OpenResult open_file_source(FileSource& out, const char* path);

// The whole of a file, or of an open stream, in memory with `spare` bytes
// of 0 after it (out.size counts them).
OpenResult load_file(const char* path, Buffer<std::uint8_t>& out, std::size_t spare);
bool load_stream(std::FILE* stream, Buffer<std::uint8_t>& out, std::size_t spare);

}  // namespace bmp2screen

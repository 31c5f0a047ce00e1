// One way to pull bytes from a bitmap, whether it sits in memory or in a file,
// so that a single reader serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "base/buffer.h"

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

// The file at `path` (UTF-8) open for reading bytes, or null. Windows opens
// it through its wide-character API, so that any name a user can type opens,
// not only those of the ANSI code page.
std::FILE* open_for_reading(const char* path);

}  // namespace bmp2screen

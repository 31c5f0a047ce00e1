// The one input of every reader: bytes in memory, in a file or coming down a
// pipe, taken where a reader wants them (ByteSource, the bitmap reader's) or
// front to back (ByteInput, the decoders'), so that each reader serves a
// path, standard input and a buffer through the same code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "base/buffer.h"
#include "base/failure.h"

namespace bmp2screen {

// The size of a source that cannot say how much it holds: a pipe, a
// terminal, a device.
inline constexpr std::uint64_t unknown_size = std::numeric_limits<std::uint64_t>::max();

struct ByteSource {
    std::span<const std::uint8_t> memory;  // the bytes, where `read` is null
    void* context = nullptr;
    std::uint64_t size = 0;  // bytes the source holds, or unknown_size
    // Copies up to `count` bytes from `offset` into `dst`; returns how many
    // were delivered, fewer where the source ends. A source of unknown size
    // reads forward only: besides its first stream_prefix bytes, what lies
    // before the furthest byte read so far is gone.
    std::size_t (*read)(void* context, std::uint64_t offset, std::uint8_t* dst, std::size_t count) = nullptr;
};

// Up to `count` bytes of `in` from `offset` into `dst`: how many came.
std::size_t read_at(const ByteSource& in, std::uint64_t offset, std::uint8_t* dst, std::size_t count);

// `bytes` must outlive the source.
ByteSource memory_source(std::span<const std::uint8_t> bytes);

// Bytes at the start of a stream kept for a second look: the headers and
// a colour table that lies among them.
inline constexpr std::size_t stream_prefix = 4096;

// A file read from start to end once, as a pipe delivers it.
struct StreamReading {
    std::FILE* file = nullptr;
    std::uint64_t position = 0;  // bytes taken from the file
    std::array<std::uint8_t, stream_prefix> prefix{};
    std::array<std::uint8_t, 4096> skipped{};  // where bytes passed over go
};

// Owns the open file, unless it is standard input; closed when it goes out
// of scope. A regular file is read where its bytes are wanted; anything else
// (a pipe, a device, standard input) from start to end once, so that memory
// follows what is read, never what follows it.
struct FileSource {
    std::FILE* file = nullptr;
    bool owned = true;
    StreamReading stream;
    ByteSource source{};

    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource();
};

// A source of unknown size over `reading`, which must outlive it.
ByteSource stream_source(StreamReading& reading);

// Bytes read front to back from a source, from memory or from an open file
// or pipe alike. It stays where it was made: `source` may point into it.
struct ByteInput {
    ByteSource source;
    StreamReading stream;    // a file's reading, when the bytes come from one
    std::uint64_t position = 0;  // bytes delivered so far
    bool failed = false;         // the file reported an error, not its end
    std::uint8_t head[64] = {};  // what peek_head saw

    explicit ByteInput(std::span<const std::uint8_t> bytes);
    explicit ByteInput(std::FILE* file);  // `file` stays the caller's
    ByteInput(const ByteInput&) = delete;
    ByteInput& operator=(const ByteInput&) = delete;
};

inline ByteInput memory_input(std::span<const std::uint8_t> bytes) { return ByteInput(bytes); }
inline ByteInput file_input(std::FILE* file) { return ByteInput(file); }

// Copies up to `count` bytes into `dst`; fewer only at the end of the input
// or on a read error (then `failed` is set).
std::size_t read_bytes(ByteInput& in, std::uint8_t* dst, std::size_t count);

// Passes over `count` bytes; false when the input ends first.
bool skip_bytes(ByteInput& in, std::uint64_t count);

// The rest of the input; false when memory runs out (what is read is
// bounded by the input).
bool read_rest(ByteInput& in, Buffer<std::uint8_t>& out);

// The first bytes (up to 64) without consuming them; at the start only.
std::span<const std::uint8_t> peek_head(ByteInput& in);

// The path that names standard input.
inline constexpr const char* standard_input_path = "-";

// Opens `path` into `out`; "-" is standard input. Refused, in bmp2screen's
// words, when it cannot be opened or names a folder.
std::optional<Failure> open_file_source(FileSource& out, const std::string& path);

// Up to `count` bytes from `offset` into `out`, which grows as they arrive,
// so that a source of unknown size buys no more memory than it delivers:
// out.size is how many came. Refused when memory ran out first.
std::optional<Failure> read_growing(const ByteSource& in, std::uint64_t offset, std::uint64_t count, Buffer<std::uint8_t>& out);

// How reading a stream in blocks ended: at its end, because the taker
// wanted no more, or at a read error.
enum class BlocksRead { ended, stopped, failed };

// Reads `stream` to its end into `block`, handing each block that came to
// `take` as it comes, until `take` returns false.
BlocksRead read_in_blocks(std::FILE* stream, std::span<char> block,
                          const std::function<bool(std::span<const char>)>& take);

// The file at `path` (UTF-8) open for reading bytes, or null. Windows opens
// it through its wide-character API, so that any name a user can type opens,
// not only those of the ANSI code page.
std::FILE* open_for_reading(const char* path);

}  // namespace bmp2screen

/*
 * Gives a file, standard input or memory one random-access reading interface, ByteSource, with a
 * total size or unknown_size. A regular file that can seek is read by offset. Anything else is
 * read as a forward-only stream that keeps a copy of its first stream_prefix bytes, so early
 * offsets can be read again. ByteInput adds a cursor over a source and records stream errors.
 * read_growing reads what is left into a buffer that doubles as it fills.
 */
#include "bitmap/byte_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/shown_text.h"
#include "base/wide_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#if defined(_WIN32)
// 64-bit seek and tell, so files past 2 GiB can be measured and read.
#define SEEK64 _fseeki64
#define TELL64 _ftelli64
#else
#define SEEK64 fseeko
#define TELL64 ftello
#endif

namespace bmp2screen {
namespace {

// The path is spliced in as data, never used as a format, and shown whole
// with what could forge a line escaped.
Failure cannot_open(std::string_view path) { return {"Unable to open file " + shown_text(path, whole) + "\n"}; }

// Seeks to the offset before every read, so reads may come in any order. An offset too large for
// the signed seek reads nothing.
std::size_t read_file(void* context, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    auto* file = static_cast<std::FILE*>(context);
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        SEEK64(file, static_cast<std::int64_t>(offset), SEEK_SET) != 0)
        return 0;
    return std::fread(dst, 1, count, file);
}

// Takes `count` bytes from the stream into `dst`, keeping those that fall
// within its first stream_prefix bytes.
std::size_t take(StreamReading& s, std::uint8_t* dst, std::size_t count) {
    const std::size_t got = std::fread(dst, 1, count, s.file);
    if (s.position < stream_prefix) {
        const auto n = std::min<std::size_t>(got, stream_prefix - static_cast<std::size_t>(s.position));
        std::memcpy(s.prefix.data() + s.position, dst, n);
    }
    s.position += got;
    return got;
}

// Offsets inside the kept prefix come from the copy. Offsets ahead are reached by reading and
// discarding. Offsets already passed and beyond the prefix give only what the prefix held.
std::size_t read_stream(void* context, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    auto& s = *static_cast<StreamReading*>(context);
    std::size_t delivered = 0;
    // What was kept of the start.
    const std::uint64_t kept = std::min<std::uint64_t>(s.position, stream_prefix);
    if (offset < kept) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kept - offset));
        std::memcpy(dst, s.prefix.data() + offset, n);
        delivered = n;
        offset += n;
    }
    if (delivered == count) return delivered;
    if (offset < s.position) return delivered;  // passed and not kept
    // Skipped bytes also go through take, so any part of them inside the prefix is kept.
    while (s.position < offset) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(offset - s.position, s.skipped.size()));
        // The stream ended before the requested offset, so only what came from the prefix is
        // returned.
        if (take(s, s.skipped.data(), n) < n) return delivered;
    }
    // Whatever the prefix could not supply is read straight from the stream, which now stands at
    // the requested offset.
    return delivered + take(s, dst + delivered, count - delivered);
}

}  // namespace

// A source without a read function is a block of memory.
std::size_t read_at(const ByteSource& in, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    if (in.read) return in.read(in.context, offset, dst, count);
    // An offset at or past the end reads nothing; otherwise the count is cut to what remains.
    if (offset >= in.memory.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, in.memory.size() - static_cast<std::size_t>(offset));
    if (n != 0) std::memcpy(dst, in.memory.data() + offset, n);
    return n;
}

ByteSource memory_source(std::span<const std::uint8_t> bytes) {
    ByteSource source;
    source.memory = bytes;
    source.size = bytes.size();
    return source;
}

// A stream's length is not known until it ends.
ByteSource stream_source(StreamReading& reading) {
    ByteSource source;
    source.context = &reading;
    source.size = unknown_size;
    source.read = read_stream;
    return source;
}

ByteInput::ByteInput(std::span<const std::uint8_t> bytes) : source(memory_source(bytes)) {}

// source points into this object's own stream member, so the object must stay where it was built
// while source is used.
ByteInput::ByteInput(std::FILE* file) {
    stream.file = file;
    source = stream_source(stream);
}

namespace {

// A short read is a failure only when the stream's error flag is set; reaching the end is not. A
// memory input has no file and never fails here.
void note_error(ByteInput& in) {
    if (in.stream.file && std::ferror(in.stream.file)) in.failed = true;
}

}  // namespace

// The cursor moves by what was read, so a short read leaves it just past the last byte received.
std::size_t read_bytes(ByteInput& in, std::uint8_t* dst, std::size_t count) {
    const std::size_t got = read_at(in.source, in.position, dst, count);
    in.position += got;
    if (got < count) note_error(in);
    return got;
}

// Skips through a 4 KiB scratch buffer and returns false as soon as a read gives nothing.
bool skip_bytes(ByteInput& in, std::uint64_t count) {
    std::uint8_t scrap[4096];
    while (count > 0) {
        const std::size_t n = read_bytes(in, scrap, static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scrap)));
        if (n == 0) return false;
        count -= n;
    }
    return true;
}

bool read_rest(ByteInput& in, Buffer<std::uint8_t>& out) {
    // For a stream, unknown_size less the cursor stands as an upper bound; the read stops at the
    // stream's end.
    const std::uint64_t left = in.source.size == unknown_size ? unknown_size - in.position : in.source.size - in.position;
    // Returns false only when memory could not be had; a short read still counts as success and
    // only stream errors are recorded.
    if (read_growing(in.source, in.position, left, out)) return false;
    in.position += out.size;
    note_error(in);
    return true;
}

// Reads into the head buffer without moving the cursor, so the same bytes are read again
// afterwards.
std::span<const std::uint8_t> peek_head(ByteInput& in) {
    const std::size_t got = read_at(in.source, in.position, in.head, sizeof in.head);
    if (got < sizeof in.head) note_error(in);
    return {in.head, got};
}

// Standard input is never owned, so it is never closed here.
FileSource::~FileSource() {
    if (file && owned) std::fclose(file);
}

std::FILE* open_for_reading(const char* path) {
#if defined(_WIN32)
    // The terminating NUL is converted too, so the wide path ends with one; strict mode turns a
    // path that is not UTF-8 into a refusal to open.
    const std::string_view name(path, std::strlen(path) + 1);  // its NUL too
    std::wstring wide(name.size(), L'\0');
    if (utf8_to_wide(name, wide.data(), static_cast<int>(wide.size()), true) <= 0) return nullptr;
    return _wfopen(wide.c_str(), L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

std::optional<Failure> open_file_source(FileSource& out, const std::string& path) {
    const bool standard_input = path == standard_input_path;
    std::FILE* file = standard_input ? stdin : open_for_reading(path.c_str());
    if (!file) return cannot_open(path);
    out.file = file;
    out.owned = !standard_input;
    // Standard input is never treated as a regular file, even when it is redirected from one.
    bool regular = !standard_input;
#if defined(_WIN32)
    // Binary mode stops Windows from translating line endings in the bytes read.
    if (standard_input) _setmode(_fileno(file), _O_BINARY);
#else
    // POSIX opens a folder for reading, but it holds no bytes to read;
    // Windows refuses to open one at all. A device such as /dev/zero seeks,
    // but its end is not where its bytes end.
    struct stat st {};
    if (fstat(fileno(file), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return cannot_open(path);
        regular = regular && S_ISREG(st.st_mode);
    }
#endif
    std::setvbuf(file, nullptr, _IONBF, 0);  // reads are few and go straight into their buffers
    // A seek to the end gives the size. Leaving the file there is harmless because read_file seeks
    // before every read.
    if (regular && SEEK64(file, 0, SEEK_END) == 0) {
        const auto end = TELL64(file);
        if (end >= 0) {
            out.source.context = file;
            out.source.size = static_cast<std::uint64_t>(end);
            out.source.read = read_file;
            return std::nullopt;
        }
    }
    // Clears any error left by the failed seek or tell, so a later ferror check does not take it
    // for a read error.
    std::clearerr(file);
    out.stream.file = file;
    out.source = stream_source(out.stream);
    return std::nullopt;
}

// Returns stopped when take refuses a block, and at the first short read returns failed or ended
// depending on the stream's error flag.
BlocksRead read_in_blocks(std::FILE* stream, std::span<char> block,
                          const std::function<bool(std::span<const char>)>& take) {
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), stream);
        if (got > 0 && !take(block.first(got))) return BlocksRead::stopped;
        if (got < block.size()) return std::ferror(stream) ? BlocksRead::failed : BlocksRead::ended;
    }
}

// Example: a count of 200 KiB grows the buffer to 64, then 128, then 200 KiB. The result holds the
// bytes read up to the first short read.
std::optional<Failure> read_growing(const ByteSource& in, std::uint64_t offset, std::uint64_t count, Buffer<std::uint8_t>& out) {
    out.data.reset();
    out.size = 0;
    constexpr std::uint64_t first = std::uint64_t{64} << 10;
    std::uint64_t capacity = 0;
    while (out.size < count) {
        if (out.size == capacity) {
            // Twice what came so far, never past what is asked for. realloc
            // moves a large block by remapping its pages, not by copying.
            const std::uint64_t grown = std::min(count, std::max(first, 2 * capacity));
            // A block larger than PTRDIFF_MAX is refused the same way as a failed allocation.
            void* block = grown <= static_cast<std::uint64_t>(PTRDIFF_MAX)
                              ? std::realloc(out.data.get(), static_cast<std::size_t>(grown))
                              : nullptr;
            if (!block) return failure_of(image_memory_message);
            // realloc has already freed or moved the old block, so the pointer is released rather
            // than freed a second time.
            static_cast<void>(out.data.release());
            out.data.reset(static_cast<std::uint8_t*>(block));
            capacity = grown;
        }
        const auto room = static_cast<std::size_t>(capacity - out.size);
        const std::size_t got = read_at(in, offset + out.size, out.data.get() + out.size, room);
        out.size += got;
        // A short read means the source has ended, so the reading stops with what it has.
        if (got < room) break;
    }
    return std::nullopt;
}

}  // namespace bmp2screen

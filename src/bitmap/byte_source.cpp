#include "bitmap/byte_source.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/wide_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#if defined(_WIN32)
#define SEEK64 _fseeki64
#define TELL64 _ftelli64
#else
#define SEEK64 fseeko
#define TELL64 ftello
#endif

namespace bmp2screen {
namespace {

std::size_t read_memory(void* context, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    const auto& bytes = *static_cast<std::span<const std::uint8_t>*>(context);
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(offset));
    if (n != 0) std::memcpy(dst, bytes.data() + offset, n);
    return n;
}

std::size_t read_file(void* context, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    auto* file = static_cast<std::FILE*>(context);
    if (SEEK64(file, static_cast<std::int64_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(dst, 1, count, file);
}

// Reads the rest of `file`, doubling the buffer as it fills, and leaves
// room for `spare` bytes after the data; a read error ends the data like the
// end of the file. False when memory runs out. out.size is the data's size.
bool read_whole(std::FILE* file, Buffer<std::uint8_t>& out, std::size_t spare = 0) {
    Buffer<std::uint8_t> grown;
    std::size_t used = 0;
    if (!allocate_buffer(out, 64 * 1024)) return false;
    for (;;) {
        used += std::fread(out.data.get() + used, 1, out.size - used, file);
        if (used + spare <= out.size && used < out.size) break;
        if (!allocate_buffer(grown, std::uint64_t{out.size} * 2)) return false;
        std::memcpy(grown.data.get(), out.data.get(), used);
        std::swap(out, grown);
    }
    out.size = used;
    return true;
}

}  // namespace

ByteSource memory_source(std::span<const std::uint8_t>& bytes) { return ByteSource{&bytes, bytes.size(), read_memory}; }

FileSource::~FileSource() {
    if (file) std::fclose(file);
}

std::FILE* open_for_reading(const char* path) {
#if defined(_WIN32)
    const std::string_view name(path, std::strlen(path) + 1);  // its NUL too
    std::wstring wide(name.size(), L'\0');
    if (utf8_to_wide(name, wide.data(), static_cast<int>(wide.size()), true) <= 0) return nullptr;
    return _wfopen(wide.c_str(), L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

OpenResult open_file_source(FileSource& out, const char* path) {
    std::FILE* file = open_for_reading(path);
    if (!file) return OpenResult::cannot_open;
    out.file = file;
#if !defined(_WIN32)
    // POSIX opens a directory for reading, but it holds no bytes to read;
    // Windows refuses to open one at all.
    struct stat st {};
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) return OpenResult::cannot_open;
#endif
    std::setvbuf(file, nullptr, _IONBF, 0);  // reads are few and go straight into their buffers
    if (SEEK64(file, 0, SEEK_END) == 0) {
        const auto end = TELL64(file);
        if (end >= 0) {
            out.source = ByteSource{file, static_cast<std::uint64_t>(end), read_file};
            return OpenResult::ok;
        }
    }
    std::clearerr(file);
    if (!read_whole(file, out.contents)) return OpenResult::out_of_memory;
    out.view = {out.contents.data.get(), out.contents.size};
    out.source = memory_source(out.view);
    return OpenResult::ok;
}

}  // namespace bmp2screen

#include "bitmap/byte_source.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

ByteSource memory_source(std::span<const std::uint8_t>& bytes) {
    return ByteSource{&bytes, bytes.size(), read_memory};
}

FileSource::~FileSource() {
    if (file) std::fclose(file);
}

bool open_file_source(FileSource& out, const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    out.file = file;
    if (SEEK64(file, 0, SEEK_END) != 0) return false;
    const auto end = TELL64(file);
    if (end < 0) return false;
    out.source = ByteSource{file, static_cast<std::uint64_t>(end), read_file};
    return true;
}

}  // namespace bmp2screen

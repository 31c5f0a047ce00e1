// A heap block allocated once at its exact size, left uninitialised because
// every byte is written before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bmp2screen {

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

template <class T>
struct Buffer {
    static_assert(std::is_trivially_copyable_v<T>);
    std::unique_ptr<T[], FreeBlock> data;
    std::size_t size = 0;
};

namespace detail {

// Large blocks on Linux come in transparent huge pages where the system
// allows them: first touching a 64 MiB document costs 32 page faults
// instead of 16384.
inline void* allocate_block(std::size_t bytes) {
#if defined(__linux__)
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    if (bytes >= 4 * huge_page && bytes <= std::numeric_limits<std::size_t>::max() - huge_page) {
        const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        void* block = std::aligned_alloc(huge_page, rounded);
        if (block) madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(bytes);
}

}  // namespace detail

// False when `count` does not fit the address space or the allocation is refused.
template <class T>
bool allocate_buffer(Buffer<T>& buffer, std::uint64_t count) {
    buffer.data.reset();
    buffer.size = 0;
    // No object may be larger than the largest pointer difference.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T);
    if (count > most) return false;
    if (count == 0) return true;
    void* block = detail::allocate_block(static_cast<std::size_t>(count) * sizeof(T));
    if (!block) return false;
    buffer.data.reset(static_cast<T*>(block));
    buffer.size = static_cast<std::size_t>(count);
    return true;
}

}  // namespace bmp2screen

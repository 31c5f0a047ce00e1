// A heap block allocated once at its exact size, left uninitialised because
// every byte is written before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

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

// A block of `bytes` bytes, or null; free it with std::free.
void* allocate_block(std::size_t bytes);

// False when `count` does not fit the address space or the allocation is refused.
template <class T>
bool allocate_buffer(Buffer<T>& buffer, std::uint64_t count) {
    buffer.data.reset();
    buffer.size = 0;
    // No object may be larger than the largest pointer difference.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T);
    if (count > most) return false;
    if (count == 0) return true;
    void* block = allocate_block(static_cast<std::size_t>(count) * sizeof(T));
    if (!block) return false;
    buffer.data.reset(static_cast<T*>(block));
    buffer.size = static_cast<std::size_t>(count);
    return true;
}

}  // namespace bmp2screen

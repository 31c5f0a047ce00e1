// A heap block allocated once at its exact size, left uninitialised because
// every byte is written before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace bmp2screen {

template <class T>
struct Buffer {
    std::unique_ptr<T[]> data;
    std::size_t size = 0;
};

// False when `count` does not fit the address space or the allocation is refused.
template <class T>
bool allocate_buffer(Buffer<T>& buffer, std::uint64_t count) {
    buffer.data.reset();
    buffer.size = 0;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    if (count == 0) return true;
    buffer.data.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    if (!buffer.data) return false;
    buffer.size = static_cast<std::size_t>(count);
    return true;
}

}  // namespace bmp2screen

// The module's operator new. Emscripten's own ends the module (abort) when
// malloc gives nothing, which would leave JavaScript with a RuntimeError
// instead of the program's memory message. Large blocks are all taken with
// allocate_buffer, which checks them; what comes through here are small
// ones (messages, warnings, lists), and a block held back for them lets
// the call that ran out finish and report its failure. Each call into the
// module takes the block back first (memory_reserve.h).
#include "wasm/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace bmp2screen {
namespace {

constexpr std::size_t reserve_size = std::size_t{1} << 20;
// Not a picture nor a result: room that malloc would otherwise hand out.
void* reserve = nullptr;

void* allocate(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size ? size : 1)) return block;
        if (!reserve) std::abort();
        std::free(reserve);
        reserve = nullptr;
    }
}

}  // namespace

bool take_memory_reserve() {
    if (!reserve) reserve = std::malloc(reserve_size);
    return reserve != nullptr;
}

}  // namespace bmp2screen

void* operator new(std::size_t size) { return bmp2screen::allocate(size); }
void* operator new[](std::size_t size) { return bmp2screen::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

/*
 * Routes expat's allocations through a per-thread count: CountedCall sets which ExpatMemory is in
 * force, and the three allocation functions charge and credit it, each block carrying its own size
 * so that freeing and resizing can give it back.
 */
#include "screen/expat_memory.h"

#include <cstdlib>
#include <cstring>

namespace bmp2screen {
namespace {

thread_local ExpatMemory* counted = nullptr;

// Each block starts with its size, one alignment unit before what expat gets.
constexpr std::size_t block_head = alignof(std::max_align_t);

void* expat_malloc(std::size_t size) {
    // With no call in force, or more than the cap leaves, the answer is null; comparing against
    // cap minus used cannot overflow where used plus size could.
    if (!counted || size > expat_memory_cap - counted->used) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(block_head + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    counted->used += size;
    return block + block_head;
}

void expat_free(void* p) {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - block_head;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    if (counted) counted->used -= size;
    std::free(block);
}

void* expat_realloc(void* p, std::size_t size) {
    if (!p) return expat_malloc(size);
    auto* block = static_cast<unsigned char*>(p) - block_head;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    // Only growth is charged, so a block that shrinks or keeps its size needs no room under the
    // cap.
    if (!counted || (size > old && size - old > expat_memory_cap - counted->used)) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, block_head + size));
    if (!moved) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    counted->used = counted->used - old + size;
    return moved + block_head;
}

}  // namespace

// The previous count is restored on destruction, so nested calls leave the outer one in force.
CountedCall::CountedCall(ExpatMemory& memory) : before_(counted) { counted = &memory; }
CountedCall::~CountedCall() { counted = before_; }

const XML_Memory_Handling_Suite expat_memory = {expat_malloc, expat_realloc, expat_free};

}  // namespace bmp2screen

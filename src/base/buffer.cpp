#include "base/buffer.h"

#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bmp2screen {

// Large blocks on Linux come in transparent huge pages where the system
// allows them: first touching a 64 MiB document costs 32 page faults
// instead of 16384.
void* allocate_block(std::size_t bytes) {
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

}  // namespace bmp2screen

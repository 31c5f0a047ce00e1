// Expat's memory, counted and capped: a document's shape never buys more
// than a fixed amount of it.
#pragma once

#include <expat.h>

#include <cstddef>

namespace bmp2screen {

// Expat's own memory for one document: its buffer, which holds the longest
// token whole, and its tag stack.
inline constexpr std::size_t expat_memory_cap = std::size_t{2} << 20;

// What one parser holds.
struct ExpatMemory {
    std::size_t used = 0;
};

// Expat's allocation functions take no context, so the count in force is the
// one of the parser whose call into expat is under way: one of these stands
// for the length of each such call, creating and freeing the parser included.
class CountedCall {
public:
    explicit CountedCall(ExpatMemory& memory);
    ~CountedCall();
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;

private:
    ExpatMemory* before_;
};

// For XML_ParserCreate_MM: blocks counted against the memory in force and
// refused past expat_memory_cap.
extern const XML_Memory_Handling_Suite expat_memory;

}  // namespace bmp2screen

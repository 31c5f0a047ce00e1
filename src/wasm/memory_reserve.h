// Room held back for the small allocations of a call into the module.
#pragma once

namespace bmp2screen {

// Takes the reserve back if a call spent it; false when memory is too short
// for it, and the call should be refused as out of memory.
bool take_memory_reserve();

}  // namespace bmp2screen

/*
 * Reads the Orientation tag from the first IFD of an EXIF payload, falling back to 1 (upright)
 * whenever it cannot be read. It also maps each pixel of the upright picture back to the stored
 * pixel that shows there.
 */
#include "decode/orientation.h"

#include <cstring>

namespace bmp2screen {

int exif_orientation(std::span<const std::uint8_t> b) {
    if (b.size() < 14 || std::memcmp(b.data(), "Exif\0\0", 6) != 0) return 1;
    const auto tiff = b.subspan(6);
    // "II" marks little-endian TIFF data and "MM" big-endian; any other pair gives upright.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto u16 = [&](std::uint64_t at) -> std::uint32_t {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    const auto u32 = [&](std::uint64_t at) -> std::uint64_t {
        return little ? std::uint64_t{u16(at)} | std::uint64_t{u16(at + 2)} << 16
                      : std::uint64_t{u16(at)} << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    // The first IFD's offset counts from the TIFF header, not from the payload's start.
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > tiff.size()) return 1;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Each entry takes 12 bytes, so entry 1 of an IFD at 8 starts at 22.
        const std::uint64_t e = ifd + 2 + std::uint64_t{i} * 12;
        if (e + 12 > tiff.size()) return 1;
        if (u16(e) == 0x0112) {
            // A SHORT, its value in the entry's first two bytes.
            const std::uint32_t value = u16(e) == 0x0112 && u16(e + 2) == 3 ? u16(e + 8) : 1;
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

void stored_position(int o, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, std::uint32_t& sx,
                     std::uint32_t& sy) {
    switch (o) {
        case 2: sx = w - 1 - x, sy = y; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sx = x, sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        // For a stored 4 x 3 picture shown 3 x 4, upright (0, 0) comes from stored (0, 2).
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        // Orientation 1, and any value outside 2 to 8, keeps the coordinates unchanged.
        default: sx = x, sy = y; break;
    }
}

}  // namespace bmp2screen

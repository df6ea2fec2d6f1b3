/*
 * Moves blocks of bytes between callers' buffers and the RAM image, both ways by the same clipping
 * steps.
 */
#include "snapshot/memory.h"

#include <algorithm>
#include <cstring>

namespace qelt {

std::size_t MemoryImage::copyIn(std::size_t offset, std::span<const std::uint8_t> data) {
    if (offset >= MEMORY_SIZE) return 0;
    // The check above keeps this subtraction from wrapping; offset 49,150 with 5 bytes gives 2.
    std::size_t n = std::min(data.size(), MEMORY_SIZE - offset);
    if (n) std::memcpy(bytes_.data() + offset, data.data(), n);
    return n;
}

std::size_t MemoryImage::copyOut(std::size_t offset, std::span<std::uint8_t> out) const {
    if (offset >= MEMORY_SIZE) return 0;
    std::size_t n = std::min(out.size(), MEMORY_SIZE - offset);
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

}  // namespace qelt

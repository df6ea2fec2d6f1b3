// decompressZ80Block over arbitrary block data and start pages. The first byte picks where
// the block starts; the block may expand past FFFFh, which writeByte drops. The page it
// leaves must survive compressZ80Page and expanding again unchanged.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "snapshot/snapshot_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static qelt::MemoryImage memory;
    static qelt::MemoryImage copy;
    const std::int32_t starts[] = {0x4000, 0x8000, 0xC000, 0xFFF0};
    const std::int32_t start = starts[data[0] & 3];
    // Nothing below the start address is ever written: mark the byte before it.
    if (start > qelt::MEMORY_START) memory.writeByte(start - 1, 0x5A);
    qelt::decompressZ80Block(memory, std::span(data + 1, size - 1), start);
    if (start > qelt::MEMORY_START && memory.readByte(start - 1) != 0x5A) __builtin_trap();

    // The round trip of the page the block began in.
    const std::int32_t page = std::min<std::int32_t>(start, 0xC000);
    const std::vector<std::uint8_t> packed = qelt::compressZ80Page(memory, page);
    qelt::decompressZ80Block(copy, packed, page);
    const std::size_t offset = static_cast<std::size_t>(page - qelt::MEMORY_START);
    if (!std::equal(memory.bytes().begin() + offset, memory.bytes().begin() + offset + 0x4000,
                    copy.bytes().begin() + offset))
        __builtin_trap();
    return 0;
}

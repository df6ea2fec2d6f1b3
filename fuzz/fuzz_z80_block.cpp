// decompressZ80Block over arbitrary block data and start pages.
#include "fuzz/fuzz_common.h"
#include "snapshot/snapshot_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static qelt::MemoryImage memory;
    const std::int32_t starts[] = {0x4000, 0x8000, 0xC000, 0xFFF0};
    qelt::decompressZ80Block(memory, std::span(data + 1, size - 1), starts[data[0] & 3]);
    return 0;
}

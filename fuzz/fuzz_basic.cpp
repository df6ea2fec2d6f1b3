// The line builders that read Spectrum structures out of arbitrary memory: the BASIC
// program, its variables, the system variables, the memory map and the UDG grid. The input
// is laid over the system variables and the area after them, and again at C000h, where
// PROG, VARS and UDG may point.
#include <algorithm>

#include "fuzz/fuzz_common.h"
#include "report/report.h"
#include "spectrum/listings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qelt::fuzz::Harness h;
    h.app.memory.clear();
    h.app.memory.copyIn(0x5C00 - qelt::MEMORY_START, std::span(data, size));
    h.app.memory.copyIn(0xC000 - qelt::MEMORY_START, std::span(data, std::min<std::size_t>(size, 0x4000)));
    h.app.snapshot.stackPointer = size ? data[0] << 8 | data[size / 2] : 0;
    // The options come from the last byte, so that each run builds every listing once.
    const std::uint8_t k = size ? data[size - 1] : 0;
    (void)qelt::formatBasicProgram(h.app.memory, k & 1, k & 2, k & 4 ? 78 : 38);
    (void)qelt::formatBasicVariables(h.app.memory, k & 8 ? 78 : 40);
    (void)qelt::formatSystemVariables(h.app.memory, k & 16 ? 78 : 40);
    if (qelt::formatMemoryMap(h.app.memory, h.app.snapshot.stackPointer).size() != 16) __builtin_trap();
    (void)qelt::userGraphicsLines(h.app.memory);
    return 0;
}

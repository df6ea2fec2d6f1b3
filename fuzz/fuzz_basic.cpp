// The line builders that read Spectrum structures out of arbitrary memory: the BASIC
// program, its variables, the system variables, the memory map and the UDG grid. The input
// is laid over the system variables and the area after them, and again at C000h, where
// PROG, VARS and UDG may point.
#include <algorithm>

#include "report/report.h"
#include "spectrum/listings.h"
#include "tables/system_variables.h"

namespace {
constexpr std::size_t VARIABLE_LINES = 500;
constexpr std::int32_t PROGRAM_BYTES = 0x2000;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qelt::MemoryImage memory;
    memory.clear();
    memory.copyIn(0x5C00 - qelt::MEMORY_START, std::span(data, size));
    memory.copyIn(0xC000 - qelt::MEMORY_START, std::span(data, std::min<std::size_t>(size, 0x4000)));
    const std::int32_t stackPointer = size ? data[0] << 8 | data[size / 2] : 0;
    // A program area of up to 8 KB: enough for lines of every length and for areas that run
    // into the end of memory, but not tens of kilobytes of zeros listed at every run.
    const std::int32_t prog = memory.readWord(qelt::sysvar::PROG);
    if (memory.readWord(qelt::sysvar::VARS) - prog > PROGRAM_BYTES) {
        memory.writeByte(qelt::sysvar::VARS, (prog + PROGRAM_BYTES) & 0xFF);
        memory.writeByte(qelt::sysvar::VARS + 1, (prog + PROGRAM_BYTES) >> 8 & 0xFF);
    }
    // The options come from the last byte, so that each run builds every listing once.
    const std::uint8_t k = size ? data[size - 1] : 0;
    (void)qelt::formatBasicProgram(memory, k & 1, k & 2, k & 4 ? 78 : 38);
    // The first lines of the variables are enough to reach every kind: an area of a few
    // kilobytes can list as millions of lines, which would make a run take seconds.
    (void)qelt::formatBasicVariables(memory, k & 8 ? 78 : 40, VARIABLE_LINES);
    (void)qelt::formatSystemVariables(memory, k & 16 ? 78 : 40);
    if (qelt::formatMemoryMap(memory, stackPointer).size() != 16) __builtin_trap();
    (void)qelt::userGraphicsLines(memory);
    return 0;
}

// Line builders for the Spectrum's own structures: system variables, memory map, BASIC
// program and BASIC variables. The screens show the lines in lists; the report writes the
// same lines at a wider width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/memory.h"
#include "snapshot/registers.h"

namespace qelt {

// System variables, table order, wrapped to `wrap` characters (40 on screen, 78 in the report).
std::vector<std::string> formatSystemVariables(const MemoryImage& memory, int wrap);

// The sixteen lines of the memory map; the stack pointer bounds the spare space and the stacks.
std::vector<std::string> formatMemoryMap(const MemoryImage& memory, std::int32_t stackPointer);

// The BASIC program from PROG to VARS - 1; lines split at `lineWidth` (38 on screen, 78 in
// the report).
std::vector<std::string> formatBasicProgram(const MemoryImage& memory, bool showCodes, bool formatLines,
                                            int lineWidth);
// Where a BASIC line stands in the lines of formatBasicProgram: the index of its first
// display line, its address and its number.
struct BasicLinePlace {
    std::size_t firstLine = 0;
    std::int32_t address = 0;
    int number = 0;
};
// The same lines, with the place of every BASIC line that gave one, in program order.
std::vector<std::string> formatBasicProgram(const MemoryImage& memory, bool showCodes, bool formatLines,
                                            int lineWidth, std::vector<BasicLinePlace>& places);
// The same lines one by one, each handed to `emit` as soon as it is built, so that a
// listing written as it comes needs no string of its own for every line.
void listBasicProgram(const MemoryImage& memory, bool showCodes, bool formatLines, int lineWidth,
                      const std::function<void(std::string_view)>& emit);

// The variables area, wrapped to `wrap` characters (40 on screen, 78 in the report).
std::vector<std::string> formatBasicVariables(const MemoryImage& memory, int wrap);
// The same lines one by one, each handed to `emit` as soon as it is built; when `emit`
// returns false the listing ends there and nothing more is built. An area of a few kilobytes
// can hold millions of lines (an array of many dimensions), so a listing that is shown or
// written as it comes need not hold them all.
void listBasicVariables(const MemoryImage& memory, int wrap, const std::function<bool(std::string&&)>& emit);
// At most the first `maxLines` lines; when there are more, a last line says that only those
// are shown.
std::vector<std::string> formatBasicVariables(const MemoryImage& memory, int wrap, std::size_t maxLines);

// The registers of a snapshot, one line a register or a pair of them (at most 40 characters):
// PC (and whether a .SNA's came off the stack), SP, AF, BC, DE and HL beside their alternates,
// IX and IY, I and R, IM and the interrupt flip-flops, the flags set in F and F', the border,
// and the T-state within the frame where the file keeps it.
std::vector<std::string> formatRegisters(const std::optional<Z80Registers>& registers);

}  // namespace qelt

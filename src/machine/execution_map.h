// Code execution maps: which addresses an instruction started at, read from the maps of a
// trace and of other tools (those SkoolKit's sna2ctl.py --map reads), and the runs of whole
// instructions they make of a memory image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "snapshot/memory.h"

namespace qelt {

struct ExecutionMap {
    // 65,536 counts by address: how often an instruction started there, 1 where the map
    // says only that one did, 0 where none did.
    std::vector<std::uint32_t> counts = std::vector<std::uint32_t>(0x10000);
    std::string format;  // what it was read as, for messages: "a Fuse profile", ...
};

struct MapReading {
    std::optional<ExecutionMap> map;
    std::string error;  // when there is none: why
};

// A map in any of the forms it is found in:
//  - text lines "0xXXXX,COUNT" (a trace's map, the Fuse profiler's; the count may be missing);
//  - text lines "$XXXX" with anything after a blank (SkoolKit's and other tools' logs);
//  - 8,192 bytes of one bit an address, address 8n + k in bit k of byte n;
//  - 65,536 bytes of one byte an address, bit 0 set where an instruction started.
// Text may end its lines with LF or CR LF and have blank lines; any other line, or an
// address past FFFFh, refuses the map (the error names the line).
MapReading readExecutionMap(std::span<const std::uint8_t> data);
// The same for a regular file.
MapReading readExecutionMapFile(const std::string& path);

struct MemoryRange {
    std::int32_t start = 0;
    std::int32_t end = 0;  // inclusive
    bool operator==(const MemoryRange&) const = default;
};

// The runs of whole instructions that start where `executed` (65,536 counts) is not 0,
// decoded from `memory` as the Z80 runs them, within first-last: instructions that touch or
// overlap make one run; an instruction is cut at `last`.
std::vector<MemoryRange> executedCode(const MemoryImage& memory, std::span<const std::uint32_t> executed,
                                      std::int32_t first = MEMORY_START, std::int32_t last = MEMORY_END);

}  // namespace qelt

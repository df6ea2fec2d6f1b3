// One open snapshot: its memory image, what its file held besides, and its annotation tables.
// They know nothing of the console; the screens' AppState holds one.
#pragma once

#include <cstdint>

#include "annotations/tables.h"
#include "snapshot/memory.h"
#include "snapshot/state.h"

namespace qelt {

// What the core reads and what loading, editing and saving change.
struct Document {
    MemoryImage memory;
    SnapshotState snapshot;
    AnnotationTables annotations;

    int readByte(std::int32_t address) const { return memory.readByte(address); }
    void writeByte(std::int32_t address, int value) { memory.writeByte(address, value); }
    int readWord(std::int32_t address) const { return memory.readWord(address); }
};

}  // namespace qelt

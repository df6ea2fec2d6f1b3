// The records of an open snapshot: its memory image, what the file held besides, and its
// annotation tables. They know nothing of the console; the screens' AppState extends them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/memory.h"
#include "snapshot/registers.h"
#include "tables/hex.h"

namespace qelt {

struct SnapshotState {
    std::string snapshotFileName;       // the file as opened on disk (path as given)
    std::string snapshotExtension = ".SNA";  // ".SNA" or ".Z80", fixed at start-up
    std::vector<std::uint8_t> z80Header;       // 30 bytes, kept for saving
    std::vector<std::uint8_t> z80ExtraHeader;  // the extra header as read (25, 56 or 57 bytes)
    std::int32_t stackPointer = 0;
    std::optional<Z80Registers> registers;  // those of the snapshot loaded, if any
    bool unsavedChanges = false;
};

inline constexpr int MAX_ANNOTATIONS = 100;

// Addresses are kept as numbers; they are written as hexadecimal where they are shown.
struct AddressLabel {
    std::int32_t address = 0;  // 0000h-FFFFh
    std::string label;         // 1-10 characters as typed (longer when loaded from elsewhere)
};

struct RangeDescription {
    std::int32_t start = 0;   // 0000h-FFFFh
    std::int32_t end = 0;     // not below start when typed; a file written elsewhere may differ
    std::string description;  // as typed
};

// The range as the screens and the report show it: "XXXX-YYYY".
inline std::string rangeText(const RangeDescription& d) { return hex4(d.start) + "-" + hex4(d.end); }

struct AnnotationTables {
    std::vector<AddressLabel> addressLabels;
    std::vector<RangeDescription> codeDescriptions;
    std::vector<RangeDescription> dataDescriptions;
    void clear() {
        addressLabels.clear();
        codeDescriptions.clear();
        dataDescriptions.clear();
    }
};

// One open snapshot: what the core reads and what loading, editing and saving change.
struct Document {
    MemoryImage memory;
    SnapshotState snapshot;
    AnnotationTables annotations;

    int readByte(std::int32_t address) const { return memory.readByte(address); }
    void writeByte(std::int32_t address, int value) { memory.writeByte(address, value); }
    int readWord(std::int32_t address) const { return memory.readWord(address); }
};

}  // namespace qelt

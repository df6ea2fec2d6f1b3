// The program's state records, held together in one AppState that every screen receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "snapshot/memory.h"

namespace qelt {

struct SnapshotState {
    std::string snapshotFileName;       // the file as opened on disk (path as given)
    std::string snapshotExtension = ".SNA";  // ".SNA" or ".Z80", fixed at start-up
    std::vector<std::uint8_t> z80Header;       // 30 bytes, kept for saving
    std::vector<std::uint8_t> z80ExtraHeader;  // the extra header as read (25, 56 or 57 bytes)
    std::int32_t stackPointer = 0;
    bool unsavedChanges = false;
    bool reportRunning = false;
};

enum class ViewMode { Assembly = 1, Hex = 2, Dump = 3 };

struct BrowserState {
    std::int32_t topAddress = MEMORY_START;
    ViewMode viewMode = ViewMode::Assembly;
    bool dumpFilter = false;
    std::vector<std::uint8_t> searchTerm;  // the bytes of the current match while searching
    std::int32_t searchMatchAddress = 0;
};

inline constexpr int MAX_ANNOTATIONS = 100;

struct AddressLabel {
    std::string address;  // four upper-case hex digits
    std::string label;    // 1-10 characters as typed (longer when loaded from elsewhere)
};

struct RangeDescription {
    std::string range;        // "XXXX-YYYY"
    std::string description;  // as typed
};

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

struct AppState {
    explicit AppState(Console& c) : console(c) {}
    Console& console;
    MemoryImage memory;
    SnapshotState snapshot;
    BrowserState browser;
    AnnotationTables annotations;

    int readByte(std::int32_t address) const { return memory.readByte(address); }
    void writeByte(std::int32_t address, int value) { memory.writeByte(address, value); }
    int readWord(std::int32_t address) const { return memory.readWord(address); }
};

}  // namespace qelt

// What an open snapshot's file held besides its memory image, kept for saving it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/registers.h"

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

}  // namespace qelt

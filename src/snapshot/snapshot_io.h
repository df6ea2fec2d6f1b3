// Reading and writing .SNA and .Z80 snapshots into and out of the memory image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "snapshot/state.h"

namespace qelt {

enum class LoadOutcome {
    Loaded,   // the memory image and header values come from the file
    Refused,  // a .Z80 file of version 1 or of another machine; the image is unchanged
    Failed,   // the file could not be read; `error` says why; the image is unchanged
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::string error;
};

// Loads snapshotFileName in the format of snapshotExtension. Clears unsavedChanges and
// reportRunning. Does not touch the annotations or the screen.
LoadResult loadFromSnapshot(AppState& app);

// Expands one .Z80 memory block into the image from `startAddress` on, through writeByte.
void decompressZ80Block(MemoryImage& memory, std::span<const std::uint8_t> data, std::int32_t startAddress);

// The compressed form of the 16,384 image bytes from `startAddress` on.
std::vector<std::uint8_t> compressZ80Page(const MemoryImage& memory, std::int32_t startAddress);

// Writes the image back into snapshotFileName in its format (temporary file and rename).
// Returns "" on success or the reason it failed; on failure the file is unchanged.
std::string saveSnapshot(AppState& app);

}  // namespace qelt

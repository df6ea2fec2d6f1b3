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

// Loads snapshotFileName in the format of snapshotExtension (".SNA" or ".Z80", any case).
// On Loaded: the image holds what the file supplies (a short .SNA fills only the start; a
// longer one gives its first 49,152 bytes), stackPointer is set, for .Z80 z80Header (30
// bytes) and z80ExtraHeader (the extra header with its length word: 25, 56 or 57 bytes) are
// kept, and unsavedChanges and reportRunning are cleared. On Refused (.Z80 version 1, a
// machine other than 48K, an unknown extra-header length) and Failed (unreadable, or too
// short to hold its header) nothing in the image or in SnapshotState changes.
// Does not touch the annotations or the screen.
LoadResult loadFromSnapshot(Document& document);

// Expands one .Z80 memory block into the image from `startAddress` on, through writeByte.
void decompressZ80Block(MemoryImage& memory, std::span<const std::uint8_t> data, std::int32_t startAddress);

// The compressed form of the 16,384 image bytes from `startAddress` on.
std::vector<std::uint8_t> compressZ80Page(const MemoryImage& memory, std::int32_t startAddress);

// Writes the image back into snapshotFileName in its format (temporary file and rename).
// .SNA: the file keeps its length and header; the image replaces the bytes after the header
// as far as the file reaches (a 128K .SNA keeps everything past the 48K image). .Z80: the
// headers as loaded, then the blocks of pages 4, 5 and 8. Returns "" on success (and clears
// unsavedChanges) or the reason it failed; on failure the file and the flag are unchanged.
std::string saveSnapshot(Document& document);

}  // namespace qelt

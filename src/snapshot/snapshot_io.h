// The .SNA and .Z80 snapshot formats: reading bytes into the memory image and the headers
// kept for saving, and writing them back as bytes. Opening and saving the snapshot's own
// file (loadFromSnapshot, saveSnapshot) is a thin layer over these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/memory.h"
#include "snapshot/registers.h"
#include "snapshot/state.h"

namespace qelt {

enum class SnapshotFormat { Sna, Z80 };

// The bytes of a .SNA file before its memory image (registers and border).
inline constexpr std::size_t SNA_HEADER_SIZE = 27;

// ".Z80" in any case is the .Z80 format; anything else is .SNA.
SnapshotFormat snapshotFormat(std::string_view extension);

// The format of a file whose name does not tell it, from its size and its first 32 bytes
// (fewer when it is shorter): 49,179 bytes is a 48K .SNA; a .Z80 has PC in its header, or a
// PC of 0 and an extra header of 23, 54 or 55 bytes after it. nullopt when it is neither.
std::optional<SnapshotFormat> snapshotFormatByContent(std::span<const std::uint8_t> head, std::uint64_t size);

enum class LoadOutcome {
    Loaded,   // the memory image and header values come from the file
    Refused,  // a .Z80 file of version 1 or of another machine; the image is unchanged
    Failed,   // the file could not be read; `error` says why; the image is unchanged
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::string error;  // why it was refused or failed; never empty then
};

// The reason given for every refused .Z80 file.
inline constexpr std::string_view Z80_REFUSAL = "only 48K .Z80 files of version 2 or 3 are read";

// What a snapshot holds besides its memory.
struct SnapshotHeaders {
    std::int32_t stackPointer = 0;
    std::vector<std::uint8_t> z80Header;       // .Z80: the 30 bytes of the main header
    std::vector<std::uint8_t> z80ExtraHeader;  // .Z80: the extra header with its length word
    Z80Registers registers;                    // a .SNA's PC popped from its stack
};

struct SnapshotReading : LoadResult {
    SnapshotHeaders headers;  // when Loaded; for a .SNA the .Z80 headers stay empty
};

// Reads a snapshot held in `data`. On Loaded the image holds what the file supplies: a
// short .SNA fills only the start of it (the rest keeps its bytes), a longer one gives its
// first 49,152 bytes; .Z80 blocks of pages 4, 5 and 8 are expanded over their pages. On
// Refused (.Z80 version 1, a machine other than 48K, an unknown extra-header length) and
// Failed (too short to hold its header) the image is unchanged.
SnapshotReading decodeSnapshot(std::span<const std::uint8_t> data, SnapshotFormat format,
                               MemoryImage& memory);

// Expands one .Z80 memory block into the image from `startAddress` on, as writeByte writes.
void decompressZ80Block(MemoryImage& memory, std::span<const std::uint8_t> data, std::int32_t startAddress);

// The compressed form of the 16,384 image bytes from `startAddress` on.
std::vector<std::uint8_t> compressZ80Page(const MemoryImage& memory, std::int32_t startAddress);

// A .Z80 file: the headers as given, then the compressed blocks of pages 4, 5 and 8.
std::vector<std::uint8_t> encodeZ80(const MemoryImage& memory, std::span<const std::uint8_t> header,
                                    std::span<const std::uint8_t> extraHeader);

// A .SNA file as it stands (`file`) with the image over the bytes after its 27-byte header,
// as far as the file reaches: its length, its header and anything past the 48K image stay.
std::vector<std::uint8_t> encodeSna(std::vector<std::uint8_t> file, const MemoryImage& memory);

// The 30-byte main header and the 56-byte extra header (length word 54) of a version 3
// .Z80 file of a 48K Spectrum holding these registers.
std::vector<std::uint8_t> z80Version3Header(const Z80Registers& registers);

// A whole version 3 .Z80 file of a 48K Spectrum: z80Version3Header, then pages 4, 5 and
// 8, each compressed, or stored as it is (length word FFFFh) where compressing would not
// make it shorter.
std::vector<std::uint8_t> encodeZ80Version3(const MemoryImage& memory, const Z80Registers& registers);

// Loads snapshot.snapshotFileName in the format of snapshotExtension through decodeSnapshot
// into `memory`. On Loaded the headers and the registers are kept in `snapshot` and
// unsavedChanges is cleared; otherwise nothing in the image or in `snapshot` changes. A file
// that cannot be read fails with the system's reason.
LoadResult loadFromSnapshot(MemoryImage& memory, SnapshotState& snapshot);

// Writes the image back into snapshotFileName in its format (temporary file and rename):
// encodeSna over the file as it stands, or encodeZ80 with the headers as loaded. Returns ""
// on success (and clears unsavedChanges) or the reason it failed; on failure the file and
// the flag are unchanged.
std::string saveSnapshot(const MemoryImage& memory, SnapshotState& snapshot);

}  // namespace qelt

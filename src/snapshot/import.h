// Snapshots the program does not read itself (.szx, .z80 of every version and machine, 128K
// .sna, .sp, .snp, .zxs, .sit, .slt, ...), read through libspectrum and turned into the 48K
// view a 48K program sees, with a .Z80 version 3 header that carries what a 48K header holds.
// libspectrum is used in this module only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "snapshot/memory.h"
#include "snapshot/snapshot_io.h"
#include "snapshot/state.h"

namespace qelt {

struct ImportedSnapshot {
    std::string machine;  // libspectrum's name of the machine, "Spectrum 128K" say
    MemoryImage memory;   // 4000h-FFFFh as a 48K program sees it
    Z80Registers registers;
    int pageAtC000 = -1;            // the 16K page at C000h for a machine with paged memory, else -1
    bool pagedIn = true;            // whether pageAtC000 is the page the machine had paged in
    std::vector<int> pagesLeftOut;  // the snapshot's RAM pages that are not in the 48K view
    bool sixteenK = false;          // a 16K machine: zeros from 8000h
    // What the user must know about the conversion, one sentence each (empty for a 48K
    // machine): which page was taken, which pages are left out, a 16K machine's zeros.
    // `leftOutWhere` in them names where the pages are not ("the output", a file name).
    std::vector<std::string> notes;
};

struct ImportResult {
    std::optional<ImportedSnapshot> snapshot;
    std::string error;  // why there is none: libspectrum's reason, or a machine with no 48K view
};

// Reads `data` (the whole file; `fileName` helps libspectrum tell the format) as libspectrum
// does. `bank` puts that 16K page at C000h instead of the one the machine has paged in; it
// is refused for machines without paged memory and for pages the snapshot does not hold.
// `leftOutWhere` ends the note about the pages that are not kept ("the output", say).
ImportResult importSnapshot(std::span<const std::uint8_t> data, const std::string& fileName,
                            std::optional<int> bank = std::nullopt,
                            const std::string& leftOutWhere = "the imported memory");

// The same for a file guardedFile (import_guards.h) has looked at already, with libspectrum
// ready: a caller that has read it as something else first does not read it again. Its bytes
// may be changed.
struct GuardedFile;
ImportResult importSnapshot(GuardedFile& file, std::optional<int> bank = std::nullopt,
                            const std::string& leftOutWhere = "the imported memory");

// The same for a file on disk, found whatever the case of its name; a file that cannot be
// read gives its reason.
ImportResult importSnapshotFile(const std::string& path, std::optional<int> bank = std::nullopt,
                                const std::string& leftOutWhere = "the imported memory");

// The value of --bank: a page number 0-63 in decimal, or nullopt.
std::optional<int> parseBankNumber(const std::string& text);

// Puts an imported snapshot into the program as if its .Z80 version 3 file had been loaded:
// the image, both headers, the stack pointer and the .Z80 format; the flags are cleared.
void useImported(MemoryImage& memory, SnapshotState& snapshot, const ImportedSnapshot& imported);

}  // namespace qelt

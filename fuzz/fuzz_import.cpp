// The import of other snapshots over arbitrary bytes: what libspectrum makes of them, turned
// into the 48K view. The last byte of the input picks the name the file is given (libspectrum
// takes the extension as a hint) and the --bank page; the rest is the file. An import either
// gives a snapshot whose version 3 .Z80 reads back as the same memory, or says why not.
#include <array>
#include <optional>
#include <span>
#include <string>

#include "snapshot/import.h"
#include "snapshot/snapshot_io.h"

// libspectrum 1.5 loses an empty block of its own whenever it expands one byte of .z80 data
// (its first allocation for the output is of no bytes, then replaced): a leak inside the
// library, which the import cannot reach, and which would end every run that finds it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libspectrum.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::array<const char*, 16> NAMES = {
        "game.szx", "game.z80",    "game.sna",   "game.sp", "game.snp", "game.zxs", "game.sit", "game.slt",
        "game.snx", "game.mgtsnp", "game.plusd", "game",    "GAME.SZX", "GAME.Z80", "GAME.SNA", "game.tap"};
    const std::uint8_t pick = data[size - 1];
    const std::optional<int> bank = pick >> 4 ? std::optional<int>((pick >> 4) - 1) : std::nullopt;
    const qelt::ImportResult r = qelt::importSnapshot(std::span(data, size - 1), NAMES[pick & 15], bank);
    if (!r.snapshot) {
        if (r.error.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<std::uint8_t> z80 = qelt::encodeZ80Version3(r.snapshot->memory, r.snapshot->registers);
    static qelt::MemoryImage back;
    back.clear();
    const qelt::SnapshotReading read = qelt::decodeSnapshot(z80, qelt::SnapshotFormat::Z80, back);
    if (read.outcome != qelt::LoadOutcome::Loaded || back.bytes() != r.snapshot->memory.bytes())
        __builtin_trap();
    return 0;
}

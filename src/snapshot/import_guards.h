// What the import checks and mends before libspectrum reads a file, where libspectrum 1.5
// would hang, crash or read memory that is not the file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// The most a packed file may unpack to, far more than any snapshot.
inline constexpr std::size_t LARGEST_UNPACKED = 16u << 20;

// libspectrum 1.5 never finishes reading a bzip2 file that is cut short (it waits for the
// rest of the stream for ever): such a file is unpacked here, whole, and what it holds is
// what libspectrum is given. "" when that is done (or the data is not bzip2); else why not.
std::string bunzipInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// libspectrum 1.5 dereferences a null pointer reading a gzip file whose header it cannot make
// sense of (reserved flags set, 19 bytes in all): a gzip file is unpacked here, as far as
// 16 MB, and what it holds is what libspectrum is given. "" when that is done (or the data is
// not gzip); else why not.
std::string gunzipInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// The name of what a packed file holds, as libspectrum would take it: "game.z80.gz" ->
// "game.z80". A name without such an extension stands as it is.
std::string withoutPackedExtension(const std::string& name);

// A file as libspectrum is to be given it: a gzip or bzip2 file unpacked here (by the two
// above) and named without its .gz or .bz2, any other file as it is; either way followed by
// READ_GUARD zeros, because libspectrum's readers read on past the end of a file shorter
// than the header they expect (a .z80 file of 4 bytes is read as far as its 87th), and what
// they find there is then nothing rather than whatever memory follows. The length they are
// told is `size`, the file's own. The zeros reach as far as any 16-bit length in a header.
inline constexpr std::size_t READ_GUARD = 0x10000;
struct GuardedFile {
    std::vector<std::uint8_t> bytes;  // `size` bytes of the file, then the zeros
    std::size_t size = 0;
    std::string name;
    std::string error;  // why the packed file could not be unpacked ("" when it was)
    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};
GuardedFile guardedFile(std::span<const std::uint8_t> data, const std::string& name);

// libspectrum 1.5 keeps a .z80 block that expands to fewer than 16,384 bytes as a page that
// short, which it or the import would then copy 16K out of: such a block is refused here.
// gzip and bzip2 files are unpacked before this; one packed again inside them, or a zip
// file, cannot be looked into. "" when the file may be read.
std::string z80BlockProblem(std::span<const std::uint8_t> data);

// libspectrum 1.5 copies the memory of a .sp file to its start address counted from the
// beginning of its 48K buffer, not from 4000h: memory from 4000h lands 16K too high (at
// 8000h), and memory that runs past C000h (as in every file of the whole 48K) is written
// beyond the buffer's end, over whatever lies there. The copy it is given says a start 4000h
// lower, which puts the memory where the file says; `end` is the address after it. "" when
// that is done; else why the file cannot be read. A packed file cannot be looked into here.
std::string placeSpMemory(std::vector<std::uint8_t>& file, int& end);

}  // namespace qelt

// What the import checks and mends before libspectrum reads a file, where libspectrum 1.5
// would hang, crash or read memory that is not the file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <libspectrum.h>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// A file as libspectrum is to be given it: unpacked here from every gzip, bzip2 and zip layer
// it is packed in (files/packed_file.h; libspectrum 1.5 never finishes reading a bzip2 file
// that is cut short, dereferences a null pointer on some gzip headers, and unpacks a zip
// member to whatever size its directory says), named as what is inside, with the kind
// libspectrum takes it for; and followed by READ_GUARD zeros, because libspectrum's readers
// read on past the end of a file shorter than the header they expect (a .z80 file of 4 bytes
// is read as far as its 87th), and what they find there is then nothing rather than whatever
// memory follows. The length they are told is `size`, the file's own. The zeros reach as far
// as any 16-bit length in a header. Of a zip file the first member named as a snapshot or a
// tape (or a packed file) is taken.
inline constexpr std::size_t READ_GUARD = 0x10000;
struct GuardedFile {
    std::vector<std::uint8_t> bytes;  // `size` bytes of the file, then the zeros
    std::size_t size = 0;
    std::string name;
    // What libspectrum takes it for; `identified` false (its message kept) when it cannot tell.
    bool identified = false;
    libspectrum_id_t type = LIBSPECTRUM_ID_UNKNOWN;
    libspectrum_class_t kind = LIBSPECTRUM_CLASS_UNKNOWN;
    std::string error;  // why the file cannot be given to libspectrum ("" when it can)
    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};
// libspectrum must be ready (initLibspectrum).
GuardedFile guardedFile(std::span<const std::uint8_t> data, const std::string& name);

// libspectrum 1.5 keeps a .z80 block that expands to fewer than 16,384 bytes as a page that
// short, which it or the import would then copy 16K out of: such a block is refused here.
// "" when the file may be read.
std::string z80BlockProblem(std::span<const std::uint8_t> data);

// libspectrum 1.5 copies the memory of a .sp file to its start address counted from the
// beginning of its 48K buffer, not from 4000h: memory from 4000h lands 16K too high (at
// 8000h), and memory that runs past C000h (as in every file of the whole 48K) is written
// beyond the buffer's end, over whatever lies there. The copy it is given says a start 4000h
// lower, which puts the memory where the file says; `end` is the address after it. "" when
// that is done; else why the file cannot be read.
std::string placeSpMemory(std::vector<std::uint8_t>& file, int& end);

}  // namespace qelt

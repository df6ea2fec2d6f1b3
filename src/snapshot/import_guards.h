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
// `size()` bytes followed by READ_GUARD zeros, in memory of their own. The zeros are pages
// the system hands out zero-filled and nobody writes: only the pages of the bytes are ever
// touched, unless a reader does go on past them.
class GuardedBytes {
public:
    GuardedBytes() = default;
    explicit GuardedBytes(std::span<const std::uint8_t> bytes);
    ~GuardedBytes();
    GuardedBytes(GuardedBytes&& other) noexcept;
    GuardedBytes& operator=(GuardedBytes&& other) noexcept;

    std::uint8_t* data() { return bytes_ ? bytes_ : ZEROS; }
    const std::uint8_t* data() const { return bytes_ ? bytes_ : ZEROS; }
    std::size_t size() const { return size_; }

private:
    // What an empty one holds: the zeros alone.
    static std::uint8_t ZEROS[READ_GUARD];
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

struct GuardedFile {
    GuardedBytes bytes;  // `size` bytes of the file, then the zeros
    std::size_t size = 0;
    std::string name;
    // What libspectrum takes it for; `identified` false (its message kept) when it cannot tell.
    bool identified = false;
    libspectrum_id_t type = LIBSPECTRUM_ID_UNKNOWN;
    libspectrum_class_t kind = LIBSPECTRUM_CLASS_UNKNOWN;
    // What libspectrum last said while it looked at the file (lastLibspectrumMessage), so that
    // a reader that comes after another can start from where the looking left it.
    std::string message;
    std::string error;  // why the file cannot be given to libspectrum ("" when it can)
    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};
// libspectrum must be ready (initLibspectrum).
GuardedFile guardedFile(std::span<const std::uint8_t> data, const std::string& name);
// The same with libspectrum made ready first: `error` says why when it cannot be loaded.
GuardedFile guardedFileWithLibrary(std::span<const std::uint8_t> data, const std::string& name);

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
std::string placeSpMemory(std::span<std::uint8_t> file, int& end);

}  // namespace qelt

#include "snapshot/import_guards.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "files/packed_file.h"
#include "snapshot/libspectrum_library.h"
#include "tables/hex.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr std::size_t PAGE_SIZE = 0x4000;

}  // namespace

namespace {

// Whether libspectrum takes a file of this name (its contents unknown) for a snapshot or a
// tape. A packed name is not shown to it: it would unpack nothing to find out what is inside.
bool snapshotOrTapeName(const std::string& name) {
    static const std::uint8_t NOTHING[READ_GUARD] = {};
    for (std::string_view packed : {".GZ", ".BZ2", ".ZIP"})
        if (name.size() > packed.size() && toUpper(std::string_view(name).substr(name.size() - packed.size())) == packed)
            return true;
    libspectrum_id_t type = LIBSPECTRUM_ID_UNKNOWN;
    libspectrum_class_t kind = LIBSPECTRUM_CLASS_UNKNOWN;
    return lib().libspectrum_identify_file_with_class(&type, &kind, name.c_str(), NOTHING, 0) ==
               LIBSPECTRUM_ERROR_NONE &&
           (kind == LIBSPECTRUM_CLASS_SNAPSHOT || kind == LIBSPECTRUM_CLASS_TAPE);
}

}  // namespace

std::uint8_t GuardedBytes::ZEROS[READ_GUARD] = {};

GuardedBytes::GuardedBytes(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
    // Whole pages of the system's, which come zero-filled.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    mapped_ = (size_ + READ_GUARD + page - 1) / page * page;
    void* memory = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<std::uint8_t*>(memory);
    if (size_) std::memcpy(bytes_, bytes.data(), size_);
}

GuardedBytes::~GuardedBytes() {
    if (bytes_) ::munmap(bytes_, mapped_);
}

GuardedBytes::GuardedBytes(GuardedBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

GuardedBytes& GuardedBytes::operator=(GuardedBytes&& other) noexcept {
    if (this != &other) {
        if (bytes_) ::munmap(bytes_, mapped_);
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

GuardedFile guardedFile(std::span<const std::uint8_t> data, const std::string& name) {
    GuardedFile out;
    lastLibspectrumMessage().clear();
    // A file that is not packed is guarded as it is, without a copy of its own first.
    UnpackedFile unpacked;
    std::span<const std::uint8_t> inside = data;
    out.name = name;
    if (data.empty() || packedLayer(data, name)) {
        unpacked = unpackLayers(data, name, snapshotOrTapeName);
        out.name = std::move(unpacked.name);
        if (!unpacked.error.empty()) {
            out.error = std::move(unpacked.error);
            out.message = lastLibspectrumMessage();
            return out;
        }
        inside = unpacked.bytes;
    }
    out.bytes = GuardedBytes(inside);
    out.size = out.bytes.size();
    out.identified = lib().libspectrum_identify_file_with_class(&out.type, &out.kind, out.name.c_str(),
                                                                out.bytes.data(), out.size) == LIBSPECTRUM_ERROR_NONE;
    if (out.kind == LIBSPECTRUM_CLASS_COMPRESSED) out.error = "it is packed in a way that is not read here";
    out.message = lastLibspectrumMessage();
    return out;
}

GuardedFile guardedFileWithLibrary(std::span<const std::uint8_t> data, const std::string& name) {
    if (std::string problem; !initLibspectrum(&problem)) {
        GuardedFile out;
        out.error = cannotLoad(LIBSPECTRUM_FILE, LIBSPECTRUM_PACKAGE, problem);
        return out;
    }
    return guardedFile(data, name);
}

// libspectrum 1.5 keeps a .z80 block that expands to fewer than 16,384 bytes as a page that
// short, which it or the import would then copy 16K out of: such a block is refused here.
// gzip and bzip2 files are unpacked before this; one packed again inside them, or a zip
// file, cannot be looked into. "" when the file may be read.
std::string z80BlockProblem(std::span<const std::uint8_t> data) {
    constexpr std::size_t HEADER = 30;
    // Version 1 (a PC in the main header) is one block of 48K, which libspectrum checks.
    if (data.size() < HEADER + 2 || (data[6] | data[7] << 8) != 0) return "";
    std::size_t pos = HEADER + 2 + static_cast<std::size_t>(data[30] | data[31] << 8);
    // Blocks: length word, page, data; FFFFh is 16,384 bytes as they are. Beyond the end of
    // the file, or past an empty block of page 0 (the level data of a .slt file), libspectrum
    // reads no more pages. (It also loses memory of its own for a block of one byte.)
    while (pos + 3 <= data.size()) {
        const std::size_t length = data[pos] | data[pos + 1] << 8;
        const int page = data[pos + 2];
        if (length == 0xFFFF) {
            pos += 3 + PAGE_SIZE;
            continue;
        }
        if ((length == 0 && page == 0) || pos + 3 + length > data.size()) break;
        // The bytes it expands to; a group cut short at the end adds none.
        std::size_t expanded = 0;
        for (std::size_t i = pos + 3, end = pos + 3 + length; i < end;) {
            if (data[i] == 0xED && i + 1 < end && data[i + 1] == 0xED) {
                if (i + 3 >= end) break;
                expanded += data[i + 2];
                i += 4;
            } else {
                ++expanded;
                ++i;
            }
        }
        if (expanded < PAGE_SIZE)
            return "its block of page " + std::to_string(page) + " expands to " + std::to_string(expanded) +
                   (expanded == 1 ? " byte" : " bytes") + ", not 16,384: the file is damaged";
        pos += 3 + length;
    }
    return "";
}

// libspectrum 1.5 copies the memory of a .sp file to its start address counted from the
// beginning of its 48K buffer, not from 4000h: memory from 4000h lands 16K too high (at
// 8000h), and memory that runs past C000h (as in every file of the whole 48K) is written
// beyond the buffer's end, over whatever lies there. The copy it is given says a start 4000h
// lower, which puts the memory where the file says; `end` is the address after it. "" when
// that is done; else why the file cannot be read. A packed file cannot be looked into here.
std::string placeSpMemory(std::span<std::uint8_t> file, int& end) {
    if (file.size() < 6 || file[0] != 'S' || file[1] != 'P')
        return "it does not start as a .sp file does (\"SP\", a length and a start address)";
    const int length = file[2] | file[3] << 8;
    const int start = file[4] | file[5] << 8;
    if (start < 0x4000 || start + length > 0x10000)
        return "its memory (" + std::to_string(length) + " bytes from " + hex4(start) +
               "h) is not inside 4000h-FFFFh";
    end = start + length;
    const int shifted = start - 0x4000;
    file[4] = static_cast<std::uint8_t>(shifted & 0xFF);
    file[5] = static_cast<std::uint8_t>(shifted >> 8);
    return "";
}

}  // namespace qelt

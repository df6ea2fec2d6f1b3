#include "snapshot/import_guards.h"

#include "files/gzip.h"
#include "snapshot/libspectrum_library.h"
#include "tables/hex.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr std::size_t PAGE_SIZE = 0x4000;

}  // namespace

// libspectrum 1.5 never finishes reading a bzip2 file that is cut short (it waits for the
// rest of the stream for ever): such a file is unpacked here, whole, and what it holds is
// what libspectrum is given. "" when that is done (or the data is not bzip2); else why not.
std::string bunzipInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    if (data.size() < 3 || data[0] != 'B' || data[1] != 'Z' || data[2] != 'h') return "";
    if (!lib().BZ2_bzBuffToBuffDecompress) return "a bzip2 file cannot be checked without libbz2";
    std::vector<std::uint8_t> unpacked(LARGEST_UNPACKED);
    unsigned length = static_cast<unsigned>(unpacked.size());
    char* source = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    const int result = lib().BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked.data()), &length, source,
                                                    static_cast<unsigned>(data.size()), 0, 0);
    if (result == -8) return "the bzip2 data unpacks to more than 16 MB";  // BZ_OUTBUFF_FULL
    if (result == -7) return "the bzip2 data is cut short";                // BZ_UNEXPECTED_EOF
    if (result != 0) return "the bzip2 data is damaged (libbz2 error " + std::to_string(result) + ")";
    if (length == 0) return "the bzip2 data holds nothing";
    unpacked.resize(length);
    out = std::move(unpacked);
    return "";
}

// libspectrum 1.5 dereferences a null pointer reading a gzip file whose header it cannot make
// sense of (reserved flags set, 19 bytes in all): a gzip file is unpacked here, as far as
// 16 MB, and what it holds is what libspectrum is given. "" when that is done (or the data is
// not gzip); else why not.
std::string gunzipInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    if (!isGzip(data)) return "";
    std::string problem;
    std::optional<std::vector<std::uint8_t>> unpacked = gunzip(data, LARGEST_UNPACKED, &problem);
    if (!unpacked) return problem;
    if (unpacked->empty()) return "the gzip data holds nothing";
    out = std::move(*unpacked);
    return "";
}

// The name of what a packed file holds, as libspectrum would take it: "game.z80.gz" ->
// "game.z80". A name without such an extension stands as it is.
GuardedFile guardedFile(std::span<const std::uint8_t> data, const std::string& name) {
    GuardedFile out;
    out.name = name;
    out.error = bunzipInto(data, out.bytes);
    if (out.error.empty() && out.bytes.empty()) out.error = gunzipInto(data, out.bytes);
    if (!out.error.empty()) return out;
    if (out.bytes.empty())
        out.bytes.assign(data.begin(), data.end());
    else
        out.name = withoutPackedExtension(name);
    out.size = out.bytes.size();
    out.bytes.resize(out.size + READ_GUARD, 0);
    return out;
}

std::string withoutPackedExtension(const std::string& name) {
    for (std::string_view ext : {".GZ", ".BZ2"})
        if (name.size() > ext.size() &&
            toUpper(std::string_view(name).substr(name.size() - ext.size())) == ext)
            return name.substr(0, name.size() - ext.size());
    return name;
}

// libspectrum 1.5 keeps a .z80 block that expands to fewer than 16,384 bytes as a page that
// short, which it or the import would then copy 16K out of: such a block is refused here.
// gzip and bzip2 files are unpacked before this; one packed again inside them, or a zip
// file, cannot be looked into. "" when the file may be read.
std::string z80BlockProblem(std::span<const std::uint8_t> data) {
    const bool packed =
        (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) ||
        (data.size() >= 3 && data[0] == 'B' && data[1] == 'Z' && data[2] == 'h') ||
        (data.size() >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4);
    if (packed)
        return "a packed .z80 file is not read: libspectrum could keep a damaged block of it as a short page";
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
std::string placeSpMemory(std::vector<std::uint8_t>& file, int& end) {
    if (file.size() < 6 || file[0] != 'S' || file[1] != 'P')
        return "a packed .sp file is not read: libspectrum would put its memory at the wrong addresses";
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

#include "snapshot/import.h"

#include <dlfcn.h>
#include <libspectrum.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "files/files.h"
#include "snapshot/snapshot_io.h"
#include "tables/hex.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr std::size_t PAGE_SIZE = 0x4000;
// libspectrum keeps at most this many 16K RAM pages (a Pentagon 1024 has 64).
constexpr int MAX_PAGES = 64;
// Zeros after the file's bytes, as far as any 16-bit length in a snapshot header reaches.
constexpr std::size_t READ_GUARD = 0x10000;

// libspectrum, loaded the first time a file is imported: it brings a dozen libraries of its
// own (glib, gcrypt, audio codecs), which every other run of the program would map at start
// for nothing. Only the declarations of its header are used here.
#define QELT_LIBSPECTRUM_FUNCTIONS(X) \
    X(identify_file_with_class)       \
    X(init)                           \
    X(machine_capabilities)           \
    X(machine_name)                   \
    X(snap_a)                         \
    X(snap_a_)                        \
    X(snap_alloc)                     \
    X(snap_bc)                        \
    X(snap_bc_)                       \
    X(snap_de)                        \
    X(snap_de_)                       \
    X(snap_f)                         \
    X(snap_f_)                        \
    X(snap_free)                      \
    X(snap_hl)                        \
    X(snap_hl_)                       \
    X(snap_i)                         \
    X(snap_iff1)                      \
    X(snap_iff2)                      \
    X(snap_im)                        \
    X(snap_ix)                        \
    X(snap_iy)                        \
    X(snap_machine)                   \
    X(snap_out_128_memoryport)        \
    X(snap_out_plus3_memoryport)      \
    X(snap_out_ula)                   \
    X(snap_pages)                     \
    X(snap_pc)                        \
    X(snap_r)                         \
    X(snap_read)                      \
    X(snap_sp)                        \
    X(snap_tstates)

struct Libspectrum {
#define QELT_LIBSPECTRUM_POINTER(name) decltype(&::libspectrum_##name) name;
    QELT_LIBSPECTRUM_FUNCTIONS(QELT_LIBSPECTRUM_POINTER)
#undef QELT_LIBSPECTRUM_POINTER
    libspectrum_error_function_t* error_function;
    const int* capability128Memory;
    const int* capabilityPent1024Memory;
    const int* capabilityPent512Memory;
    const int* capabilityPlus3Memory;
    const int* capabilityScorpMemory;
    // libbz2's one-call decompressor, which libspectrum brings with it (nullptr without it).
    int (*bzBuffToBuffDecompress)(char* dest, unsigned* destLength, char* source, unsigned sourceLength,
                                  int small, int verbosity);
    // zlib's inflate, which libspectrum brings with it too (nullptr without it).
    int (*zlibInflateInit2)(z_streamp stream, int windowBits, const char* version, int streamSize);
    int (*zlibInflate)(z_streamp stream, int flush);
    int (*zlibInflateEnd)(z_streamp stream);
};

constexpr const char* LIBSPECTRUM_FILE = "libspectrum.so.8";

// The loaded library, or nullptr when it is not installed or lacks a name used here.
const Libspectrum* loadLibspectrum() {
    static const Libspectrum* const loaded = []() -> const Libspectrum* {
        static Libspectrum lib{};
        void* handle = ::dlopen(LIBSPECTRUM_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        bool complete = true;
        auto resolve = [&](auto& pointer, const std::string& name) {
            void* symbol = ::dlsym(handle, name.c_str());
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
            complete = complete && symbol != nullptr;
        };
#define QELT_LIBSPECTRUM_RESOLVE(name) resolve(lib.name, "libspectrum_" #name);
        QELT_LIBSPECTRUM_FUNCTIONS(QELT_LIBSPECTRUM_RESOLVE)
#undef QELT_LIBSPECTRUM_RESOLVE
        resolve(lib.error_function, "libspectrum_error_function");
        resolve(lib.capability128Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_128_MEMORY");
        resolve(lib.capabilityPent1024Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_PENT1024_MEMORY");
        resolve(lib.capabilityPent512Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_PENT512_MEMORY");
        resolve(lib.capabilityPlus3Memory, "LIBSPECTRUM_MACHINE_CAPABILITY_PLUS3_MEMORY");
        resolve(lib.capabilityScorpMemory, "LIBSPECTRUM_MACHINE_CAPABILITY_SCORP_MEMORY");
        const bool required = complete;
        resolve(lib.bzBuffToBuffDecompress, "BZ2_bzBuffToBuffDecompress");
        resolve(lib.zlibInflateInit2, "inflateInit2_");
        resolve(lib.zlibInflate, "inflate");
        resolve(lib.zlibInflateEnd, "inflateEnd");
        return required ? &lib : nullptr;
    }();
    return loaded;
}

// The library's functions, once importSnapshot has found it loaded.
const Libspectrum& lib() { return *loadLibspectrum(); }

// libspectrum reports failures through one global function; the last message of the call
// in progress is kept here. The program is single-threaded.
std::string& lastLibspectrumMessage() {
    static std::string message;
    return message;
}

libspectrum_error keepMessage(libspectrum_error error, const char* format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    std::string message = text;
    // "libspectrum_sna_read_data: SP invalid (0x2000)": the function's name is no use to a user.
    auto colon = message.find(": ");
    if (colon != std::string::npos && message.find(' ') > colon) message.erase(0, colon + 2);
    if (error != LIBSPECTRUM_ERROR_WARNING) lastLibspectrumMessage() = message;
    return error;
}

// False when libspectrum is not there to be used.
bool initLibspectrum() {
    static const bool ready = [] {
        if (!loadLibspectrum()) return false;
        *lib().error_function = keepMessage;
        lib().init();
        return true;
    }();
    return ready;
}

struct SnapFree {
    void operator()(libspectrum_snap* s) const { lib().snap_free(s); }
};

std::string classText(libspectrum_class_t c) {
    switch (c) {
        case LIBSPECTRUM_CLASS_TAPE:
            return "a tape";
        case LIBSPECTRUM_CLASS_RECORDING:
            return "an input recording";
        case LIBSPECTRUM_CLASS_SCREENSHOT:
            return "a screenshot";
        case LIBSPECTRUM_CLASS_CARTRIDGE_TIMEX:
        case LIBSPECTRUM_CLASS_CARTRIDGE_IF2:
            return "a cartridge";
        case LIBSPECTRUM_CLASS_MICRODRIVE:
            return "a microdrive cartridge";
        case LIBSPECTRUM_CLASS_HARDDISK:
            return "a hard disk image";
        case LIBSPECTRUM_CLASS_DISK_PLUS3:
        case LIBSPECTRUM_CLASS_DISK_TRDOS:
        case LIBSPECTRUM_CLASS_DISK_OPUS:
        case LIBSPECTRUM_CLASS_DISK_PLUSD:
        case LIBSPECTRUM_CLASS_DISK_DIDAKTIK:
        case LIBSPECTRUM_CLASS_DISK_GENERIC:
            return "a disk image";
        default:
            return "a file of another kind";
    }
}

// "1", "1 and 3", "1, 3 and 4"; a run of three or more pages as "8 to 63".
std::string listOfPages(const std::vector<int>& pages) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (j - i >= 2) {
            parts.push_back(std::to_string(pages[i]) + " to " + std::to_string(pages[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k) parts.push_back(std::to_string(pages[k]));
        }
        i = j + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
        out += parts[i];
    }
    return out;
}

// The page a machine with paged memory has at C000h, from its paging ports.
int pagedInAtC000(libspectrum_snap* snap, int capabilities) {
    const int port7ffd = lib().snap_out_128_memoryport(snap);
    const int port1ffd = lib().snap_out_plus3_memoryport(snap);
    if ((capabilities & *lib().capabilityPlus3Memory) && (port1ffd & 0x01)) {
        // All-RAM configurations: 0, 1, 2, 3 / 4, 5, 6, 7 / 4, 5, 6, 3 / 4, 7, 6, 3.
        return ((port1ffd >> 1) & 0x03) == 1 ? 7 : 3;
    }
    int page = port7ffd & 0x07;
    if (capabilities & *lib().capabilityScorpMemory) page |= (port1ffd & 0x10) >> 1;
    if (capabilities & (*lib().capabilityPent512Memory | *lib().capabilityPent1024Memory))
        page |= (port7ffd & 0xC0) >> 3;
    return page;
}

Z80Registers registersOf(libspectrum_snap* snap) {
    auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
    Z80Registers r;
    r.a = lib().snap_a(snap);
    r.f = lib().snap_f(snap);
    r.bc = lib().snap_bc(snap);
    r.de = lib().snap_de(snap);
    r.hl = lib().snap_hl(snap);
    r.aAlt = lib().snap_a_(snap);
    r.fAlt = lib().snap_f_(snap);
    r.bcAlt = lib().snap_bc_(snap);
    r.deAlt = lib().snap_de_(snap);
    r.hlAlt = lib().snap_hl_(snap);
    r.ix = lib().snap_ix(snap);
    r.iy = lib().snap_iy(snap);
    r.sp = lib().snap_sp(snap);
    r.pc = lib().snap_pc(snap);
    r.i = lib().snap_i(snap);
    r.r = lib().snap_r(snap);
    r.iff1 = lib().snap_iff1(snap) != 0;
    r.iff2 = lib().snap_iff2(snap) != 0;
    r.interruptMode = byte(lib().snap_im(snap) & 0x03);
    r.border = byte(lib().snap_out_ula(snap) & 0x07);
    r.tstates = lib().snap_tstates(snap);
    return r;
}

// The most a packed file may unpack to, far more than any snapshot.
constexpr std::size_t LARGEST_UNPACKED = 16u << 20;

// libspectrum 1.5 never finishes reading a bzip2 file that is cut short (it waits for the
// rest of the stream for ever): such a file is unpacked here, whole, and what it holds is
// what libspectrum is given. "" when that is done (or the data is not bzip2); else why not.
std::string bunzipInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    if (data.size() < 3 || data[0] != 'B' || data[1] != 'Z' || data[2] != 'h') return "";
    if (!lib().bzBuffToBuffDecompress) return "a bzip2 file cannot be checked without libbz2";
    std::vector<std::uint8_t> unpacked(LARGEST_UNPACKED);
    unsigned length = static_cast<unsigned>(unpacked.size());
    char* source = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    const int result = lib().bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked.data()), &length, source,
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
    if (data.size() < 2 || data[0] != 0x1F || data[1] != 0x8B) return "";
    if (!lib().zlibInflateInit2 || !lib().zlibInflate || !lib().zlibInflateEnd)
        return "a gzip file cannot be checked without zlib";
    z_stream stream{};
    // 15 + 16: a window of 32K and a gzip header.
    if (lib().zlibInflateInit2(&stream, 15 + 16, ZLIB_VERSION, static_cast<int>(sizeof stream)) != Z_OK)
        return "a gzip file cannot be checked: zlib would not start";
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    std::vector<std::uint8_t> unpacked;
    std::vector<Bytef> piece(64 * 1024);
    int result = Z_OK;
    while (result == Z_OK && unpacked.size() <= LARGEST_UNPACKED) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        result = lib().zlibInflate(&stream, Z_NO_FLUSH);
        unpacked.insert(unpacked.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
    }
    lib().zlibInflateEnd(&stream);
    if (unpacked.size() > LARGEST_UNPACKED) return "the gzip data unpacks to more than 16 MB";
    if (result == Z_BUF_ERROR) return "the gzip data is cut short";
    if (result != Z_STREAM_END) return "the gzip data is damaged (zlib error " + std::to_string(result) + ")";
    if (unpacked.empty()) return "the gzip data holds nothing";
    out = std::move(unpacked);
    return "";
}

// The name of what a packed file holds, as libspectrum would take it: "game.z80.gz" ->
// "game.z80". A name without such an extension stands as it is.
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

}  // namespace

ImportResult importSnapshot(std::span<const std::uint8_t> data, const std::string& fileName,
                            std::optional<int> bank, const std::string& leftOutWhere) {
    auto failure = [](std::string reason) {
        ImportResult r;
        r.error = std::move(reason);
        return r;
    };
    if (!initLibspectrum())
        return failure(std::string("the import needs libspectrum (") + LIBSPECTRUM_FILE +
                       ", Debian package libspectrum8), which cannot be loaded");
    lastLibspectrumMessage().clear();
    auto libspectrumReason = [](const char* fallback) {
        const std::string& m = lastLibspectrumMessage();
        return m.empty() ? std::string(fallback) : "libspectrum: " + m;
    };

    // libspectrum's readers read on past the end of a file shorter than the header they
    // expect (a .z80 file of 4 bytes is read as far as its 87th): they are given the file
    // followed by zeros, so that what they find there is nothing rather than whatever memory
    // follows. The length they are told is the file's own.
    // A gzip or bzip2 file is unpacked here, and what it holds goes on in its place.
    std::vector<std::uint8_t> guarded;
    std::string name = fileName;
    if (std::string problem = bunzipInto(data, guarded); !problem.empty()) return failure(problem);
    if (guarded.empty()) {
        if (std::string problem = gunzipInto(data, guarded); !problem.empty()) return failure(problem);
    }
    if (guarded.empty())
        guarded.assign(data.begin(), data.end());
    else
        name = withoutPackedExtension(fileName);
    const std::size_t size = guarded.size();
    guarded.resize(size + READ_GUARD, 0);
    data = std::span<const std::uint8_t>(guarded.data(), size);

    libspectrum_id_t type = LIBSPECTRUM_ID_UNKNOWN;
    libspectrum_class_t kind = LIBSPECTRUM_CLASS_UNKNOWN;
    if (lib().identify_file_with_class(&type, &kind, name.c_str(), data.data(), data.size()) !=
        LIBSPECTRUM_ERROR_NONE)
        return failure(libspectrumReason("libspectrum cannot tell what kind of file it is"));
    // A file libspectrum does not know at all is left to its reader, which says so in its words.
    if (type != LIBSPECTRUM_ID_UNKNOWN && kind != LIBSPECTRUM_CLASS_SNAPSHOT)
        return failure("not a snapshot: libspectrum reads it as " + classText(kind));
    if (type == LIBSPECTRUM_ID_SNAPSHOT_Z80) {
        if (std::string problem = z80BlockProblem(data); !problem.empty()) return failure(problem);
    }
    int spEnd = 0;  // a .sp file: the address after its memory
    if (type == LIBSPECTRUM_ID_SNAPSHOT_SP) {
        if (std::string problem = placeSpMemory(guarded, spEnd); !problem.empty()) return failure(problem);
    }

    std::unique_ptr<libspectrum_snap, SnapFree> snap(lib().snap_alloc());
    // The type is left to libspectrum again, so that a zip file is unpacked first.
    if (lib().snap_read(snap.get(), data.data(), data.size(), LIBSPECTRUM_ID_UNKNOWN, name.c_str()) !=
        LIBSPECTRUM_ERROR_NONE)
        return failure(libspectrumReason("libspectrum cannot read it"));

    ImportResult result;
    ImportedSnapshot& out = result.snapshot.emplace();
    libspectrum_machine machine = lib().snap_machine(snap.get());
    // libspectrum calls a .sp file 16K by where its memory ends in the header it was given,
    // 4000h lower than the file's: memory that ends past 8000h is a 48K machine's.
    if (machine == LIBSPECTRUM_MACHINE_16 && spEnd > 0x8000) machine = LIBSPECTRUM_MACHINE_48;
    const int capabilities = lib().machine_capabilities(machine);
    out.machine = lib().machine_name(machine);
    out.registers = registersOf(snap.get());

    std::vector<int> present;
    for (int p = 0; p < MAX_PAGES; ++p)
        if (lib().snap_pages(snap.get(), p)) present.push_back(p);
    auto has = [&](int p) { return p >= 0 && p < MAX_PAGES && lib().snap_pages(snap.get(), p) != nullptr; };
    auto copyPage = [&](int page, std::int32_t address) {
        out.memory.copyIn(static_cast<std::size_t>(address - MEMORY_START),
                          std::span<const std::uint8_t>(lib().snap_pages(snap.get(), page), PAGE_SIZE));
    };

    const bool paged = (capabilities & *lib().capability128Memory) != 0;
    if (bank && !paged)
        return failure("--bank is for snapshots of machines with paged memory; this is a " + out.machine +
                       " snapshot");
    if (machine == LIBSPECTRUM_MACHINE_16) {
        if (!has(5)) return failure("libspectrum gives no memory for it");
        copyPage(5, 0x4000);
        out.sixteenK = true;
        out.notes.push_back(out.machine + " snapshot: its 16K at 4000h-7FFFh, zeros from 8000h to FFFFh.");
        return result;
    }
    if (!paged) {
        // 48K machines (and the Timex ones, whose home bank is the same 48K) keep their
        // memory in pages 5, 2 and 0.
        if (!has(5) || !has(2) || !has(0)) return failure("libspectrum gives no 48K memory for it");
        copyPage(5, 0x4000);
        copyPage(2, 0x8000);
        copyPage(0, 0xC000);
        return result;
    }

    const int pagedIn = pagedInAtC000(snap.get(), capabilities);
    const int top = bank.value_or(pagedIn);
    if (!has(top)) {
        if (bank)
            return failure("--bank " + std::to_string(*bank) + ": this " + out.machine +
                           " snapshot holds pages " + listOfPages(present));
        return failure("the snapshot has page " + std::to_string(top) + " paged in but does not hold it");
    }
    if (!has(5) || !has(2)) return failure("the snapshot does not hold pages 5 and 2");
    copyPage(5, 0x4000);
    copyPage(2, 0x8000);
    copyPage(top, 0xC000);
    out.pageAtC000 = top;
    out.pagedIn = top == pagedIn;

    std::string taken = out.machine + " snapshot: page 5 at 4000h, page 2 at 8000h and page " +
                        std::to_string(top) + " at C000h";
    taken += bank && top != pagedIn ? " (it had page " + std::to_string(pagedIn) + " paged in)"
                                    : " (the page it had paged in)";
    out.notes.push_back(taken + ".");
    std::vector<int> leftOut;
    for (int p : present)
        if (p != 5 && p != 2 && p != top) leftOut.push_back(p);
    out.pagesLeftOut = leftOut;
    if (!leftOut.empty())
        out.notes.push_back(std::string(leftOut.size() == 1 ? "Page " : "Pages ") + listOfPages(leftOut) +
                            (leftOut.size() == 1 ? " is" : " are") + " not in " + leftOutWhere +
                            " (--bank N puts page N at C000h).");
    return result;
}

ImportResult importSnapshotFile(const std::string& path, std::optional<int> bank,
                                const std::string& leftOutWhere) {
    std::string error;
    const std::string found = findFileAnyCase(path).value_or(path);
    auto data = readFile(found, &error, MAX_INPUT_FILE);
    if (!data) {
        ImportResult r;
        r.error = error;
        return r;
    }
    return importSnapshot(*data, found, bank, leftOutWhere);
}

std::optional<int> parseBankNumber(const std::string& text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n >= MAX_PAGES) return std::nullopt;
    return n;
}

void useImported(MemoryImage& memory, SnapshotState& s, const ImportedSnapshot& imported) {
    memory = imported.memory;
    s.snapshotExtension = ".Z80";
    const std::vector<std::uint8_t> header = z80Version3Header(imported.registers);
    s.z80Header.assign(header.begin(), header.begin() + 30);
    s.z80ExtraHeader.assign(header.begin() + 30, header.end());
    s.stackPointer = imported.registers.sp;
    s.registers = imported.registers;
    s.unsavedChanges = false;
}

}  // namespace qelt

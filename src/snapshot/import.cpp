/*
 * Turns a snapshot that libspectrum can read into a 48K memory image with registers and notes for
 * the user. A path is read from disk into bytes, the bytes become a GuardedFile, and all three
 * entry points end in readSnapshot, which identifies, checks, reads and then maps 16K pages to
 * 4000h, 8000h and C000h. Failure travels back as a text, where an empty one means success. The
 * checks on .z80 and .sp data have to come before libspectrum parses the file. useImported then
 * hands a finished import to the program's own state.
 */
#include "snapshot/import.h"

#include <algorithm>
#include <memory>

#include "files/files.h"
#include "snapshot/import_guards.h"
#include "snapshot/libspectrum_library.h"
#include "snapshot/snapshot_io.h"
#include "tables/hex.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr std::size_t PAGE_SIZE = 0x4000;
// libspectrum keeps at most this many 16K RAM pages (a Pentagon 1024 has 64).
constexpr int MAX_PAGES = 64;

// Lets a unique_ptr own the snap, so each early return in readSnapshot releases it.
struct SnapFree {
    void operator()(libspectrum_snap* s) const { lib().libspectrum_snap_free(s); }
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
    // Expects ascending pages without duplicates, since runs are found by comparing neighbours: 1,
    // 3, 4, 6, 7, 8 gives "1, 3, 4 and 6 to 8". An empty list gives an empty text.
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        // A difference of 2 means three pages; a pair such as 3 and 4 is listed singly.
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
    const int port7ffd = lib().libspectrum_snap_out_128_memoryport(snap);
    const int port1ffd = lib().libspectrum_snap_out_plus3_memoryport(snap);
    // Bit 0 of port 1FFDh selects an all-RAM configuration, and bits 1-2 choose which one. With
    // 03h the choice is 1, so page 7 is at C000h; the other three choices all have page 3 there.
    // Port 7FFDh plays no part in this case.
    if ((capabilities & *lib().LIBSPECTRUM_MACHINE_CAPABILITY_PLUS3_MEMORY) && (port1ffd & 0x01)) {
        // All-RAM configurations: 0, 1, 2, 3 / 4, 5, 6, 7 / 4, 5, 6, 3 / 4, 7, 6, 3.
        return ((port1ffd >> 1) & 0x03) == 1 ? 7 : 3;
    }
    int page = port7ffd & 0x07;
    // Bit 4 of port 1FFDh moves down to bit 3 of the page number, which adds 8: low bits of 2 with
    // that bit set give page 10.
    if (capabilities & *lib().LIBSPECTRUM_MACHINE_CAPABILITY_SCORP_MEMORY) page |= (port1ffd & 0x10) >> 1;
    // Bits 6-7 of port 7FFDh become bits 3-4 of the page number. A port value of 43h gives 3 | 8 =
    // page 11.
    if (capabilities & (*lib().LIBSPECTRUM_MACHINE_CAPABILITY_PENT512_MEMORY | *lib().LIBSPECTRUM_MACHINE_CAPABILITY_PENT1024_MEMORY))
        page |= (port7ffd & 0xC0) >> 3;
    return page;
}

// Copies the machine state out of the snap, so the result stays valid after the snap is freed. The
// interrupt mode is cut to two bits, and the border is the low three bits of the last value sent
// to the ULA port.
Z80Registers registersOf(libspectrum_snap* snap) {
    auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
    Z80Registers r;
    r.a = lib().libspectrum_snap_a(snap);
    r.f = lib().libspectrum_snap_f(snap);
    r.bc = lib().libspectrum_snap_bc(snap);
    r.de = lib().libspectrum_snap_de(snap);
    r.hl = lib().libspectrum_snap_hl(snap);
    r.aAlt = lib().libspectrum_snap_a_(snap);
    r.fAlt = lib().libspectrum_snap_f_(snap);
    r.bcAlt = lib().libspectrum_snap_bc_(snap);
    r.deAlt = lib().libspectrum_snap_de_(snap);
    r.hlAlt = lib().libspectrum_snap_hl_(snap);
    r.ix = lib().libspectrum_snap_ix(snap);
    r.iy = lib().libspectrum_snap_iy(snap);
    r.sp = lib().libspectrum_snap_sp(snap);
    r.pc = lib().libspectrum_snap_pc(snap);
    r.i = lib().libspectrum_snap_i(snap);
    r.r = lib().libspectrum_snap_r(snap);
    r.iff1 = lib().libspectrum_snap_iff1(snap) != 0;
    r.iff2 = lib().libspectrum_snap_iff2(snap) != 0;
    r.interruptMode = byte(lib().libspectrum_snap_im(snap) & 0x03);
    r.border = byte(lib().libspectrum_snap_out_ula(snap) & 0x07);
    r.tstates = lib().libspectrum_snap_tstates(snap);
    return r;
}

}  // namespace

namespace {

// The snapshot of `file` into `out`: "" when it is read, else why not.
std::string readSnapshot(GuardedFile& file, std::optional<int> bank, const std::string& leftOutWhere,
                         ImportedSnapshot& out) {
    // libspectrum's messages as they stood when the file had been looked at.
    lastLibspectrumMessage() = file.message;
    // Prefers the library's own last message and uses the fallback only when there is none, so
    // that a failure never returns an empty text, which would count as success.
    auto libspectrumReason = [](const char* fallback) {
        const std::string& m = lastLibspectrumMessage();
        return m.empty() ? std::string(fallback) : "libspectrum: " + m;
    };
    const std::string& name = file.name;
    if (!file.identified) return libspectrumReason("libspectrum cannot tell what kind of file it is");
    const libspectrum_id_t type = file.type;
    // A view of the file's own bytes without the zeros after them. It shares the buffer that
    // placeSpMemory edits below, so libspectrum_snap_read sees the changed start address.
    const std::span<const std::uint8_t> data = file.data();
    // A file libspectrum does not know at all is left to its reader, which says so in its words.
    if (type != LIBSPECTRUM_ID_UNKNOWN && file.kind != LIBSPECTRUM_CLASS_SNAPSHOT)
        return "not a snapshot: libspectrum reads it as " + classText(file.kind);
    // This must precede the read: copyPage later takes a full 16K from each page it uses, and a
    // block that expands to less would leave a shorter page behind.
    if (type == LIBSPECTRUM_ID_SNAPSHOT_Z80) {
        if (std::string problem = z80BlockProblem(data); !problem.empty()) return problem;
    }
    int spEnd = 0;  // a .sp file: the address after its memory
    if (type == LIBSPECTRUM_ID_SNAPSHOT_SP) {
        // The header is looked at as far as the zeros after the file.
        if (std::string problem = placeSpMemory(std::span(file.bytes.data(), file.size + READ_GUARD), spEnd);
            !problem.empty())
            return problem;
    }

    std::unique_ptr<libspectrum_snap, SnapFree> snap(lib().libspectrum_snap_alloc());
    if (lib().libspectrum_snap_read(snap.get(), data.data(), data.size(), type, name.c_str()) !=
        LIBSPECTRUM_ERROR_NONE)
        return libspectrumReason("libspectrum cannot read it");

    libspectrum_machine machine = lib().libspectrum_snap_machine(snap.get());
    // libspectrum calls a .sp file 16K by where its memory ends in the header it was given,
    // 4000h lower than the file's: memory that ends past 8000h is a 48K machine's.
    if (machine == LIBSPECTRUM_MACHINE_16 && spEnd > 0x8000) machine = LIBSPECTRUM_MACHINE_48;
    const int capabilities = lib().libspectrum_machine_capabilities(machine);
    out.machine = lib().libspectrum_machine_name(machine);
    out.registers = registersOf(snap.get());

    // Gathered in ascending order, which listOfPages relies on to join runs.
    std::vector<int> present;
    for (int p = 0; p < MAX_PAGES; ++p)
        if (lib().libspectrum_snap_pages(snap.get(), p)) present.push_back(p);
    // The range test comes first because the page may be a caller's bank number, which nothing has
    // checked yet on this path.
    auto has = [&](int p) { return p >= 0 && p < MAX_PAGES && lib().libspectrum_snap_pages(snap.get(), p) != nullptr; };
    // Does not test for a missing page, so has() must have succeeded for that page beforehand. The
    // address is a Spectrum address, turned here into an offset in the image.
    auto copyPage = [&](int page, std::int32_t address) {
        out.memory.copyIn(static_cast<std::size_t>(address - MEMORY_START),
                          std::span<const std::uint8_t>(lib().libspectrum_snap_pages(snap.get(), page), PAGE_SIZE));
    };

    const bool paged = (capabilities & *lib().LIBSPECTRUM_MACHINE_CAPABILITY_128_MEMORY) != 0;
    // Refused before any page is copied, so a bank is never silently ignored on a 16K or 48K
    // machine.
    if (bank && !paged)
        return "--bank is for snapshots of machines with paged memory; this is a " + out.machine + " snapshot";
    if (machine == LIBSPECTRUM_MACHINE_16) {
        if (!has(5)) return "libspectrum gives no memory for it";
        copyPage(5, 0x4000);
        out.sixteenK = true;
        out.notes.push_back(out.machine + " snapshot: its 16K at 4000h-7FFFh, zeros from 8000h to FFFFh.");
        return "";
    }
    if (!paged) {
        // 48K machines (and the Timex ones, whose home bank is the same 48K) keep their
        // memory in pages 5, 2 and 0.
        if (!has(5) || !has(2) || !has(0)) return "libspectrum gives no 48K memory for it";
        copyPage(5, 0x4000);
        copyPage(2, 0x8000);
        copyPage(0, 0xC000);
        return "";
    }

    const int pagedIn = pagedInAtC000(snap.get(), capabilities);
    // An explicit bank wins over the paging ports; without one the program sees what the machine
    // had at C000h.
    const int top = bank.value_or(pagedIn);
    if (!has(top)) {
        if (bank)
            return "--bank " + std::to_string(*bank) + ": this " + out.machine + " snapshot holds pages " +
                   listOfPages(present);
        return "the snapshot has page " + std::to_string(top) + " paged in but does not hold it";
    }
    // Pages 5 and 2 are needed whatever the bank, as they fill 4000h-BFFFh.
    if (!has(5) || !has(2)) return "the snapshot does not hold pages 5 and 2";
    copyPage(5, 0x4000);
    copyPage(2, 0x8000);
    copyPage(top, 0xC000);
    out.pageAtC000 = top;
    // Asking for the page that was paged in anyway still counts as paged in, and the note below
    // then reads the same as without a bank.
    out.pagedIn = top == pagedIn;

    std::string taken = out.machine + " snapshot: page 5 at 4000h, page 2 at 8000h and page " +
                        std::to_string(top) + " at C000h";
    taken += bank && top != pagedIn ? " (it had page " + std::to_string(pagedIn) + " paged in)"
                                    : " (the page it had paged in)";
    out.notes.push_back(taken + ".");
    // With page 0 at C000h, a snapshot holding pages 0-7 leaves out 1, 3, 4, 6 and 7. If the top
    // page is itself 5 or 2, it appears twice in the view and page 0 is listed as well.
    std::vector<int> leftOut;
    for (int p : present)
        if (p != 5 && p != 2 && p != top) leftOut.push_back(p);
    out.pagesLeftOut = leftOut;
    if (!leftOut.empty())
        out.notes.push_back(std::string(leftOut.size() == 1 ? "Page " : "Pages ") + listOfPages(leftOut) +
                            (leftOut.size() == 1 ? " is" : " are") + " not in " + leftOutWhere +
                            " (--bank N puts page N at C000h).");
    return "";
}

}  // namespace

ImportResult importSnapshot(GuardedFile& file, std::optional<int> bank, const std::string& leftOutWhere) {
    // One result, made where the caller keeps it: the 48K image is not copied on the way out.
    ImportResult result;
    // readSnapshot may have filled in the machine, registers or some memory before it fails, so
    // the snapshot is dropped on error. Callers therefore get either a snapshot or a reason, never
    // both.
    result.error = readSnapshot(file, bank, leftOutWhere, result.snapshot.emplace());
    if (!result.error.empty()) result.snapshot.reset();
    return result;
}

ImportResult importSnapshot(std::span<const std::uint8_t> data, const std::string& fileName,
                            std::optional<int> bank, const std::string& leftOutWhere) {
    GuardedFile file = guardedFileWithLibrary(data, fileName);
    // Covers both a library that cannot be loaded and a file that cannot be unpacked; neither
    // reaches readSnapshot.
    if (!file.error.empty()) {
        ImportResult r;
        r.error = std::move(file.error);
        return r;
    }
    return importSnapshot(file, bank, leftOutWhere);
}

ImportResult importSnapshotFile(const std::string& path, std::optional<int> bank,
                                const std::string& leftOutWhere) {
    std::string error;
    // When no match is found the path is kept as given, so readFile supplies the reason. The name
    // that was found is also the one passed on for identification.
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
    // Two characters at most keep n below 100, so it cannot overflow. "07" is accepted as 7, while
    // "64", "-1" and an empty text are refused.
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
    // The generated header is split at byte 30: the main .Z80 header goes to z80Header and the
    // rest, starting with the extra header's length word, to z80ExtraHeader. Both have to come
    // from the same registers as the fields set below, or the saved file and the program would
    // disagree.
    const std::vector<std::uint8_t> header = z80Version3Header(imported.registers);
    s.z80Header.assign(header.begin(), header.begin() + 30);
    s.z80ExtraHeader.assign(header.begin() + 30, header.end());
    s.stackPointer = imported.registers.sp;
    s.registers = imported.registers;
    s.unsavedChanges = false;
}

}  // namespace qelt

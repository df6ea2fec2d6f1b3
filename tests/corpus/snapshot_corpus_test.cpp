// Real snapshots: every 48K file loads and gives the memory libspectrum reads from it;
// the files of other machines are refused; a .Z80 saved here reads back in libspectrum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "annotations/document.h"
#include "files/files.h"
#include "fixtures/builders.h"
#include "fixtures/scratch_dir.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

#include <libspectrum.h>

using namespace qelt;
namespace fs = std::filesystem;

namespace {

// Loads each corpus snapshot with the program's loader and holds the result against libspectrum's
// reading or the raw bytes of the file. Loaded runs the loader and keeps document and outcome
// together; readWithLibspectrum builds the matching 48 KiB from libspectrum's RAM pages. Further
// tests cover refusals, kept headers and saving, where a file written by the program must read
// back the same in both. The last test needs no corpus, as it encodes a file from made-up
// registers and memory.
const fs::path CORPUS = QELT_CORPUS_DIR;
// Used both ways: these names are left out of the loading and saving tests, and each must be
// refused in OtherMachinesRefused. P128.SNA is not among them because it does load.
const std::set<std::string> REFUSED = {"PROGV1.Z80", "P16K.Z80", "P128.Z80", "BBG128.Z80"};

std::vector<std::string> corpusSnapshots() {
    std::vector<std::string> names;
    for (const auto& ext : {".SNA", ".Z80"})
        for (auto& n : listFilesWithExtension(CORPUS.string(), ext)) names.push_back(n);
    return names;
}

// Takes the last four characters, so "prog.z80" gives ".Z80". The name must have at least four, or
// the subtraction wraps and substr throws.
std::string extensionOf(const std::string& name) { return toUpper(name.substr(name.size() - 4)); }

struct Loaded {
    Document app;
    LoadResult result;
    // Asserts nothing about the outcome, since a refusal is the expected result in some tests; the
    // caller checks result.
    explicit Loaded(const std::string& path) {
        app.snapshot.snapshotFileName = path;
        app.snapshot.snapshotExtension = extensionOf(path);
        result = loadFromSnapshot(app.memory, app.snapshot);
    }
};

// The 48 KiB at 4000h-FFFFh as libspectrum reads them from `path`, and its SP.
struct Reference {
    bool ok = false;
    std::vector<std::uint8_t> memory;
    int sp = 0;
};

Reference readWithLibspectrum(const std::string& path) {
    // A static, so the library is initialised on the first call and the outcome is kept for later
    // ones.
    static bool initialised = libspectrum_init() == LIBSPECTRUM_ERROR_NONE;
    Reference ref;
    auto data = readFile(path);
    if (!initialised || !data) return ref;
    libspectrum_snap* snap = libspectrum_snap_alloc();
    // With the type given as unknown, libspectrum identifies the format itself from the contents
    // and the name.
    if (libspectrum_snap_read(snap, data->data(), data->size(), LIBSPECTRUM_ID_UNKNOWN, path.c_str()) ==
        LIBSPECTRUM_ERROR_NONE) {
        // RAM pages as a 128K machine numbers them: 5 at 4000h, 2 at 8000h, and at C000h
        // page 0 on a 48K machine or the bank paged in on a larger one.
        int top = libspectrum_snap_machine(snap) == LIBSPECTRUM_MACHINE_48
                      ? 0
                      : libspectrum_snap_out_128_memoryport(snap) & 7;
        // Set before the pages are copied and cleared again if one is absent. The memory may then
        // hold only the earlier pages, so callers must check ok first.
        ref.ok = true;
        for (int page : {5, 2, top}) {
            libspectrum_byte* bytes = libspectrum_snap_pages(snap, page);
            if (!bytes) {
                ref.ok = false;
                break;
            }
            // Copied because the page belongs to snap, which is freed below. Three pages of 16384
            // bytes make the 49152 of the image.
            ref.memory.insert(ref.memory.end(), bytes, bytes + 16384);
        }
        ref.sp = libspectrum_snap_sp(snap);
    }
    libspectrum_snap_free(snap);
    return ref;
}

class SnapshotCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    }
};

}  // namespace

TEST_F(SnapshotCorpus, AcceptedFilesLoadAsLibspectrumReadsThem) {
    int accepted = 0;
    for (const auto& name : corpusSnapshots()) {
        if (REFUSED.count(name)) continue;
        ++accepted;
        Loaded l((CORPUS / name).string());
        ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded) << name << ": " << l.result.error;
        Reference ref = readWithLibspectrum((CORPUS / name).string());
        // Only a .SNA gets this way out; a .Z80 that libspectrum cannot read fails the test below.
        if (!ref.ok && extensionOf(name) == ".SNA") {
            // libspectrum will not read a .SNA whose stack pointer lies in ROM (it takes
            // the PC from the stack); the image is then simply the bytes after the header.
            auto data = readFile((CORPUS / name).string()).value();
            // The file sets the length compared: 49179 bytes less the 27 of the header are 49152,
            // the whole image.
            EXPECT_TRUE(std::equal(data.begin() + 27, data.end(), l.app.memory.bytes().begin())) << name;
            continue;
        }
        ASSERT_TRUE(ref.ok) << name;
        EXPECT_TRUE(std::equal(ref.memory.begin(), ref.memory.end(), l.app.memory.bytes().begin())) << name;
        // libspectrum takes the PC of a 48K .SNA off the stack and moves SP past it, so SP is
        // compared for .Z80 files only.
        if (extensionOf(name) == ".Z80") {
            EXPECT_EQ(l.app.snapshot.stackPointer, ref.sp) << name;
        }
    }
    EXPECT_GE(accepted, 18);
}

TEST_F(SnapshotCorpus, VersionThreeHeadersKeptWhole) {
    for (const char* name : {"HELLOV3.Z80", "P48KV3.Z80", "PROGV3.Z80"}) {
        Loaded l((CORPUS / name).string());
        ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded) << name;
        auto data = readFile((CORPUS / name).string()).value();
        // The word at offset 30 does not count its own two bytes: a stored length of 54 gives 56,
        // and 55 gives 57.
        std::size_t extra = 2 + static_cast<std::size_t>(data[30] | data[31] << 8);
        EXPECT_TRUE(extra == 56 || extra == 57) << name;
        // The kept header starts at offset 30, so it includes the length word itself.
        EXPECT_EQ(l.app.snapshot.z80ExtraHeader,
                  std::vector<std::uint8_t>(data.begin() + 30, data.begin() + 30 + static_cast<long>(extra)))
            << name;
    }
}

TEST_F(SnapshotCorpus, OtherMachinesRefused) {
    for (const auto& name : REFUSED) {
        // Checked first, so that a missing file is not taken for a refused one.
        ASSERT_TRUE(fs::exists(CORPUS / name)) << name;
        Loaded l((CORPUS / name).string());
        EXPECT_EQ(l.result.outcome, LoadOutcome::Refused) << name;
        // A refusal must leave nothing of the file behind in memory.
        EXPECT_TRUE(std::all_of(l.app.memory.bytes().begin(), l.app.memory.bytes().end(), [](auto b) {
            return b == 0;
        })) << name;
    }
}

TEST_F(SnapshotCorpus, LongSnaGivesItsFirst48K) {
    Loaded l((CORPUS / "P128.SNA").string());
    ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded);
    auto data = readFile((CORPUS / "P128.SNA").string()).value();
    // 27 bytes of header, 49152 of memory, 4 more bytes, then five further banks of 16384 make
    // 131103. Only the first 49152 after the header are expected in the image.
    ASSERT_EQ(data.size(), 131103u);
    EXPECT_TRUE(std::equal(data.begin() + 27, data.begin() + 27 + 49152, l.app.memory.bytes().begin()));
}

// A .Z80 saved by this program reads back in libspectrum as the same 48 KiB.
TEST_F(SnapshotCorpus, SavedZ80ReadsBackInLibspectrum) {
    const fx::ScratchDir scratch;
    const fs::path dir = scratch.path();
    for (const auto& name : corpusSnapshots()) {
        if (REFUSED.count(name) || extensionOf(name) != ".Z80") continue;
        fs::copy_file(CORPUS / name, dir / name);
        // copy_file can carry over a read-only mode from the corpus, and the save below writes to
        // this copy.
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write);
        Loaded l((dir / name).string());
        ASSERT_EQ(l.result.outcome, LoadOutcome::Loaded) << name;
        // EDh introduces a packed run in a .Z80, so even two of them need special coding; BFFEh
        // and BFFFh put such a pair right against the end of the page at 8000h.
        l.app.writeByte(0x8000, 0xED);  // a poke, and runs of EDh at a page's end
        l.app.writeByte(0xBFFE, 0xED);
        l.app.writeByte(0xBFFF, 0xED);
        // An empty string means the save succeeded; otherwise it is the error text.
        ASSERT_EQ(saveSnapshot(l.app.memory, l.app.snapshot), "") << name;
        Loaded back((dir / name).string());
        ASSERT_EQ(back.result.outcome, LoadOutcome::Loaded) << name;
        EXPECT_TRUE(back.app.memory.bytes() == l.app.memory.bytes()) << name;
        // The second reader matters: a mistake shared by the program's own writer and loader would
        // pass the comparison above.
        Reference ref = readWithLibspectrum((dir / name).string());
        ASSERT_TRUE(ref.ok) << name;
        EXPECT_TRUE(std::equal(ref.memory.begin(), ref.memory.end(), l.app.memory.bytes().begin())) << name;
        EXPECT_EQ(ref.sp, l.app.snapshot.stackPointer) << name;
    }
}

// A version 3 file made from an image and registers reads in libspectrum as a 48K machine
// with those registers and that memory.
TEST(SnapshotWriterOracle, Version3FileReadsInLibspectrum) {
    // Initialised here because this test does not go through readWithLibspectrum.
    ASSERT_EQ(libspectrum_init(), LIBSPECTRUM_ERROR_NONE);
    fx::Memory48 mem = fx::spectrumWithBasic({fx::basicLine(10, "PRINT 1")}, {});
    // Neighbouring bytes differ by 7, or by 8 where a >> 5 steps, so this page has no runs to
    // pack: 8000h gets 00h, 8001h 07h and 8020h E1h.
    for (int a = 0x8000; a < 0xC000; ++a) fx::poke(mem, a, static_cast<std::uint8_t>(a * 7 + (a >> 5)));
    const MemoryImage image = fx::toImage(mem);
    Z80Registers regs;
    // The values all differ, and each pair has unlike halves, so swapped registers or swapped
    // bytes show up.
    regs.a = 0x12, regs.f = 0x34, regs.bc = 0x5678, regs.de = 0x9ABC, regs.hl = 0xDEF0;
    regs.aAlt = 0x11, regs.fAlt = 0x22, regs.bcAlt = 0x3344, regs.deAlt = 0x5566, regs.hlAlt = 0x7788;
    regs.ix = 0x99AA, regs.iy = 0x5C3A, regs.sp = 0xFF40, regs.pc = 0x1234;
    // R has bit 7 set, which a .Z80 header stores apart from the other seven bits; IFF1 and IFF2
    // differ so that neither can stand in for the other.
    regs.i = 0x3F, regs.r = 0x85, regs.iff1 = true, regs.iff2 = false, regs.interruptMode = 2, regs.border = 5;
    std::vector<std::uint8_t> file = encodeZ80Version3(image, regs);
    libspectrum_snap* snap = libspectrum_snap_alloc();
    ASSERT_EQ(libspectrum_snap_read(snap, file.data(), file.size(), LIBSPECTRUM_ID_SNAPSHOT_Z80, "NEW.Z80"),
              LIBSPECTRUM_ERROR_NONE);
    EXPECT_EQ(libspectrum_snap_machine(snap), LIBSPECTRUM_MACHINE_48);
    EXPECT_EQ(libspectrum_snap_a(snap), 0x12);
    EXPECT_EQ(libspectrum_snap_f(snap), 0x34);
    EXPECT_EQ(libspectrum_snap_bc(snap), 0x5678);
    EXPECT_EQ(libspectrum_snap_de(snap), 0x9ABC);
    EXPECT_EQ(libspectrum_snap_hl(snap), 0xDEF0);
    EXPECT_EQ(libspectrum_snap_a_(snap), 0x11);
    EXPECT_EQ(libspectrum_snap_f_(snap), 0x22);
    EXPECT_EQ(libspectrum_snap_bc_(snap), 0x3344);
    EXPECT_EQ(libspectrum_snap_de_(snap), 0x5566);
    EXPECT_EQ(libspectrum_snap_hl_(snap), 0x7788);
    EXPECT_EQ(libspectrum_snap_ix(snap), 0x99AA);
    EXPECT_EQ(libspectrum_snap_iy(snap), 0x5C3A);
    EXPECT_EQ(libspectrum_snap_sp(snap), 0xFF40);
    EXPECT_EQ(libspectrum_snap_pc(snap), 0x1234);
    EXPECT_EQ(libspectrum_snap_i(snap), 0x3F);
    EXPECT_EQ(libspectrum_snap_r(snap), 0x85);
    EXPECT_EQ(libspectrum_snap_iff1(snap), 1);
    EXPECT_EQ(libspectrum_snap_iff2(snap), 0);
    EXPECT_EQ(libspectrum_snap_im(snap), 2);
    // The border colour is the low three bits of the ULA port value.
    EXPECT_EQ(libspectrum_snap_out_ula(snap) & 7, 5);
    std::vector<std::uint8_t> memory;
    // Pages in address order for a 48K machine: 4000h, 8000h, C000h.
    for (int page : {5, 2, 0}) {
        libspectrum_byte* bytes = libspectrum_snap_pages(snap, page);
        ASSERT_NE(bytes, nullptr);
        memory.insert(memory.end(), bytes, bytes + 16384);
    }
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), image.bytes().begin()));
    libspectrum_snap_free(snap);
}

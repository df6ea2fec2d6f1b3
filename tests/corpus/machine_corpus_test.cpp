// The machine runs real programs on the real ROM: z80test's full test from its snapshot
// prints its first page of results as a Spectrum prints it, and every snapshot of the corpus
// runs its ten seconds without harm.
#include <gtest/gtest.h>

#include <filesystem>

#include "annotations/document.h"
#include "machine/machine.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

// The 24 lines of text on the Spectrum's screen, each character found among the ROM's
// font (3D00h on, characters 32-127); "?" where a cell holds something else.
std::vector<std::string> screenText(const Machine& m) {
    std::vector<std::string> lines;
    for (int row = 0; row < 24; ++row) {
        std::string line;
        for (int column = 0; column < 32; ++column) {
            std::uint8_t cell[8];
            for (int y = 0; y < 8; ++y)
                cell[y] = m.peek(static_cast<std::uint16_t>(0x4000 | (row & 0x18) << 8 | y << 8 | (row & 7) << 5 | column));
            char c = '?';
            for (int ch = 32; ch < 128 && c == '?'; ++ch)
                if (std::equal(cell, cell + 8, m.rom().bytes.begin() + 0x3D00 + (ch - 32) * 8)) c = static_cast<char>(ch);
            line += c;
        }
        lines.push_back(line);
    }
    return lines;
}

std::optional<RomImage> spectrumRom() {
    const RomLoading r = loadRomImage(std::string(INSTALLED_ROMS[0]));
    return r.rom;
}

}  // namespace

// libz80ex fails two of this page's tests (SCF and CCF: the flags the newer studies of the
// chip found) and, as a chip by Zilog does, the two for another maker's (ST) chips.
TEST(CorpusMachine, Z80TestsFirstPage) {
    const fs::path file = fs::path(QELT_CORPUS_DIR) / "Z80FULL.SNA";
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    const auto rom = spectrumRom();
    if (!rom) GTEST_SKIP() << "the 48K ROM image is not installed";
    Document doc;
    doc.snapshot.snapshotFileName = file.string();
    ASSERT_EQ(loadFromSnapshot(doc.memory, doc.snapshot).outcome, LoadOutcome::Loaded);
    Machine m(*rom);
    m.load(doc.memory, *doc.snapshot.registers);
    RunHooks hooks;
    hooks.frameEnd = [](const Machine& machine) {
        return machine.frame() % 20 || screenText(machine)[23].find("scroll?") == std::string::npos;
    };
    const RunResult r = m.run({.frames = 6000}, hooks);
    EXPECT_EQ(r.reason, StopReason::Stopped);
    const std::vector<std::string> expected = {
        "Z80 full test      \x7F 2012 RAXOFT",  // 7Fh: the copyright sign
        "                                ",
        "000 SELF TEST                 OK",
        "001 SCF                   FAILED",
        "CRC:45FC79B5   Expected:D841BD8A",
        "002 CCF                   FAILED",
        "CRC:A206B5E3   Expected:3FBB71DC",
        "003 SCF (NEC)                 OK",
        "004 CCF (NEC)                 OK",
        "005 SCF (ST)              FAILED",
        "CRC:45FC79B5   Expected:58E950E4",
        "006 CCF (ST)              FAILED",
        "CRC:A206B5E3   Expected:BF139CB2",
        "007 SCF+CCF                   OK",
        "008 CCF+SCF                   OK",
        "009 DAA                       OK",
        "010 CPL                       OK",
        "011 NEG                       OK",
        "012 NEG'                      OK",
        "013 ADD A,N                   OK",
        "014 ADC A,N                   OK",
        "015 SUB A,N                   OK",
        "                                ",
        "scroll?                         ",
    };
    EXPECT_EQ(screenText(m), expected);
}

// Every snapshot that loads runs its 500 frames, or stops for a reason of its own, and
// whatever it does to memory stays inside the machine.
TEST(CorpusMachine, EverySnapshotRuns) {
    const fs::path corpus = QELT_CORPUS_DIR;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const auto rom = spectrumRom();
    if (!rom) GTEST_SKIP() << "the 48K ROM image is not installed";
    int ran = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string ext = toUpper(entry.path().extension().string());
        if (ext != ".SNA" && ext != ".Z80") continue;
        Document doc;
        doc.snapshot.snapshotFileName = entry.path().string();
        doc.snapshot.snapshotExtension = ext;
        if (loadFromSnapshot(doc.memory, doc.snapshot).outcome != LoadOutcome::Loaded) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const MemoryImage before = doc.memory;
        Machine m(*rom);
        RunCounters counters;
        m.setCounters(&counters);
        m.load(doc.memory, *doc.snapshot.registers);
        const RunResult r = m.run({.frames = 500});
        EXPECT_TRUE(r.reason == StopReason::Frames || r.reason == StopReason::HaltedWithInterruptsOff);
        EXPECT_GT(r.instructions, 0u);
        EXPECT_EQ(doc.memory.bytes(), before.bytes());
        EXPECT_EQ(m.rom().bytes, rom->bytes);
        for (std::uint16_t a = 0; a < 0x4000; ++a) ASSERT_EQ(m.peek(a), rom->bytes[a]);
        ++ran;
    }
    EXPECT_GT(ran, 10);
}

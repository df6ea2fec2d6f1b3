// The multi-compare over real snapshots: what it lists equals a direct comparison of the
// memories the loader reads from the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/scratch_dir.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "screens/multi_compare.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

// Checks the multi-compare screen against a plain scan. Each case copies its snapshots to a
// scratch folder, loads them into byte vectors and takes one two-byte term per file; the scan then
// collects the addresses where every file holds its own term. The same terms are typed into the
// screen through a scripted console, and the addresses it draws are compared row by row with the
// scan.
const fs::path CORPUS = QELT_CORPUS_DIR;

struct Case {
    const char* extension;
    std::vector<const char*> files;  // in the order the screen lists them
    // Start of each range scanned, in the order finds are expected; a single entry means one range
    // up to FFFFh.
    std::vector<std::int32_t> pageOrder;
};

class CompareCorpusTest : public ::testing::TestWithParam<Case> {};

// Loads with a console and state of its own, so nothing carries over between files; the bytes are
// copied out because app ends with the call.
std::vector<std::uint8_t> memoryOf(const fs::path& file, const std::string& extension) {
    ScriptedBackend backend;
    Console con(backend);
    AppState app(con);
    app.document.snapshot.snapshotFileName = file.string();
    app.document.snapshot.snapshotExtension = extension;
    EXPECT_EQ(loadFromSnapshot(app.document.memory, app.document.snapshot).outcome, LoadOutcome::Loaded)
        << file;
    return {app.document.memory.bytes().begin(), app.document.memory.bytes().end()};
}

TEST_P(CompareCorpusTest, FoundAddressesEqualADirectComparison) {
    const Case& c = GetParam();
    if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    const fx::ScratchDir scratch;
    const fs::path dir = scratch.path();
    fs::path previous = fs::current_path();
    std::vector<std::vector<std::uint8_t>> memories;
    for (const char* f : c.files) {
        fs::copy_file(CORPUS / f, dir / f);
        memories.push_back(memoryOf(dir / f, c.extension));
    }
    // The first file is named below without a folder, so it must resolve in the scratch folder.
    fs::current_path(dir);

    // Each file's term: its own two bytes at the start of the system variables' ERR NR and
    // FLAGS, which differ from file to file but recur in memory.
    std::vector<std::vector<std::uint8_t>> terms;
    // Index 0 is 4000h, so 5C3Ah lies at 1C3Ah.
    for (const auto& m : memories) terms.push_back({m[0x5C3A - 0x4000], m[0x5C3B - 0x4000]});
    std::vector<std::string> expected;
    for (std::int32_t base : c.pageOrder) {
        // With several ranges a pair may not cross a page end: from 8000h the last start is BFFEh.
        // A single range lets pairs cross 7FFFh/8000h.
        std::int32_t end = c.pageOrder.size() == 1 ? 0x10000 : base + 0x4000;
        for (std::int32_t a = base; a + 2 <= end && expected.size() < 100; ++a) {
            bool all = true;
            for (std::size_t k = 0; k < memories.size() && all; ++k)
                all = memories[k][a - 0x4000] == terms[k][0] && memories[k][a + 1 - 0x4000] == terms[k][1];
            if (all) expected.push_back(hex4(a));
        }
    }
    ASSERT_FALSE(expected.empty());

    ScriptedBackend backend;
    Console con(backend);
    AppState app(con);
    app.document.snapshot.snapshotExtension = c.extension;
    app.document.snapshot.snapshotFileName = c.files[0];
    for (const auto& t : terms) {
        backend.type(hex2(t[0]) + " " + hex2(t[1]));
        backend.push(key::DOWN);
    }
    backend.push(key::F10);
    // The screen is left when the scripted keys run out; the console still holds the rows it drew.
    EXPECT_THROW(multiCompareScreen(app), ScriptEnded);
    for (std::size_t i = 0; i < std::min<std::size_t>(21, expected.size()); ++i)
        EXPECT_EQ(con.rowText(static_cast<int>(4 + i), 74, 77), expected[i]) << "row " << i + 1;
    // With three finds, rows 4 to 6 are filled and row 7 must be blank, which exposes a surplus
    // find.
    if (expected.size() < 21) {
        EXPECT_EQ(con.rowText(static_cast<int>(4 + expected.size()), 74, 77), "    ");
    }

    fs::current_path(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CompareCorpusTest,
    ::testing::Values(Case{".SNA", {"BOOT.SNA", "HELLO.SNA", "P48K.SNA", "TIMING.SNA"}, {0x4000}},
                      Case{".Z80", {"MOUSE.Z80", "NEWBENCH.Z80", "PROG.Z80", "TIMING.Z80"}, {0x8000, 0xC000, 0x4000}}));

}  // namespace

// Real snapshots through the import: the files the program refuses give the 48K view that
// libspectrum reads from them, page by page; .szx files that libspectrum's snapconv makes from
// the accepted ones give the memory the program's own reader loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "annotations/document.h"
#include "files/files.h"
#include "fixtures/libspectrum_files.h"
#include "report_support.h"
#include "snapshot/import.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

// Runs snapshots through importSnapshotFile and compares the resulting memory with a second
// reader. For files the normal loader refuses, and for each bank of the 128K ones, that reader is
// libspectrum, and the comparison goes by 16K pages. For .szx files converted in a scratch folder
// it is loadFromSnapshot on the file they came from, and the whole memory is compared at once.
const fs::path CORPUS = QELT_CORPUS_DIR;
constexpr std::size_t PAGE = 0x4000;

class ImportCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    }
};

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; s is returned either way.
fx::LibspectrumSnapshot reference(const fs::path& path) {
    fx::LibspectrumSnapshot s;
    auto data = readFile(path.string());
    EXPECT_TRUE(data && fx::readWithLibspectrum(*data, path.string(), s)) << path;
    return s;
}

// The address must be from 4000h to C000h, or the 16K copied would run outside the image.
fx::Bytes imagePage(const MemoryImage& image, std::int32_t address) {
    auto start = image.bytes().begin() + (address - MEMORY_START);
    return {start, start + static_cast<long>(PAGE)};
}

}  // namespace

TEST_F(ImportCorpus, RefusedFilesGiveTheirFortyEightKView) {
    struct Case {
        const char* name;
        int top;  // the page at C000h; -1: zeros (16K)
    };
    for (Case c : {Case{"PROGV1.Z80", 0}, Case{"P128.Z80", 7}, Case{"BBG128.Z80", 0}, Case{"P16K.Z80", -1},
                   Case{"P128.SNA", 7}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = CORPUS / c.name;
        ImportResult r = importSnapshotFile(path.string());
        // Ends the whole test on failure, because the snapshot is dereferenced below.
        ASSERT_TRUE(r.snapshot) << r.error;
        const fx::LibspectrumSnapshot ref = reference(path);
        const MemoryImage& m = r.snapshot->memory;
        EXPECT_EQ(imagePage(m, 0x4000), ref.pages.at(5));
        // For the 16K file both upper pages must be zeros, and libspectrum is not asked for them.
        EXPECT_EQ(imagePage(m, 0x8000), c.top < 0 ? fx::Bytes(PAGE, 0) : ref.pages.at(2));
        EXPECT_EQ(imagePage(m, 0xC000), c.top < 0 ? fx::Bytes(PAGE, 0) : ref.pages.at(c.top));
        EXPECT_EQ(r.snapshot->registers.sp, ref.sp);
        EXPECT_EQ(r.snapshot->registers.pc, ref.pc);
    }
}

TEST_F(ImportCorpus, EveryBankOfA128KFile) {
    for (const char* name : {"P128.Z80", "BBG128.Z80"}) {
        const fs::path path = CORPUS / name;
        const fx::LibspectrumSnapshot ref = reference(path);
        for (int bank = 0; bank < 8; ++bank) {
            SCOPED_TRACE(std::string(name) + " --bank " + std::to_string(bank));
            // The bank argument changes only what appears at C000h. Banks 5 and 2 are therefore
            // seen twice: with bank 5, 4000h and C000h hold the same bytes.
            ImportResult r = importSnapshotFile(path.string(), bank);
            ASSERT_TRUE(r.snapshot) << r.error;
            EXPECT_EQ(imagePage(r.snapshot->memory, 0x4000), ref.pages.at(5));
            EXPECT_EQ(imagePage(r.snapshot->memory, 0x8000), ref.pages.at(2));
            EXPECT_EQ(imagePage(r.snapshot->memory, 0xC000), ref.pages.at(bank));
        }
    }
}

// snapconv (fuse-emulator-utils) writes each accepted snapshot as .szx, in a scratch folder.
TEST_F(ImportCorpus, SzxFromSnapconvEqualsTheOriginal) {
    if (std::system("command -v snapconv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no snapconv";
    testing_support::ScratchDir dir;
    int compared = 0;
    for (const auto& ext : {".SNA", ".Z80"}) {
        for (const std::string& name : listFilesWithExtension(CORPUS.string(), ext)) {
            Document app;
            app.snapshot.snapshotFileName = (CORPUS / name).string();
            app.snapshot.snapshotExtension = ext;
            // Only files the loader accepts have a memory to compare with; the others are passed
            // over.
            if (loadFromSnapshot(app.memory, app.snapshot).outcome != LoadOutcome::Loaded) continue;
            const std::string szx = dir.file(name + ".szx");
            const std::string command =
                "snapconv '" + app.snapshot.snapshotFileName + "' '" + szx + "' 2>/dev/null";
            if (std::system(command.c_str()) != 0) continue;  // libspectrum refuses it (an SP in ROM)
            SCOPED_TRACE(name);
            ImportResult r = importSnapshotFile(szx);
            ASSERT_TRUE(r.snapshot) << r.error;
            EXPECT_EQ(r.snapshot->memory.bytes(), app.memory.bytes());
            // Counts the files that got through both the loader and snapconv. Without the minimum
            // below, a run in which every file was passed over would succeed.
            ++compared;
        }
    }
    EXPECT_GE(compared, 12);
}

// The assembler source of every real snapshot that loads goes back through pasmo to exactly
// its 48 KiB, as data throughout and as code throughout.
#include <gtest/gtest.h>

#include <filesystem>

#include "annotations/document.h"
#include "fixtures/pasmo.h"
#include "report/assembler.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

// Each snapshot is loaded once and assembled twice, and the bytes are compared with the loaded
// memory rather than with the file. A failed ASSERT ends the whole test, so later snapshots are
// then not tried.
TEST(CorpusAssembler, EverySnapshotAssemblesBack) {
    const fs::path corpus = QELT_CORPUS_DIR;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    if (!pasmo::havePasmo()) GTEST_SKIP() << "pasmo not installed";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        // Upper case lets "game.z80" pass the filter below as ".Z80".
        const std::string ext = toUpper(entry.path().extension().string());
        if (ext != ".SNA" && ext != ".Z80") continue;
        Document app;
        app.snapshot.snapshotFileName = entry.path().string();
        app.snapshot.snapshotExtension = ext;
        if (loadFromSnapshot(app.memory, app.snapshot).outcome != LoadOutcome::Loaded) continue;  // the files to be refused
        for (bool allCode : {false, true}) {
            SCOPED_TRACE(entry.path().filename().string() + (allCode ? " as code" : " as data"));
            std::vector<CodeRange> code;
            // One range over the whole memory; with the list left empty, the other pass has no
            // code at all.
            if (allCode) code.push_back({MEMORY_START, MEMORY_END});
            std::string error;
            auto bytes = pasmo::assemble(buildAssemblerSource(app.memory, {}, code, "X", {}), &error);
            ASSERT_TRUE(bytes) << error;
            // Checked before the loop, which indexes up to 49151.
            ASSERT_EQ(bytes->size(), 49152u);
            for (int i = 0; i < 49152; ++i)
                ASSERT_EQ((*bytes)[static_cast<std::size_t>(i)], app.memory.readByte(MEMORY_START + i))
                    << "at " << hex4(MEMORY_START + i);
        }
        ++checked;
    }
    // Skipped files are not counted, so a corpus that is empty or mostly refused fails here
    // instead of passing with nothing compared.
    EXPECT_GE(checked, 15);
}

// Every cut of each real snapshot, and a few lengths past its end, loads what it holds and
// no more; the cuts of a file of another machine never load and change nothing.
#include "fixtures/truncation_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "files/files.h"
#include "tables/text.h"

namespace fs = std::filesystem;

namespace {

const fs::path CORPUS = QELT_CORPUS_DIR;
const std::set<std::string> REFUSED = {"PROGV1.Z80", "P16K.Z80", "P128.Z80", "BBG128.Z80"};

TEST(CorpusTruncationSweep, EveryCutLoadsWhatItHoldsOrChangesNothing) {
    if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    int files = 0;
    for (const char* extension : {".SNA", ".Z80"}) {
        for (const auto& name : qelt::listFilesWithExtension(CORPUS.string(), extension)) {
            auto data = qelt::readFile((CORPUS / name).string());
            ASSERT_TRUE(data) << name;
            fx::SweepResult r =
                fx::sweepTruncations(*data, extension, REFUSED.count(qelt::toUpper(name)) == 0);
            EXPECT_EQ(r.failure, "") << name;
            EXPECT_GT(r.lengths, 200u) << name;
            ++files;
        }
    }
    EXPECT_GE(files, 20);
}

}  // namespace

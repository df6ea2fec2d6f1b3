// Whole reports of real snapshots with annotations added here, byte for byte against
// tests/golden/: the label column, ROM routine names, and blocks from the descriptions.
#include <gtest/gtest.h>

#include <filesystem>

#include "annotations/document.h"
#include "fixtures/golden.h"
#include "report/report.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tables/hex.h"

using namespace qelt;
namespace fs = std::filesystem;

namespace {

const fs::path CORPUS = QELT_CORPUS_DIR;

struct CorpusReportTest : ::testing::Test {
    Document app;

    // Loads the snapshot as the program does; false (and the test skipped) when it is absent.
    bool load(const std::string& name) {
        const fs::path path = CORPUS / name;
        if (!fs::exists(path)) return false;
        // The header names the file as the user would have opened it, wherever the corpus is.
        app.snapshot.snapshotFileName = path.string();
        app.snapshot.snapshotExtension = path.extension() == ".Z80" ? ".Z80" : ".SNA";
        EXPECT_EQ(loadFromSnapshot(app.memory, app.snapshot).outcome, LoadOutcome::Loaded);
        app.snapshot.snapshotFileName = name;
        return true;
    }
    static OutputOptions fromDescriptions(const std::vector<std::string>& map) {
        OutputOptions o = defaultOutputOptions(map);
        o.codeFrom = o.dataFrom = "DESC";
        o.codeTo = o.dataTo = "    ";
        return o;
    }
};

// Machine code drawn from random bytes: jumps into the ROM get the routine names, labels
// stand in the label column and in operands.
TEST_F(CorpusReportTest, RandomBytesWithLabelsAndRomNames) {
    if (!load("RANDOM.SNA")) GTEST_SKIP() << "no corpus at " << CORPUS;
    app.annotations.addressLabels = {{0x54E7, "CALC"},    {0x85C9, "KEYS"},   {0x95FE, "SYNTAX"},
                                     {0xB160, "RESTACK"}, {0x0028, "FPCALC"}, {0xDC5E, "INT"},
                                     {0x54A5, "BACK"},    {0xD39D, "FAR"}};
    app.annotations.codeDescriptions = {{0x54E0, 0x54F0, "jumps into the calculator"},
                                        {0x85C0, 0x85D0, "keyboard repeat"},
                                        {0x95F8, 0x9604, "syntax scan"},
                                        {0xB160, 0xB170, "re-stack"},
                                        {0xDC58, 0xDC68, "INT"}};
    app.annotations.dataDescriptions = {{0x54E0, 0x54F0, "the same bytes as data"},
                                        {0xFFF0, 0xFFFF, "the last bytes"}};
    const std::vector<std::string> map = formatMemoryMap(app.memory, app.snapshot.stackPointer);
    OutputOptions o = fromDescriptions(map);
    o.includeBasicProgram = o.includeBasicVariables = false;  // the system variables are random too
    EXPECT_TRUE(qelt::testing::matchesGolden("report_random_sna.dis", buildReport(app, o, map)));
}

// A BASIC program with every kind of variable and a redefined UDG, all sections on.
TEST_F(CorpusReportTest, BasicProgramWithEverySection) {
    if (!load("PROG.Z80")) GTEST_SKIP() << "no corpus at " << CORPUS;
    app.annotations.addressLabels = {{0x5CCB, "PROGRAM"}, {0xFF58, "UDG_A"}, {0x5C00, "SYSVARS"}};
    app.annotations.codeDescriptions = {{0x5CCB, 0x5CDB, "the first line, taken as code"}};
    app.annotations.dataDescriptions = {{0x5CCB, 0x5D0A, "the first lines of the program"},
                                        {0xFF58, 0xFF5F, "UDG a, poked by line 90"}};
    const std::vector<std::string> map = formatMemoryMap(app.memory, app.snapshot.stackPointer);
    EXPECT_TRUE(
        qelt::testing::matchesGolden("report_prog_z80.dis", buildReport(app, fromDescriptions(map), map)));
}

}  // namespace

// In every snapshot of a running BASIC, RAMTOP holds the GO SUB stack's end marker (3Eh):
// the stacks end there, the machine code area (and with it the report's default range)
// starts one byte above it. Z80FULL.SNA keeps z80test from 8000h under RAMTOP 7FFFh.
TEST_F(CorpusReportTest, MachineCodeAreaStartsAfterRamtop) {
    if (!fs::exists(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    for (const char* name : {"HELLO.SNA", "BOOT.SNA", "P48K.SNA", "Z80FULL.SNA", "TIMING.SNA", "TIMING.Z80",
                             "MOUSE.Z80", "NEWBENCH.Z80", "PROG.Z80", "BIGBAS.Z80"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(load(name));
        const int ramtop = app.memory.readWord(23730);
        EXPECT_EQ(app.memory.readByte(ramtop), 0x3E);
        const std::vector<std::string> map = formatMemoryMap(app.memory, app.snapshot.stackPointer);
        EXPECT_EQ(map[13].substr(7, 4), hex4(ramtop)) << map[13];
        EXPECT_EQ(map[14].substr(0, 4), hex4(ramtop + 1)) << map[14];
        const OutputOptions o = defaultOutputOptions(map);
        EXPECT_EQ(o.codeFrom, hex4(ramtop + 1));
        EXPECT_EQ(o.dataFrom, hex4(ramtop + 1));
    }
    ASSERT_TRUE(load("Z80FULL.SNA"));
    OutputOptions o = defaultOutputOptions(formatMemoryMap(app.memory, app.snapshot.stackPointer));
    EXPECT_EQ(o.codeFrom, "8000");
    o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = o.includeBasicVariables = false;
    o.includeDataDumps = o.includeUserGraphics = o.includeAddressLabels = false;
    const std::string report = buildReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer));
    const std::size_t from = report.find("From 8000 to FF57");
    ASSERT_NE(from, std::string::npos);
    // The first line of code after the heading is the instruction at 8000h.
    const std::size_t line = report.find("\r\n8000 ", from);
    EXPECT_NE(line, std::string::npos);
    EXPECT_EQ(report.find("7FFF "), std::string::npos);
}

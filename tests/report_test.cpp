#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "annotations/annotations.h"
#include "platform/scripted.h"
#include "report/report.h"
#include "report_support.h"
#include "spectrum/listings.h"
#include "tables/text.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::reportLines;
using qelt::testing_support::ScratchDir;

namespace {

struct ReportTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};

    void SetUp() override { app.snapshot.snapshotFileName = "GAME.SNA"; }
    void poke(std::int32_t address, std::initializer_list<int> bytes) {
        for (int b : bytes) app.writeByte(address++, b);
    }
    void pokeWord(std::int32_t address, int value) { poke(address, {value & 0xFF, value >> 8}); }

    static OutputOptions none() {
        OutputOptions o;
        o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = false;
        o.includeBasicVariables = o.includeAssembly = o.includeDataDumps = false;
        o.includeUserGraphics = o.includeAddressLabels = false;
        return o;
    }
    std::vector<std::string> code(const OutputOptions& o) {
        ReportText out;
        writeCodeSection(app.memory, app.annotations, o, out);
        return reportLines(out.bytes());
    }
    std::vector<std::string> data(const OutputOptions& o) {
        ReportText out;
        writeDataSection(app.memory, app.annotations, o, out);
        return reportLines(out.bytes());
    }
    std::vector<std::string> report(const OutputOptions& o) {
        return reportLines(buildReport(app, o, formatMemoryMap(app)));
    }
};

OutputOptions withCode(std::string from, std::string to) {
    OutputOptions o;
    o.codeFrom = std::move(from);
    o.codeTo = std::move(to);
    return o;
}
OutputOptions withData(std::string from, std::string to) {
    OutputOptions o;
    o.dataFrom = std::move(from);
    o.dataTo = std::move(to);
    return o;
}

using Lines = std::vector<std::string>;

TEST(ReportFileName, BesideTheSnapshot) {
    struct Case {
        const char* snapshot;
        const char* report;
    } cases[] = {{"GAME.SNA", "GAME.dis"},         {"GAME.Z80", "GAME.dis"},
                 {"game.sna", "game.dis"},         {"  GAME.SNA", "GAME.dis"},
                 {"dir/Sub.Dir/x.z80", "dir/Sub.Dir/x.dis"}, {"GAME", "GAME.dis"},
                 {"a.b/GAME", "a.b/GAME.dis"}};
    for (const auto& c : cases) EXPECT_EQ(reportFileName(c.snapshot), c.report) << c.snapshot;
}

TEST_F(ReportTest, DumpLines) {
    poke(0x8000, {0x00, 0x20, 0x21, 0x41, 0x7E, 0x7F, 0x80, 0xFF, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37});
    struct Case {
        std::int32_t address, end;
        std::string line;
    } cases[] = {
        {0x8000, 0x800F,
         "8000  00 20 21 41  7E 7F 80 FF  30 31 32 33  34 35 36 37    !A~   01234567"},
        {0x8000, 0x8003, "8000  00 20 21 41" + std::string(41, ' ') + "  !A" + std::string(12, ' ')},
        {0x8000, 0x8000, "8000  00" + std::string(66, ' ')},
        {0x8004, 0x8010,
         "8004  7E 7F 80 FF  30 31 32 33  34 35 36 37  00           ~   01234567    "},
        {0x3FFC, 0x400B,
         "3FFC  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00" + std::string(18, ' ')},
    };
    for (const auto& c : cases) {
        std::string line = dumpLine(app.memory, c.address, c.end);
        EXPECT_EQ(line, c.line) << hex4(c.address);
        EXPECT_EQ(line.size(), 74u);
    }
}

TEST_F(ReportTest, DataSectionBlocks) {
    // A block of 20 bytes gives two lines, the second with four bytes.
    Lines twenty = data(withData("8000", "8013"));
    ASSERT_EQ(twenty.size(), 7u);
    EXPECT_EQ(twenty[0], "Data Area Dumps:");
    EXPECT_EQ(twenty[1], "");
    EXPECT_EQ(twenty[2], "From 8000 to 8013");
    EXPECT_EQ(twenty[3], "");
    EXPECT_EQ(twenty[4], dumpLine(app.memory, 0x8000, 0x8013));
    EXPECT_EQ(twenty[5], "8010  00 00 00 00" + std::string(57, ' '));
    EXPECT_EQ(twenty[6], "");
    // From above To: the heading and the empty lines, nothing between.
    EXPECT_EQ(data(withData("9000", "8000")), (Lines{"Data Area Dumps:", "", "From 9000 to 8000", "", ""}));
    // A block at the end of memory stops there.
    EXPECT_EQ(data(withData("FFF8", "FFFF")).size(), 6u);
}

TEST_F(ReportTest, DescBlocksInTableOrder) {
    app.annotations.dataDescriptions = {{"C000-C001", "second area"}, {"8000-8000", "first"}, {"9000-8FFF", ""}};
    app.annotations.codeDescriptions = {{"A000-A000", "code"}};
    EXPECT_EQ(data(withData("DESC", "    ")),
              (Lines{"Data Area Dumps:", "", "From C000 to C001 : second area", "", dumpLine(app.memory, 0xC000, 0xC001),
                     "", "From 8000 to 8000 : first", "", dumpLine(app.memory, 0x8000, 0x8000), "",
                     "From 9000 to 8FFF : ", "", ""}));
    EXPECT_EQ(code(withCode("DESC", "    ")),
              (Lines{"Disassembly:", "", "From A000 to A000 : code", "", "A000              NOP", ""}));
}

TEST_F(ReportTest, DescWithAnEmptyTableWritesNoBlock) {
    EXPECT_EQ(code(withCode("DESC", "    ")), (Lines{"Disassembly:", ""}));
    EXPECT_EQ(data(withData("DESC", "    ")), (Lines{"Data Area Dumps:", ""}));
}

TEST_F(ReportTest, CodeLineOfANop) {
    EXPECT_EQ(code(withCode("8000", "8000")),
              (Lines{"Disassembly:", "", "From 8000 to 8000", "", "8000" + std::string(14, ' ') + "NOP", ""}));
    EXPECT_EQ(code(withCode("8001", "8000")), (Lines{"Disassembly:", "", "From 8001 to 8000", "", ""}));
}

TEST_F(ReportTest, LabelColumn) {
    app.annotations.addressLabels = {{"8000", "START"}, {"8000", "LATER"}, {"8001", "TENLETTERS"},
                                     {"8002", "TWELVELETTER"}, {"8003", "x"}, {"8004", ""}};
    Lines lines = code(withCode("8000", "8005"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4], "8000  START       NOP");
    EXPECT_EQ(lines[5], "8001  TENLETTERS  NOP");
    EXPECT_EQ(lines[6], "8002  TWELVELETTER NOP");  // a label from a file that fills the column
    EXPECT_EQ(lines[7], "8003  x           NOP");
    EXPECT_EQ(lines[8], "8004              NOP");
    EXPECT_EQ(lines[9], "8005              NOP");
}

TEST_F(ReportTest, UserGraphicsGrid) {
    pokeWord(23675, 0xFF58);
    pokeWord(23732, 0xFFFF);
    for (int ch = 0; ch < 21; ++ch)
        for (int i = 0; i < 8; ++i) app.writeByte(0xFF58 + 8 * ch + i, i == 0 ? 0x81 : (i == 7 ? 0xFF : 0));
    Lines grid = userGraphicsLines(app.memory);
    ASSERT_EQ(grid.size(), 35u);
    const std::string top = "   X      X  ";  // one cell's first pixel row, 13 columns
    const std::string band1 = top + top + top + top + top + top;
    EXPECT_EQ(grid[0], trimRight(band1));
    EXPECT_EQ(grid[1], "");
    EXPECT_EQ(grid[4], "A=           B=           C=           D=           E=           F=");
    EXPECT_EQ(grid[7], "   XXXXXXXX     XXXXXXXX     XXXXXXXX     XXXXXXXX     XXXXXXXX     XXXXXXXX");
    EXPECT_EQ(grid[8], "");
    EXPECT_EQ(grid[13], "G=           H=           I=           J=           K=           L=");
    EXPECT_EQ(grid[22], "M=           N=           O=           P=           Q=           R=");
    EXPECT_EQ(grid[31], "S=           T=           U=");
    EXPECT_EQ(grid[27], trimRight(top + top + top));
    EXPECT_EQ(grid[34], "   XXXXXXXX     XXXXXXXX     XXXXXXXX");
}

TEST_F(ReportTest, UserGraphicsAreaSizes) {
    struct Case {
        int udg, pRamt;
        std::size_t characters;  // 0: no section
    } cases[] = {{0xFF58, 0xFFFF, 21}, {0xFF57, 0xFFFF, 0}, {0xFF00, 0xFF00, 0}, {0xFF00, 0xFE00, 0},
                 {0xFF00, 0xFF01, 1},  {0xFF00, 0xFF07, 1}, {0xFF00, 0xFF08, 2}, {0x0000, 0x00A7, 21}};
    for (const auto& c : cases) {
        pokeWord(23675, c.udg);
        pokeWord(23732, c.pRamt);
        Lines grid = userGraphicsLines(app.memory);
        std::size_t letters = 0;
        for (const auto& l : grid)
            for (std::size_t i = 0; i + 1 < l.size(); ++i) letters += l[i + 1] == '=' && l[i] >= 'A' && l[i] <= 'U';
        EXPECT_EQ(grid.empty() ? 0 : letters, c.characters) << hex4(c.udg) << " " << hex4(c.pRamt);
        EXPECT_EQ(grid.empty(), c.characters == 0);
    }
}

TEST_F(ReportTest, AllFlagsOffGivesTheHeaderOnly) {
    EXPECT_EQ(buildReport(app, none(), formatMemoryMap(app)), "Disassembly file for GAME.SNA\r\n\r\n");
    app.snapshot.snapshotFileName = "dir/Game.z80";
    EXPECT_EQ(reportLines(buildReport(app, none(), {}))[0], "Disassembly file for DIR/GAME.Z80");
}

// The sections in order, each framed by its heading and empty lines, built from the same
// line builders as the viewers.
TEST_F(ReportTest, SectionsInOrder) {
    pokeWord(23635, 0x5CCB);  // PROG
    pokeWord(23627, 0x5CD0);  // VARS
    pokeWord(23675, 0xFF58);
    pokeWord(23732, 0xFFFF);
    app.annotations.addressLabels = {{"8000", "START"}};
    OutputOptions o = defaultOutputOptions(formatMemoryMap(app));
    o.codeFrom = o.codeTo = o.dataFrom = o.dataTo = "8000";
    Lines expected = {"Disassembly file for GAME.SNA", ""};
    auto add = [&](const std::string& heading, const Lines& lines, bool emptyAfter) {
        if (lines.empty() && heading != "Memory Map:" && heading != "System Variables:") return;
        expected.push_back(heading);
        expected.push_back("");
        expected.insert(expected.end(), lines.begin(), lines.end());
        if (emptyAfter) expected.push_back("");
    };
    add("Memory Map:", formatMemoryMap(app), true);
    add("System Variables:", formatSystemVariables(app, 78), true);
    add("BASIC Program:", formatBasicProgram(app, true, true, 78), true);
    add("BASIC Variables:", formatBasicVariables(app, 78), false);
    Lines codeLines = code(o), dataLines = data(o);
    expected.insert(expected.end(), codeLines.begin(), codeLines.end());
    expected.insert(expected.end(), dataLines.begin(), dataLines.end());
    add("User Defined Graphics:", userGraphicsLines(app.memory), false);
    add("Address Labels and Descriptions:", buildAnnotationListing(app.annotations, 77), false);
    EXPECT_EQ(report(o), expected);
    EXPECT_EQ(buildReport(app, o, formatMemoryMap(app)).back(), '\n');
}

TEST_F(ReportTest, NoBasicProgramNoHeading) {
    OutputOptions o = none();
    o.includeBasicProgram = true;
    struct Case {
        int prog, vars;
    } cases[] = {{0x5CCB, 0x5CCB}, {0, 0x5CCB}, {0x5CCC, 0x5CCB}};
    for (const auto& c : cases) {
        pokeWord(23635, c.prog);
        pokeWord(23627, c.vars);
        EXPECT_EQ(report(o), (Lines{"Disassembly file for GAME.SNA", ""})) << hex4(c.prog);
    }
}

TEST_F(ReportTest, WriteReplacesTheFileAndChangesNothing) {
    ScratchDir dir;
    app.snapshot.snapshotFileName = dir.file("GAME.SNA");
    app.annotations.addressLabels = {{"8000", "START"}};
    testing_support::writeAll(dir.file("GAME.dis"), std::string(100000, 'x'));
    const AnnotationTables before = app.annotations;
    const auto memory = app.memory.bytes();
    OutputOptions o = none();
    o.includeAssembly = true;
    o.codeFrom = o.codeTo = "8000";
    EXPECT_EQ(writeReport(app, o, formatMemoryMap(app)), "");
    EXPECT_EQ(readAll(dir.file("GAME.dis")), buildReport(app, o, formatMemoryMap(app)));
    EXPECT_EQ(dir.names(), Lines{"GAME.dis"});
    EXPECT_EQ(app.memory.bytes(), memory);
    EXPECT_EQ(app.annotations.addressLabels.size(), before.addressLabels.size());
    EXPECT_FALSE(app.snapshot.unsavedChanges);
    EXPECT_FALSE(app.snapshot.reportRunning);
}

TEST_F(ReportTest, WriteIntoAMissingFolderFails) {
    ScratchDir dir;
    EXPECT_NE(writeReport(app, none(), {}, dir.file("no/such/GAME.dis")), "");
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(ReportTest, WriteIntoAPipeKeepsThePipe) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readAll(fifo); });
    OutputOptions o = none();
    EXPECT_EQ(writeReport(app, o, {}, fifo), "");
    reader.join();
    EXPECT_EQ(received, "Disassembly file for GAME.SNA\r\n\r\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(dir.names(), Lines{"pipe"});
}

}  // namespace

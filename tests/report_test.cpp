/*
 * Builds the text report from a document held in memory and compares it with expected lines, so
 * that a changed blank, heading or empty line shows as a failure. The first fixture starts from an
 * unfilled document, pokes in the few bytes a test needs, sets label and description tables, and
 * runs either one section writer or the whole report builder. Text comes back split into lines, so
 * an empty line between sections appears as "" in the expected lists. Later tests write through
 * the file writer into a scratch folder, a FIFO and a pipe. A second fixture loads a demo machine
 * and compares whole reports with stored golden files.
 */
#include "annotations/document.h"
#include "report/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "annotations/tables.h"
#include "fixtures/builders.h"
#include "fixtures/demo.h"
#include "fixtures/golden.h"
#include "report_support.h"
#include "spectrum/listings.h"
#include "tables/text.h"
#include "z80/decode.h"

using namespace qelt;
using qelt::testing::matchesGolden;
using qelt::testing_support::readAll;
using qelt::testing_support::reportLines;
using qelt::testing_support::ScratchDir;

namespace {

// One dump line as the report writes it.
std::string dumpText(const MemoryImage& memory, std::int32_t address, std::int32_t end) {
    // The end is the last address of the block, not one past it. A line stops there or after
    // sixteen bytes, whichever comes first, so a caller can pass the end of a longer block.
    std::string out;
    appendDumpLine(out, memory, address, end);
    return out;
}

// gtest makes a new fixture object for each test, so pokes and tables set in one test do not reach
// the next. Bytes that a test does not poke are zero, which is why plain ranges disassemble as
// NOPs and dump as 00.
struct ReportTest : ::testing::Test {
    Document app;

    void SetUp() override { app.snapshot.snapshotFileName = "GAME.SNA"; }
    // Bytes go to consecutive addresses upwards from the one given.
    void poke(std::int32_t address, std::initializer_list<int> bytes) {
        for (int b : bytes) app.writeByte(address++, b);
    }
    // Low byte first, as the Z80 stores words: FF58 becomes 58 at the address and FF at the next.
    // The value must lie in 0 to FFFF, since the high part is not masked.
    void pokeWord(std::int32_t address, int value) { poke(address, {value & 0xFF, value >> 8}); }

    // Every section is off. A test switches on just the one it looks at, so its expected list
    // needs only the two header lines and that section.
    static OutputOptions none() {
        OutputOptions o;
        o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = false;
        o.includeBasicVariables = o.includeAssembly = o.includeDataDumps = false;
        o.includeUserGraphics = o.includeAddressLabels = false;
        return o;
    }
    // Runs the section writer alone, with no report header in front. Index 0 is therefore the
    // section heading and, in a block without a description table, index 4 is the first
    // instruction.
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
    // The memory map is handed over as finished lines, made here from the current memory; a map
    // made before the last poke could be out of date.
    std::vector<std::string> report(const OutputOptions& o) {
        return reportLines(buildReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer)));
    }
};

// Bounds are text, as in the options: hexadecimal digits, or "DESC" with four blanks as the second
// bound to take the blocks from the description table. Other options keep their defaults.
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

// Each line is 74 columns wide, however few bytes it holds: 4 for the address, 2 blanks, 50 for
// sixteen bytes in groups of four, 2 blanks and 16 characters. Codes 20 to 7E are shown as
// themselves and the rest as blanks. For 8000 to 8003 the address and bytes take 17 columns, 41
// blanks lead to column 58, and the character part is two blanks, "!A" and twelve blanks. Groups
// count from the line's own start, so a line at 8004 is not aligned to 8000.
TEST_F(ReportTest, DumpLines) {
    poke(0x8000,
         {0x00, 0x20, 0x21, 0x41, 0x7E, 0x7F, 0x80, 0xFF, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37});
    struct Case {
        std::int32_t address, end;
        std::string line;
    } cases[] = {
        {0x8000, 0x800F, "8000  00 20 21 41  7E 7F 80 FF  30 31 32 33  34 35 36 37    !A~   01234567"},
        {0x8000, 0x8003, "8000  00 20 21 41" + std::string(41, ' ') + "  !A" + std::string(12, ' ')},
        {0x8000, 0x8000, "8000  00" + std::string(66, ' ')},
        {0x8004, 0x8010, "8004  7E 7F 80 FF  30 31 32 33  34 35 36 37  00           ~   01234567    "},
        {0x3FFC, 0x400B, "3FFC  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00" + std::string(18, ' ')},
    };
    for (const auto& c : cases) {
        std::string line = dumpText(app.memory, c.address, c.end);
        EXPECT_EQ(line, c.line) << hex4(c.address);
        EXPECT_EQ(line.size(), 74u);
    }
}

// Both bounds belong to the block: 8000 to 8013 is 20 bytes, sixteen on the first line and four on
// the second. Five of the seven lines are the frame: heading, empty line, range, empty line and
// the closing empty line.
TEST_F(ReportTest, DataSectionBlocks) {
    // A block of 20 bytes gives two lines, the second with four bytes.
    Lines twenty = data(withData("8000", "8013"));
    ASSERT_EQ(twenty.size(), 7u);
    EXPECT_EQ(twenty[0], "Data Area Dumps:");
    EXPECT_EQ(twenty[1], "");
    EXPECT_EQ(twenty[2], "From 8000 to 8013");
    EXPECT_EQ(twenty[3], "");
    EXPECT_EQ(twenty[4], dumpText(app.memory, 0x8000, 0x8013));
    EXPECT_EQ(twenty[5], "8010  00 00 00 00" + std::string(57, ' '));
    EXPECT_EQ(twenty[6], "");
    // From above To: the heading and the empty lines, nothing between.
    EXPECT_EQ(data(withData("9000", "8000")), (Lines{"Data Area Dumps:", "", "From 9000 to 8000", "", ""}));
    // A block at the end of memory stops there.
    EXPECT_EQ(data(withData("FFF8", "FFFF")).size(), 6u);
}

// Blocks follow the rows of the table and are not sorted by address, so C000 comes before 8000. A
// row whose end is below its start still gets its range line, with nothing under it, and an empty
// description leaves the " : " standing. Each section reads its own table: the code row does not
// show up among the dumps.
TEST_F(ReportTest, DescBlocksInTableOrder) {
    app.annotations.dataDescriptions = {
        {0xC000, 0xC001, "second area"}, {0x8000, 0x8000, "first"}, {0x9000, 0x8FFF, ""}};
    app.annotations.codeDescriptions = {{0xA000, 0xA000, "code"}};
    EXPECT_EQ(data(withData("DESC", "    ")),
              (Lines{"Data Area Dumps:", "", "From C000 to C001 : second area", "",
                     dumpText(app.memory, 0xC000, 0xC001), "", "From 8000 to 8000 : first", "",
                     dumpText(app.memory, 0x8000, 0x8000), "", "From 9000 to 8FFF : ", "", ""}));
    EXPECT_EQ(code(withCode("DESC", "    ")),
              (Lines{"Disassembly:", "", "From A000 to A000 : code", "", "A000              NOP", ""}));
}

// With no rows there is no range line at all, unlike a reversed range, which keeps its range line
// and empty lines.
TEST_F(ReportTest, DescWithAnEmptyTableWritesNoBlock) {
    EXPECT_EQ(code(withCode("DESC", "    ")), (Lines{"Disassembly:", ""}));
    EXPECT_EQ(data(withData("DESC", "    ")), (Lines{"Data Area Dumps:", ""}));
}

// The mnemonic starts at column 18: 4 for the address, 2 blanks, 10 for the label and 2 more
// blanks. Without a label, the 14 blanks after the address fill that space.
TEST_F(ReportTest, CodeLineOfANop) {
    EXPECT_EQ(code(withCode("8000", "8000")), (Lines{"Disassembly:", "", "From 8000 to 8000", "",
                                                     "8000" + std::string(14, ' ') + "NOP", ""}));
    EXPECT_EQ(code(withCode("8001", "8000")), (Lines{"Disassembly:", "", "From 8001 to 8000", "", ""}));
}

TEST_F(ReportTest, LabelColumn) {
    // Two rows share 8000 and the first one wins, so the order of the table matters. The empty
    // label at 8004 gives the same line as no label at 8005. Ten letters fill the column exactly;
    // twelve push the mnemonic one column to the right, with one blank kept between them.
    app.annotations.addressLabels = {{0x8000, "START"},        {0x8000, "LATER"}, {0x8001, "TENLETTERS"},
                                     {0x8002, "TWELVELETTER"}, {0x8003, "x"},     {0x8004, ""}};
    Lines lines = code(withCode("8000", "8005"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4], "8000  START       NOP");
    EXPECT_EQ(lines[5], "8001  TENLETTERS  NOP");
    EXPECT_EQ(lines[6], "8002  TWELVELETTER NOP");  // a label from a file that fills the column
    EXPECT_EQ(lines[7], "8003  x           NOP");
    EXPECT_EQ(lines[8], "8004              NOP");
    EXPECT_EQ(lines[9], "8005              NOP");
}

// Labels in the label column and in operands; ROM routine names for jump and call targets
// in the ROM, never a label there.
TEST_F(ReportTest, CodeLinesWithLabelsAndRomNames) {
    // The labels at 0D6B and 0001 sit on ROM addresses on purpose. CALL 0D6B takes the routine
    // name and not CLS, while LD HL,0D6B is no jump or call and does take CLS. JP 0001 has no
    // routine name to show and stays a number, although ONE is defined there.
    app.annotations.addressLabels = {{0x8000, "START"}, {0x4000, "SCREEN"}, {0x0D6B, "CLS"}, {0x0001, "ONE"}};
    poke(0x8000, {0x21, 0x00, 0x40,  // LD HL,4000h
                  0xCD, 0x6B, 0x0D,  // CALL 0D6Bh
                  0xC3, 0x01, 0x00,  // JP 0001h (no ROM routine starts there)
                  0x21, 0x6B, 0x0D,  // LD HL,0D6Bh
                  0x18, 0xFE});      // JR to itself
    // The end, 800C, is the first byte of the JR, whose displacement at 800D is still read. FE is
    // -2, counted from the next instruction: 800E - 2 = 800C.
    EXPECT_EQ(code(withCode("8000", "800C")),
              (Lines{"Disassembly:", "", "From 8000 to 800C", "", "8000  START       LD   HL,SCREEN",
                     "8003              CALL Handle CLS command", "8006              JP   0001",
                     "8009              LD   HL,CLS", "800C              JR   800C", ""}));
}

// Labels and descriptions from a description file written elsewhere may hold control codes:
// the report shows each as '?' and never holds a byte below 32 but its line ends.
TEST_F(ReportTest, ControlCodesInLabelsAndDescriptionsAreShownAsStandIns) {
    // The literals are split because a hexadecimal escape takes every hex digit that follows:
    // "\x01B" would be one escape, not a control code and a B. The second label is given its
    // length, 4, since the zero byte inside would otherwise end it after the X.
    app.annotations.addressLabels = {{0x8000,
                                      "A\x01"
                                      "B"},
                                     {0x9000, std::string("X\0Y\x1F", 4)}};
    app.annotations.codeDescriptions = {{0x8000, 0x8002,
                                         "D\x07"
                                         "E"}};
    app.annotations.dataDescriptions = {{0x9000, 0x9000, "\x0D\x0A"}};
    poke(0x8000, {0xCD, 0x00, 0x90});  // CALL 9000h
    OutputOptions o = none();
    o.includeAssembly = o.includeDataDumps = o.includeAddressLabels = true;
    o.codeFrom = o.dataFrom = "DESC";
    o.codeTo = o.dataTo = "    ";
    const std::string bytes = buildReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer));
    // A carriage return counts as a line end only with a line feed right after it, and the pair is
    // skipped together. A lone line feed is below 32 and fails. For a return as the very last
    // byte, index i + 1 equals the size, where std::string gives a zero byte, so that fails too.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Where char is signed, a byte above 127 would be negative and fail the test against 32;
        // as unsigned it keeps its value.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            ASSERT_EQ(bytes[i + 1], '\n') << i;
            ++i;
            continue;
        }
        ASSERT_GE(c, 32) << "at " << i;
    }
    const Lines lines = reportLines(bytes);
    // Whole lines are compared, so the padding after a label counts as well. The label at 9000 is
    // looked for twice, as the operand of the CALL and in the label listing.
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("From 8000 to 8002 : D?E"));
    EXPECT_TRUE(has("8000  A?B         CALL X?Y?"));
    EXPECT_TRUE(has("From 9000 to 9000 : ??"));
    EXPECT_TRUE(has("  8000  A?B"));
    EXPECT_TRUE(has("  9000  X?Y?"));
    EXPECT_TRUE(has("  8000-8002  D?E"));
}

// Only the first byte of an instruction is tested against the block end; the next block
// starts afresh at its own start.
TEST_F(ReportTest, InstructionRunningPastTheBlockEnd) {
    // Block one ends at 8000, yet its LD HL takes the bytes at 8001 and 8002 too. Block two reads
    // those same bytes again as instructions: 00 is NOP and 40 is LD B,B.
    app.annotations.codeDescriptions = {{0x8000, 0x8000, "one"}, {0x8001, 0x8002, "two"}};
    poke(0x8000, {0x21, 0x00, 0x40});
    EXPECT_EQ(
        code(withCode("DESC", "    ")),
        (Lines{"Disassembly:", "", "From 8000 to 8000 : one", "", "8000              LD   HL,4000", "",
               "From 8001 to 8002 : two", "", "8001              NOP", "8002              LD   B,B", ""}));
}

TEST_F(ReportTest, RelativeJumpAtTheEndOfMemoryEndsTheBlock) {
    // 18 at FFFF is a JR whose displacement would lie past the end of memory. There is no target
    // to work out, so the block ends after the NOP with no line for it.
    poke(0xFFFE, {0x00, 0x18});
    EXPECT_EQ(code(withCode("FFFE", "FFFF")),
              (Lines{"Disassembly:", "", "From FFFE to FFFF", "", "FFFE              NOP", ""}));
    // An instruction at FFFF with operands past it is written whole.
    poke(0xFFFF, {0x21});
    EXPECT_EQ(code(withCode("FFFF", "FFFF"))[4], "FFFF              LD   HL,0000");
}

// Runs the disassembler over all of RAM with many kinds of byte sequence and a label every 80h
// bytes, 512 in all, so that operands often meet labels. No byte from 0 to 3 may be left in the
// finished text.
TEST_F(ReportTest, NoMarkerCharactersInTheDisassembly) {
    std::uint32_t x = 12345;
    for (std::int32_t a = 0x4000; a <= 0xFFFF; ++a) {
        // A fixed seed and unsigned arithmetic, which wraps without undefined behaviour, give the
        // same bytes on every run. The top eight bits are used because the low bits of such a
        // generator repeat after a short cycle.
        x = x * 1103515245u + 12345u;
        app.writeByte(a, static_cast<int>(x >> 24));
    }
    // Poked after the fill, which would otherwise overwrite it, so that the text starts with two
    // known instructions.
    poke(0x4000, {0xCD, 0x6B, 0x0D, 0x21, 0x00, 0x80});  // CALL 0D6Bh, LD HL,8000h
    for (int a = 0; a < 0x10000; a += 0x80) app.annotations.addressLabels.push_back({a, "L" + hex4(a)});
    ReportText out;
    writeCodeSection(app.memory, app.annotations, withCode("4000", "FFFF"), out);
    const std::string& text = out.bytes();
    // A text cut short would also hold no markers; the size shows that the range was really
    // disassembled.
    EXPECT_GT(text.size(), 500000u);
    for (char c : {'\0', '\1', '\2', '\3'}) EXPECT_EQ(text.find(c), std::string::npos) << int(c);
    EXPECT_NE(text.find("4000  L4000       CALL Handle CLS command\r\n4003              LD   HL,L8000\r\n"),
              std::string::npos);
}

TEST_F(ReportTest, UserGraphicsGrid) {
    // 23675 holds the start of the user graphics and 23732 the last byte of RAM. Twenty-one
    // characters of 8 bytes are 168 bytes, A8h, and FF58 + A8 = 10000, so the area ends exactly at
    // FFFF.
    pokeWord(23675, 0xFF58);
    pokeWord(23732, 0xFFFF);
    for (int ch = 0; ch < 21; ++ch)
        for (int i = 0; i < 8; ++i) app.writeByte(0xFF58 + 8 * ch + i, i == 0 ? 0x81 : (i == 7 ? 0xFF : 0));
    Lines grid = userGraphicsLines(app.memory);
    ASSERT_EQ(grid.size(), 35u);
    const std::string top = "   X      X  ";  // one cell's first pixel row, 13 columns
    const std::string band1 = top + top + top + top + top + top;
    // Blanks at the end of a line are cut off, so the expected rows built from full 13-column
    // cells need the same trimming.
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

// The area runs from the first address to the second, both included, and a part character counts
// as one: FF00 to FF07 is 8 bytes and gives 1, FF00 to FF08 is 9 and gives 2. Equal or reversed
// bounds give no section. FF57 to FFFF is 169 bytes, one more than 21 characters need, and is
// refused as a whole, not cut to 21.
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
        // Counts letters A to U with '=' after them; pixel rows hold no '=', so they add nothing.
        // Comparing i + 1 with the size keeps empty lines from wrapping below zero, as size() - 1
        // would.
        for (const auto& l : grid)
            for (std::size_t i = 0; i + 1 < l.size(); ++i)
                letters += l[i + 1] == '=' && l[i] >= 'A' && l[i] <= 'U';
        EXPECT_EQ(grid.empty() ? 0 : letters, c.characters) << hex4(c.udg) << " " << hex4(c.pRamt);
        EXPECT_EQ(grid.empty(), c.characters == 0);
    }
}

// Full decoding: the header says so, FD decodes as IY and displacements are signed.
TEST_F(ReportTest, FullDecoding) {
    // The same nine bytes are read in two ways. In the simple one FD stands alone, CB 02 is RLC D,
    // and EE takes the 18 of the JR as its operand, leaving 00 as a NOP; both readings meet again
    // at 8006. In the full one the first four bytes are one SET, and FE is shown as -2.
    poke(0x8000, {0xFD, 0xCB, 0x02, 0xEE,  // SET 5,(IY+02)
                  0x18, 0x00,              // JR 8006
                  0xDD, 0x7E, 0xFE});      // LD A,(IX-02)
    OutputOptions o = withCode("8000", "8006");
    o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = false;
    o.includeBasicVariables = o.includeDataDumps = o.includeUserGraphics = o.includeAddressLabels = false;
    EXPECT_EQ(report(o), (Lines{"Disassembly file for GAME.SNA", "", "Disassembly:", "", "From 8000 to 8006", "",
                                "8000              [IY  Prefix]", "8001              RLC  D",
                                "8003              XOR  18", "8005              NOP",
                                "8006              LD   A,(IX+FE)", ""}));
    o.fullDecoding = true;
    EXPECT_EQ(report(o), (Lines{"Disassembly file for GAME.SNA", std::string(FULL_DECODING_NOTE), "", "Disassembly:",
                                "", "From 8000 to 8006", "", "8000              SET  5,(IY+02)",
                                "8004              JR   8006", "8006              LD   A,(IX-02)", ""}));
}

TEST_F(ReportTest, AllFlagsOffGivesTheHeaderOnly) {
    // The header is followed by its own empty line even when no section comes after it.
    EXPECT_EQ(buildReport(app, none(), formatMemoryMap(app.memory, app.snapshot.stackPointer)), "Disassembly file for GAME.SNA\r\n\r\n");
    // The name is shown in capitals with its folder, as it stands in the document.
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
    app.annotations.addressLabels = {{0x8000, "START"}};
    OutputOptions o = defaultOutputOptions(formatMemoryMap(app.memory, app.snapshot.stackPointer));
    o.codeFrom = o.codeTo = o.dataFrom = o.dataTo = "8000";
    Lines expected = {"Disassembly file for GAME.SNA", ""};
    // Mirrors the rule for headings: a section without lines loses its heading too, except the
    // memory map and the system variables, which keep theirs. The last argument says whether an
    // empty line is expected after the section's lines.
    auto add = [&](const std::string& heading, const Lines& lines, bool emptyAfter) {
        if (lines.empty() && heading != "Memory Map:" && heading != "System Variables:") return;
        expected.push_back(heading);
        expected.push_back("");
        expected.insert(expected.end(), lines.begin(), lines.end());
        if (emptyAfter) expected.push_back("");
    };
    add("Memory Map:", formatMemoryMap(app.memory, app.snapshot.stackPointer), true);
    add("System Variables:", formatSystemVariables(app.memory, 78), true);
    add("BASIC Program:", formatBasicProgram(app.memory, true, true, 78), true);
    add("BASIC Variables:", formatBasicVariables(app.memory, 78), false);
    // These two already carry their heading and empty lines, so they are appended as they are and
    // do not go through add.
    Lines codeLines = code(o), dataLines = data(o);
    expected.insert(expected.end(), codeLines.begin(), codeLines.end());
    expected.insert(expected.end(), dataLines.begin(), dataLines.end());
    add("User Defined Graphics:", userGraphicsLines(app.memory), false);
    add("Address Labels and Descriptions:", buildAnnotationListing(app.annotations, 77), false);
    EXPECT_EQ(report(o), expected);
    // Splitting into lines gives the same list whether or not the last line is ended, so the final
    // line end needs a check of its own.
    EXPECT_EQ(buildReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer)).back(), '\n');
}

TEST_F(ReportTest, NoBasicProgramNoHeading) {
    OutputOptions o = none();
    o.includeBasicProgram = true;
    // Three ways of having no program: the start equal to the end, a start of zero, and a start
    // above the end. Each must leave the two header lines alone.
    struct Case {
        int prog, vars;
    } cases[] = {{0x5CCB, 0x5CCB}, {0, 0x5CCB}, {0x5CCC, 0x5CCB}};
    for (const auto& c : cases) {
        pokeWord(23635, c.prog);
        pokeWord(23627, c.vars);
        EXPECT_EQ(report(o), (Lines{"Disassembly file for GAME.SNA", ""})) << hex4(c.prog);
    }
}

// A machine with a program and no variables: the BASIC section's empty line is followed
// directly by the next heading.
TEST_F(ReportTest, NoVariablesNoHeading) {
    app.memory = fx::toImage(fx::spectrumWithBasic({fx::basicLine(10, "PRINT 1")}, {}));
    OutputOptions o = none();
    o.includeBasicProgram = o.includeBasicVariables = o.includeAssembly = true;
    o.codeFrom = o.codeTo = "8000";
    // Makes sure the builder's machine really lacks variables; otherwise the missing heading would
    // prove nothing.
    ASSERT_TRUE(formatBasicVariables(app.memory, 78).empty());
    Lines lines = report(o);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[2], "BASIC Program:");
    const std::vector<std::string> program = formatBasicProgram(app.memory, true, true, 78);
    // Four lines are the header with its empty line and the BASIC heading with its own. After the
    // program come one empty line and the six lines of a one-instruction disassembly.
    ASSERT_EQ(lines.size(), 4 + program.size() + 1 + 6);
    EXPECT_EQ(lines[4 + program.size()], "");
    EXPECT_EQ(lines[5 + program.size()], "Disassembly:");
}

TEST_F(ReportTest, WriteReplacesTheFileAndChangesNothing) {
    ScratchDir dir;
    app.snapshot.snapshotFileName = dir.file("GAME.SNA");
    app.annotations.addressLabels = {{0x8000, "START"}};
    // The old file is far longer than the new report, so a write that failed to shorten it would
    // leave x's at the end. No path is given to the writer: the name comes from the snapshot's,
    // GAME.SNA giving GAME.dis in the same folder. The snapshot itself is only a name here, so the
    // report is the one file expected there.
    testing_support::writeAll(dir.file("GAME.dis"), std::string(100000, 'x'));
    const AnnotationTables before = app.annotations;
    const auto memory = app.memory.bytes();
    OutputOptions o = none();
    o.includeAssembly = true;
    o.codeFrom = o.codeTo = "8000";
    EXPECT_EQ(writeReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer)), "");
    EXPECT_EQ(readAll(dir.file("GAME.dis")), buildReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer)));
    EXPECT_EQ(dir.names(), Lines{"GAME.dis"});
    EXPECT_EQ(app.memory.bytes(), memory);
    EXPECT_EQ(app.annotations.addressLabels.size(), before.addressLabels.size());
    EXPECT_FALSE(app.snapshot.unsavedChanges);
}

TEST_F(ReportTest, AWholeMemoryReportIsWrittenInPiecesAsItIsBuilt) {
    // Far more than one piece of the writer: every section, all of memory as code and data.
    ScratchDir dir;
    app.snapshot.snapshotFileName = dir.file("GAME.SNA");
    // 7 is odd, so any 256 addresses in a row get all 256 byte values, and the disassembly and
    // dumps meet every one of them.
    for (std::int32_t a = 0x4000; a <= 0xFFFF; ++a) app.memory.writeByte(a, (a * 7) & 0xFF);
    const std::vector<std::string> map = formatMemoryMap(app.memory, app.snapshot.stackPointer);
    OutputOptions o = defaultOutputOptions(map);
    o.codeFrom = o.dataFrom = "4000";
    o.codeTo = o.dataTo = "FFFF";
    const std::string whole = buildReport(app, o, map);
    ASSERT_GT(whole.size(), 1000000u);
    EXPECT_EQ(writeReport(app, o, map), "");
    // Compared inside EXPECT_TRUE, so a mismatch reports false and does not print two texts of
    // over a million bytes.
    EXPECT_TRUE(readAll(dir.file("GAME.dis")) == whole);
}

TEST_F(ReportTest, WriteIntoAMissingFolderFails) {
    ScratchDir dir;
    // The reason for the failure comes back as text that is not empty, and the folders missing
    // from the path are not created.
    EXPECT_NE(writeReport(app, none(), {}, dir.file("no/such/GAME.dis")), "");
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(ReportTest, WriteIntoAPipeKeepsThePipe) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for reading waits for a writer, and the other way round, so the reader needs
    // a thread of its own. It ends when the writer closes the pipe; the text may be looked at only
    // after the join.
    std::thread reader([&] { received = readAll(fifo); });
    OutputOptions o = none();
    EXPECT_EQ(writeReport(app, o, {}, fifo), "");
    reader.join();
    EXPECT_EQ(received, "Disassembly file for GAME.SNA\r\n\r\n");
    // Renaming a new file over the name would leave a regular file here and the reader without its
    // text.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(dir.names(), Lines{"pipe"});
}

// -o /dev/stdout with the output piped: the name is a link to /proc/self/fd/1, whose own
// target ("pipe:[...]") is no path at all; the report goes into the pipe.
TEST_F(ReportTest, WriteIntoAPipeNamedThroughProc) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Names the writing end by this process's own descriptor number. The short report fits in the
    // pipe's buffer, so one thread can write first and read afterwards.
    const std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
    if (!std::filesystem::exists(name)) GTEST_SKIP() << "no /proc here";
    EXPECT_EQ(writeReport(app, none(), {}, name), "");
    ::close(ends[1]);
    char buffer[64] = {};
    // 29 characters of header and two line ends of two bytes make 33. The buffer is larger and
    // zeroed, so the text in it is ended by a zero for the comparison below.
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 33);
    ::close(ends[0]);
    EXPECT_EQ(std::string(buffer), "Disassembly file for GAME.SNA\r\n\r\n");
}

}  // namespace

// ---- Whole reports of the demo machine, byte for byte against tests/golden/.

struct DemoReportTest : ::testing::Test {
    Document app;

    void SetUp() override {
        app.memory = fx::toImage(fx::demoMachine());
        // Only a name for the header line; memory comes from the demo builder and no snapshot is
        // read.
        app.snapshot.snapshotFileName = "DEMO.SNA";
        app.snapshot.stackPointer = fx::demoRegisters().sp;
        // F000 appears twice, and the golden reports depend on START standing before SHADOWED. The
        // labels at 0D6B and 4000 lie outside the demo's code, to be met in operands.
        app.annotations.addressLabels = {{0xF000, "START"},    {0xF011, "PRINTLOOP"}, {0xF01A, "SOUND"},
                                         {0xF024, "CLEAR"},    {0xF028, "NUMBER"},    {0xF040, "MESSAGE1"},
                                         {0xF060, "MESSAGE2"}, {0x0D6B, "CLS"},       {0x4000, "SCREEN"},
                                         {0xF000, "SHADOWED"}};
        app.annotations.codeDescriptions = {{0xF000, 0xF023, "print the two messages, then beep"},
                                            {0xF024, 0xF027, "clear the screen"},
                                            {0xF028, 0xF031, "print 12345 through the calculator"}};
        // The last row has the lowest address, so the description report also shows that blocks
        // keep the table's order.
        app.annotations.dataDescriptions = {{0xF040, 0xF05D, "first message, printed by PR-STRING"},
                                            {0xF060, 0xF07A, "second message, ended by FFh"},
                                            {0x5CB6, 0x5CCA, "channel information"}};
    }
    std::string report(const OutputOptions& o) { return buildReport(app, o, formatMemoryMap(app.memory, app.snapshot.stackPointer)); }
};

// Both ranges are typed. F000 to F031 covers the three described code blocks in one run, and F040
// to F07F is 64 bytes, four full dump lines.
TEST_F(DemoReportTest, TypedRanges) {
    OutputOptions o = defaultOutputOptions(formatMemoryMap(app.memory, app.snapshot.stackPointer));
    o.codeFrom = "F000", o.codeTo = "F031";
    o.dataFrom = "F040", o.dataTo = "F07F";
    EXPECT_TRUE(matchesGolden("report_demo.dis", report(o)));
}

// The same machine through its description tables, with the map and the system variables left out
// and the two listing switches off, so that a second golden file covers those paths.
TEST_F(DemoReportTest, DescriptionBlocks) {
    OutputOptions o = defaultOutputOptions(formatMemoryMap(app.memory, app.snapshot.stackPointer));
    o.codeFrom = o.dataFrom = "DESC";
    o.codeTo = o.dataTo = "    ";
    o.showCodes = o.formatLines = false;
    o.includeMemoryMap = o.includeSystemVariables = false;
    EXPECT_TRUE(matchesGolden("report_demo_desc.dis", report(o)));
}

// The machine code area starts after RAMTOP, whose byte is the GO SUB stack's end marker:
// the default disassembly starts with the demo's first instruction, not with LD A,3E at EFFF.
TEST_F(DemoReportTest, DefaultRangesAreTheMachineCodeArea) {
    // 3E is LD A with a one-byte operand. A disassembly begun at this address would take the byte
    // at F000 as that operand and lose the first real instruction.
    ASSERT_EQ(app.readByte(fx::DEMO_RAMTOP), 0x3E);
    OutputOptions o = defaultOutputOptions(formatMemoryMap(app.memory, app.snapshot.stackPointer));
    EXPECT_EQ(o.codeFrom, "F000");
    EXPECT_EQ(o.codeTo, "FF57");
    EXPECT_EQ(o.dataFrom, "F000");
    EXPECT_EQ(o.dataTo, "FF57");
    o.includeMemoryMap = o.includeSystemVariables = o.includeBasicProgram = o.includeBasicVariables = false;
    o.includeDataDumps = o.includeUserGraphics = o.includeAddressLabels = false;
    const std::string text = report(o);
    const std::size_t from = text.find("From F000 to FF57");
    ASSERT_NE(from, std::string::npos) << text;
    // The range line is 17 characters long; searching after it keeps its own F000 from being taken
    // for the first instruction's address.
    EXPECT_NE(text.find("F000", from + 17), std::string::npos);
    EXPECT_EQ(text.find("EFFF"), std::string::npos) << text;
}

/*
 * Drives the output options panel with scripted keys and clicks, then checks the screen cell by
 * cell and the files left in a scratch folder. A shared fixture prepares a snapshot with known
 * system variables and a screen full of filler, so anything the panel paints or spares shows up.
 * Tests that look at the open panel let the script run dry, which ends the screen by an exception;
 * tests of Esc, F10 and H let it return and then read the folder. Expected reports come either
 * from the report builders, called with the options the keys should have chosen, or from literal
 * text.
 */
#include "screens/output_options.h"

#include <gtest/gtest.h>

#include "fixtures/scripted.h"
#include "platform/keys.h"
#include "report/html.h"
#include "report/report.h"
#include "report_support.h"
#include "screens/app_state.h"
#include "pictures/spectrum_pictures.h"
#include "spectrum/listings.h"
#include "tables/text.h"

using namespace qelt;
using qelt::testing_support::readAll;
using qelt::testing_support::ScratchDir;

namespace {

// Each test gets a new fixture, but several visits to the panel within one test share the console,
// the document and the folder.
struct OutputOptionsTest : ::testing::Test {
    ScratchDir dir;
    // The order of these members matters: the console is built on the backend and the application
    // state on the console, so each must be declared after what it uses.
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};
    std::string from, to;  // the default range of this snapshot

    void SetUp() override {
        // Only the name is set and no such file is created, so dir.names() lists just what the
        // screen wrote. The reports take their folder and base name from it.
        app.document.snapshot.snapshotFileName = dir.file("GAME.SNA");
        // RAMTOP 5FFFh, UDG FF58h: the machine code area 6000-FF57.
        app.document.writeByte(23730, 0xFF);
        // Addresses are stored low byte first: FFh at 23730 and 5Fh at 23731 make 5FFFh, and the
        // area starts one byte above it, at 6000h. In the same way FF58h ends it at FF57h.
        app.document.writeByte(23731, 0x5F);
        app.document.writeByte(23675, 0x58);
        app.document.writeByte(23676, 0xFF);
        // Entry 14 of the memory map must be the machine code area. Its line starts with two
        // four-digit addresses three characters apart, hence the offsets 0 and 7.
        std::string line = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer)[14];
        from = line.substr(0, 4);
        to = line.substr(7, 4);
        // Something to overwrite, in colours the panel never uses.
        con.setColour(1, 2);
        // Fills all 25 rows of 80 columns, so that a cell the panel fails to paint keeps a '#' or
        // background 2, and one painted outside the panel loses its '#'.
        for (int r = 1; r <= 25; ++r) con.writeAt(r, 1, std::string(80, '#'));
        con.setColour(7, 0);
    }
    void push(const ScriptKeys& keys) { backend.push(keys); }
    // Runs the screen until the script ends (the panel stays open).
    void runOpen(const ScriptKeys& keys) {
        push(keys);
        // Asking for a key after the last scripted one throws, which leaves the screen contents as
        // they were while the panel waited. A panel that closed by itself would fail here.
        EXPECT_THROW(showOutputOptions(app), ScriptEnded);
    }
    // Runs the screen to its end (Esc or F10 in the keys).
    void runToEnd(const ScriptKeys& keys) {
        push(keys);
        showOutputOptions(app);
        // Keys still pending would mean that the screen ended earlier than the script expects.
        EXPECT_EQ(backend.pending(), 0u);
    }
    // Foreground colours of columns 46-79 as one digit (or letter for 10-15) per cell.
    std::string colours(int row) const {
        std::string s;
        for (int c = 46; c <= 79; ++c) s += "0123456789abcdef"[con.cellAt(row, c).foreground];
        return s;
    }
    // The value field is three cells wide, so the shorter answer is compared as "No " with its
    // trailing space.
    std::string value(int row) const { return con.rowText(row, 73, 75); }
    std::string reportPath() const { return dir.file("GAME.dis"); }
};

// 34 cells for columns 46 to 79: the value stands after 27 cells, in columns 73-75, and the key
// letter in column 78, between its brackets.
const std::string OPTION_COLOURS = std::string(27, '7') + "aaa77b7";
// The digit that opens the range is in column 49, From in columns 61-64 and To in columns 73-76;
// the tests read the fields at these same columns.
const std::string RANGE_COLOURS = "777b" + std::string(11, '7') + "aaaa" + std::string(8, '7') + "aaaa777";

TEST_F(OutputOptionsTest, PanelTextsAndColours) {
    runOpen({});
    const char* rows[] = {"Include Memory Map       : Yes (M)",
                          "",
                          "Include System Variables : Yes (S)",
                          "",
                          "Include BASIC Program    : Yes (B)",
                          "            Format Code  : Yes (F)",
                          "            Show Codes   : Yes (C)",
                          "",
                          "Include BASIC Variables  : Yes (V)",
                          "",
                          "Include Assembly Code    : Yes (A)",
                          nullptr,
                          "",
                          "Include Data Dumps       : Yes (D)",
                          nullptr,
                          "",
                          "Include User Graphics    : Yes (G)",
                          "",
                          "Include Address Labels   : Yes (L)",
                          "",
                          "Alt A = ALL           Alt N = NONE",
                          "",
                          "F10 : Generate file     ESC : Exit"};
    ASSERT_EQ(from, "6000");
    ASSERT_EQ(to, "FF57");
    for (int row = 2; row <= 24; ++row) {
        SCOPED_TRACE(row);
        // A null entry stands for a range row, whose text depends on the snapshot: row 13 is range
        // 1 (code) and row 16 is range 2 (data).
        std::string text = rows[row - 2] ? rows[row - 2]
                                         : "  (" + std::string(row == 13 ? "1" : "2") + ")  From  : " + from +
                                               "  To  : " + to + "   ";
        // An empty entry is a blank row, which must still be painted across the full width to
        // cover the filler.
        if (text.empty()) text = std::string(34, ' ');
        EXPECT_EQ(con.rowText(row, 46, 79), text);
        if (row == 13 || row == 16) {
            EXPECT_EQ(colours(row), RANGE_COLOURS);
        } else if (row <= 21) {
            // Blank rows up to 21 carry the same colours as option rows, although their cells hold
            // only spaces.
            EXPECT_EQ(colours(row), OPTION_COLOURS);
        } else {
            EXPECT_EQ(colours(row), std::string(34, '7'));
        }
        for (int c = 46; c <= 79; ++c) EXPECT_EQ(con.cellAt(row, c).background, 0);
        // Column 80 and the left pane keep the main screen.
        EXPECT_EQ(con.rowText(row, 80, 80), "#");
        EXPECT_EQ(con.rowText(row, 45, 45), "#");
    }
    EXPECT_EQ(con.rowText(1), std::string(80, '#'));
    EXPECT_EQ(con.rowText(25), std::string(80, '#'));
}

TEST_F(OutputOptionsTest, EachKeyTogglesItsRow) {
    // Upper and lower case are mixed on purpose in the keys, as both must work.
    struct Case {
        const char* key;
        int row;
    } cases[] = {{"M", 2},  {"s", 4},  {"B", 6},  {"f", 7},  {"C", 8},
                 {"v", 10}, {"A", 12}, {"d", 15}, {"G", 18}, {"l", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        runOpen({c.key});
        // Each run opens a new panel with every option at Yes, so exactly one row may read No,
        // whatever the earlier cases toggled.
        for (const auto& other : cases) EXPECT_EQ(value(other.row), other.row == c.row ? "No " : "Yes");
        EXPECT_EQ(colours(c.row), OPTION_COLOURS);
    }
}

// A click on an option row toggles it; on the last rows it is Alt-A, Alt-N, F10 or Esc.
TEST_F(OutputOptionsTest, ClicksStandForTheKeys) {
    auto click = [](int row, int column) { return key::mouse(key::MouseAction::Click, row, column); };
    // The first two clicks hit the panel's outermost columns, 46 and 79. The last two must do
    // nothing: row 3 is blank, and column 40 lies left of the panel.
    runOpen({click(2, 46), click(15, 79), click(7, 60), click(3, 60), click(13, 40)});
    EXPECT_EQ(value(2), "No ");
    EXPECT_EQ(value(15), "No ");
    EXPECT_EQ(value(7), "No ");
    EXPECT_EQ(value(4), "Yes");
    // Row 22 holds two commands side by side, so the column decides: 70 falls on Alt N and 50 on
    // Alt A. Row 24 is split in the same way.
    runOpen({click(22, 70)});
    for (int row : {2, 4, 6, 7, 8, 10, 12, 15, 18, 20}) EXPECT_EQ(value(row), "No ") << row;
    runOpen({click(22, 50)});
    for (int row : {2, 4, 6, 7, 8, 10, 12, 15, 18, 20}) EXPECT_EQ(value(row), "Yes") << row;
    runToEnd({click(24, 75)});  // ESC : Exit
    EXPECT_TRUE(dir.names().empty());
    runToEnd({click(24, 50)});  // F10 : Generate file
    EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.dis"});
}

TEST_F(OutputOptionsTest, MTwiceShowsNoThenYes) {
    runOpen({"M"});
    EXPECT_EQ(value(2), "No ");
    runOpen({"M", "m"});
    EXPECT_EQ(value(2), "Yes");
    // The console's current colour must be 7 again while the panel waits, and not the colour of
    // the value just drawn.
    EXPECT_EQ(con.foreground(), 7);
}

TEST_F(OutputOptionsTest, AllAndNoneTouchOnlyOptionRows) {
    runOpen({key::ALT_N});
    for (int row : {2, 4, 6, 7, 8, 10, 12, 15, 18, 20}) EXPECT_EQ(value(row), "No ") << row;
    runOpen({key::ALT_N, key::ALT_A});
    for (int row : {2, 4, 6, 7, 8, 10, 12, 15, 18, 20}) {
        EXPECT_EQ(value(row), "Yes") << row;
        EXPECT_EQ(colours(row), OPTION_COLOURS) << row;
    }
    for (int row : {3, 5, 9, 11, 14, 17, 19, 21}) EXPECT_EQ(con.rowText(row, 46, 79), std::string(34, ' '));
    EXPECT_EQ(con.rowText(13, 46, 79), "  (1)  From  : " + from + "  To  : " + to + "   ");
    EXPECT_EQ(colours(13), RANGE_COLOURS);
}

TEST_F(OutputOptionsTest, OtherKeysAreIgnored) {
    // "3" is tried because only 1 and 2 open a range.
    runOpen({"x", "3", key::F2, key::UP, " "});
    for (int row : {2, 4, 6, 7, 8, 10, 12, 15, 18, 20}) EXPECT_EQ(value(row), "Yes") << row;
    EXPECT_EQ(backend.beeps, 0);
}

TEST_F(OutputOptionsTest, EscWritesNothing) {
    runToEnd({"M", key::ESC});
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(OutputOptionsTest, F10WritesTheReportOfTheChosenOptions) {
    runToEnd({"S", "b", "V", "G", "L", key::F10});
    // Builds the expected options separately: the defaults for this memory map, less the five
    // options that the keys switched off.
    OutputOptions o =
        defaultOutputOptions(formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer));
    o.includeSystemVariables = o.includeBasicProgram = o.includeBasicVariables = false;
    o.includeUserGraphics = o.includeAddressLabels = false;
    EXPECT_EQ(readAll(reportPath()),
              buildReport(app.document, o,
                          formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer)));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.dis"});
    EXPECT_FALSE(app.document.snapshot.unsavedChanges);
}

// H writes the same choices as the web page NAME.html, and leaves the panel as F10 does; the
// panel itself stays as it always was.
TEST_F(OutputOptionsTest, HWritesTheWebPageOfTheChosenOptions) {
    for (const char* h : {"h", "H"}) {
        SCOPED_TRACE(h);
        // Both passes write the same name, so the second replaces the page of the first and the
        // folder still holds one file.
        runToEnd({"S", "1", "8000", key::ENTER, "8003", key::ENTER, h});
        const std::vector<std::string> map =
            formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
        OutputOptions o = defaultOutputOptions(map);
        o.includeSystemVariables = false;
        o.codeFrom = "8000", o.codeTo = "8003";
        EXPECT_EQ(readAll(dir.file("GAME.html")),
                  buildHtml(app.document, o, map, htmlPictures(app.document)));
        EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.html"});
    }
    std::optional<ReportOutcome> outcome;
    push({"h"});
    // Calls the screen directly, since runToEnd drops the result: a written report returns its
    // path, an empty error and a size equal to the file's length in bytes.
    outcome = showOutputOptions(app);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->path, dir.file("GAME.html"));
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(outcome->bytes, readAll(dir.file("GAME.html")).size());
}

// After T the page marks what the trace ran, and lists what the run referred to.
TEST_F(OutputOptionsTest, HAfterATraceMarksWhatRan) {
    app.trace = std::make_unique<TraceRun>();
    app.trace->result.frames = 500;
    app.trace->counters->executed[0x8000] = 7;
    app.trace->counters->executed[0x8003] = 7;
    // The jump's source goes in the upper 16 bits and its target in the lower ones, so the page
    // lists 8003 as a user of 8000. The unsigned suffix matters, as 8003h shifted by 16 does not
    // fit a signed 32-bit int.
    app.trace->counters->jumps.add(0x8003u << 16 | 0x8000u);
    runToEnd({"1", "8000", key::ENTER, "8003", key::ENTER, "H"});
    const std::string page = readAll(dir.file("GAME.html"));
    EXPECT_NE(page.find("ran: the trace of 500 frames (T) shows instructions starting at 2 addresses."),
              std::string::npos);
    EXPECT_NE(
        page.find("<div class=\"used\">at run time used by <a href=\"#8003\">8003</a> (jump, once)</div>\n"
                  "<div id=\"8000\" class=\"ran\">8000  00        NOP</div>\n"
                  "<div id=\"8001\">8001  00        NOP</div>"),
        std::string::npos);
}

TEST_F(OutputOptionsTest, AllOffGivesTheHeaderOnly) {
    runToEnd({key::ALT_N, key::F10});
    // The header names the snapshot by its whole path in capitals, followed by a blank line.
    EXPECT_EQ(readAll(reportPath()),
              "Disassembly file for " + toUpper(app.document.snapshot.snapshotFileName) + "\r\n\r\n");
}

TEST_F(OutputOptionsTest, OptionsAreForgottenBetweenVisits) {
    runToEnd({key::ALT_N, "1", "8000", key::ENTER, "9000", key::ENTER, key::ESC});
    runOpen({});
    for (int row : {2, 4, 6, 7, 8, 10, 12, 15, 18, 20}) EXPECT_EQ(value(row), "Yes") << row;
    EXPECT_EQ(con.rowText(13, 61, 64), from);
    EXPECT_EQ(con.rowText(13, 73, 76), to);
}

// The range fields: what is typed over the current From (and To), what the row then shows,
// whether the To field was offered (the key after the entry is M: it toggles row 2 only when
// the loop reads it), and the beeps.
TEST_F(OutputOptionsTest, RangeEditing) {
    // Typing replaces characters of the old value from the left: "a" over 6000 reads A000, and
    // "zz" over FF57 leaves no valid number. Spaces are dropped and the rest is filled with zeros
    // on the left, so " 8 0" becomes 0080. The word DESC, in any case and in either field, puts
    // DESC in From and blanks To. Esc inside a field does not close the panel; Enter after it
    // gives 0000.
    struct Case {
        ScriptKeys keys;
        std::string from, to;
        int beeps;
    } cases[] = {
        {{"1", "8000", key::ENTER, "9FFF", key::ENTER}, "8000", "9FFF", 0},
        {{"1", "desc", key::ENTER}, "DESC", "    ", 0},  // To is not opened
        {{"1", "8000", key::ENTER, "Desc", key::ENTER}, "DESC", "    ", 0},
        {{"1", "G", key::ENTER}, "6000", "FF57", 1},  // From keeps its old value; To not opened
        {{"1", " 8 0", key::ENTER, key::ENTER}, "0080", "FF57", 0},
        {{"1", key::ESC, key::ENTER, key::ESC, key::ENTER}, "0000", "0000", 0},
        {{"1", "a", key::ENTER, "zz", key::ENTER}, "A000", "FF57", 1},       // a bad To keeps its old value
        {{"1", "9000", key::ENTER, "8000", key::ENTER}, "9000", "8000", 0},  // From above To is taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        // The backend counts beeps across all cases, so each starts from zero.
        backend.beeps = 0;
        ScriptKeys keys = c.keys;
        keys.push_back("M");
        runOpen(keys);
        EXPECT_EQ(value(2), "No ");
        EXPECT_EQ(con.rowText(13, 61, 64), c.from);
        EXPECT_EQ(con.rowText(13, 73, 76), c.to);
        EXPECT_EQ(colours(13), RANGE_COLOURS);
        EXPECT_EQ(backend.beeps, c.beeps);
        EXPECT_EQ(con.rowText(16, 61, 64), from);  // the other range is untouched
    }
}

TEST_F(OutputOptionsTest, DataRangeUsesRowSixteen) {
    runOpen({"2", "c000", key::ENTER, "c00f", key::ENTER});
    EXPECT_EQ(con.rowText(16, 46, 79), "  (2)  From  : C000  To  : C00F   ");
    EXPECT_EQ(colours(16), RANGE_COLOURS);
    EXPECT_EQ(con.rowText(13, 61, 64), from);
}

TEST_F(OutputOptionsTest, RangesGoIntoTheReport) {
    app.document.annotations.dataDescriptions = {{0xC000, 0xC003, "table"}};
    // Alt N clears everything first, so that only the code and data sections appear. Both ends of
    // a range are included: 8000 to 8000 gives one instruction. DESC takes the data ranges from
    // the annotations, here C000 to C003 with its description. The dump line is padded from its 17
    // characters to 74.
    runToEnd({key::ALT_N, "A", "D", "1", "8000", key::ENTER, "8000", key::ENTER, "2", "desc", key::ENTER,
              key::F10});
    EXPECT_EQ(readAll(reportPath()),
              "Disassembly file for " + toUpper(app.document.snapshot.snapshotFileName) +
                  "\r\n\r\n"
                  "Disassembly:\r\n\r\nFrom 8000 to 8000\r\n\r\n8000              NOP\r\n\r\n"
                  "Data Area Dumps:\r\n\r\nFrom C000 to C003 : table\r\n\r\n"
                  "C000  00 00 00 00" +
                  std::string(74 - 17, ' ') + "\r\n\r\n");
}

// A report that cannot be written: a box says so, and nothing is left behind.
TEST_F(OutputOptionsTest, FailedWriteIsReportedAndLeavesNothing) {
    // A folder where the report should go: the rename over it fails after the text is written.
    std::filesystem::create_directory(reportPath());
    // The space closes the message box. No Esc follows, so the screen must also end by itself
    // after a failed write.
    runToEnd({key::ALT_N, key::F10, " "});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.dis"});
    EXPECT_TRUE(std::filesystem::is_directory(reportPath()));
    // The box is gone and the panel is back as it was.
    EXPECT_EQ(con.rowText(2, 46, 79), "Include Memory Map       : No  (M)");
}

TEST_F(OutputOptionsTest, FailedWriteShowsTheBox) {
    std::filesystem::create_directory(reportPath());
    // The script runs out while the box is still up, which is why its text can be looked for on
    // the screen.
    runOpen({key::F10});  // the box waits for a key
    bool found = false;
    for (int r = 1; r <= 25; ++r)
        found = found || con.rowText(r).find("Report not written: GAME.DIS") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(OutputOptionsTest, ReadOnlyReportIsNotReplaced) {
    testing_support::writeAll(reportPath(), "old");
    ::chmod(reportPath().c_str(), 0444);
    // Renaming over a file needs write permission on the folder and not on the file, so a rename
    // alone would replace a read-only report. The old text must survive.
    runToEnd({key::F10, " "});
    EXPECT_EQ(readAll(reportPath()), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"GAME.dis"});
}

TEST_F(OutputOptionsTest, ReadOnlyFolderLeavesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop root";
    ::chmod(dir.path().c_str(), 0555);
    // Mode 0555 lets the folder be read and entered, but no file can be created in it, so unlike
    // the rename case the write fails at its start.
    runToEnd({key::F10, " "});
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace

/*
 * Checks how a Spectrum BASIC program in memory becomes display lines, and how those lines appear
 * on a scrolling screen. A test first puts a program into app.document, either a whole machine
 * image or one line, then calls the formatter or opens the screen. Formatter tests compare against
 * literal lines or golden files. Screen tests script the key presses, then read characters and
 * colours back from the console. Their expected pages come from formatBasicProgram itself, so they
 * prove scrolling, toggling and jumping but lean on the formatter tests for the text.
 */
#include <gtest/gtest.h>

#include "screens/spectrum_screens.h"
#include "screens/app_state.h"
#include "fixtures/builders.h"
#include "fixtures/golden.h"
#include "fixtures/prog_image.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/cp437.h"
#include "tables/hex.h"
#include "tables/spectrum_characters.h"
#include "tables/system_variables.h"
#include "tables/text.h"

using namespace qelt;
using namespace qelt::testing;

namespace {

TEST(SpectrumCharacterTable, EntriesByRange) {
    EXPECT_EQ(SpectrumCharacterRows.size(), 216u);
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, ""},         {13, ""},       {14, ""},           {15, ""},      {16, "{INK"}, {23, "{TAB"},
        {24, ""},        {31, ""},       {32, " "},          {34, "\""},    {39, ","},    {65, "A"},
        {92, "/"},       {96, "\x9C"},   {126, "-"},         {127, "[c]"},  {128, ""},    {143, ""},
        {144, "{a}"},    {164, "{u}"},   {165, "RND"},       {199, "<="},   {201, "<>"},  {206, "DEF FN"},
        {211, "OPEN #"}, {236, "GO TO"}, {249, "RANDOMIZE"}, {255, "COPY"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpectrumCharacterTable[static_cast<std::size_t>(c.code)], c.text) << c.code;
    // Counting the filled entries of the whole table catches a text that has strayed into a code
    // the cases above do not sample.
    int named = 0;
    for (auto text : SpectrumCharacterTable) named += text.empty() ? 0 : 1;
    EXPECT_EQ(named, 216);  // 215 rows with a text, and the double quote
}

// Member order matters: con is built on backend and app on con, so the declarations must stay in
// this sequence. Input goes in through backend, output is read from con, and the program under
// test lives in app.document.
struct BasicTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};
    AppState app{con};

    // The display lines of a program of one line.
    std::vector<std::string> format(int number, const fx::Bytes& body, bool showCodes, bool formatLines,
                                    int width = 38) {
        useLine(app.document, number, body);
        return formatBasicProgram(app.document.memory, showCodes, formatLines, width);
    }
};

using Lines = std::vector<std::string>;

// Puts raw bytes between tokenised parts, for content that is easier to give as numbers than as
// BASIC text.
fx::Bytes join(std::initializer_list<fx::Bytes> parts) {
    fx::Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Runs one-line programs through both options. The hidden number case is the subtle one: 0Eh marks
// a number's binary form, and its five bytes 22h 3Ah 0Dh 10h EAh would read as a quote, a colon, a
// line end, INK and REM. The formatter must step over all five, or the colon would split the line
// and the quote would hide the real colon before CLS.
TEST_F(BasicTest, LinesWithEachOption) {
    const fx::Bytes printGoTo = fx::tokenise("PRINT \"HELLO\": GO TO 10");
    // 10h takes one operand, so {10}{02} shows as {INK 2}. 16h is followed by two bytes, of which
    // 05h appears in the tag and 06h leaves nothing in the expected text.
    const fx::Bytes colours = fx::tokenise("PRINT \"x{10}{02}y{16}{05}{06}\"");
    const std::string thirty(30, 'x');
    struct Case {
        const char* what;
        int number;
        fx::Bytes body;
        bool showCodes, formatLines;
        // Written in UTF-8 here and converted before the comparison.
        Lines expected;
        // Last, so that rows for the usual width can leave it out. The split cases show what a
        // width means: "  70 REM " is 9 characters and 28 x's follow, making 37 at width 38, and 9
        // + 68 = 77 at width 78.
        int width = 38;
    } cases[] = {
        {"statements split", 10, printGoTo, true, true, {"  10 PRINT \"HELLO\":", "     GO TO 10"}},
        {"statements kept", 10, printGoTo, true, false, {"  10 PRINT \"HELLO\":GO TO 10"}},
        {"colon in quotes, colon after REM",
         20,
         fx::tokenise("PRINT \"a:b\": REM x:y"),
         true,
         true,
         {"  20 PRINT \"a:b\":", "     REM x:", "     y"}},
        {"control codes hidden", 30, colours, false, true, {"  30 PRINT \"xy\""}},
        // AT is taken with one operand like the others; its second byte is a character.
        {"control codes shown", 30, colours, true, true, {"  30 PRINT \"x{INK 2}y{AT 5}\""}},
        {"tag after a keyword",
         31,
         fx::tokenise("PRINT {11}{07}\"a\""),
         true,
         true,
         {"  31 PRINT {PAPER 7}\"a\""}},
        {"hidden number never shown",
         40,
         join({fx::tokenise("LET a="), {'1', 0x0E, 0x22, 0x3A, 0x0D, 0x10, 0xEA}, fx::tokenise(": CLS")}),
         true,
         true,
         {"  40 LET a=1:", "     CLS"}},
        // The block graphics add nothing, but they come between REM and the UDG.
        {"graphics", 50, fx::tokenise("REM {80}{8F}{90}b{A4}{7F}"), true, true, {"  50 REM{a}b{u}[c]"}},
        {"characters the Spectrum has its own", 51, fx::tokenise("REM '\\`~"), true, true, {"  51 REM ,/£-"}},
        {"keyword spacing",
         60,
         fx::tokenise("IF a<=b THEN STOP: LET x=NOT y OR AND z"),
         true,
         false,
         {"  60 IF a<=b THEN STOP:LET x= NOT y OR AND z"},
         78},
        {"keywords in a row",
         61,
         fx::tokenise("PRINT CODE 1{C4}(2){A5}{A5}"),
         true,
         true,
         {"  61 PRINT CODE 1 BIN (2) RND RND"}},
        {"nothing after a final keyword", 62, fx::tokenise("CLS"), true, true, {"  62 CLS"}},
        {"five-digit line number", 65535, fx::tokenise("REM"), true, true, {"65535 REM"}},
        {"line number 0", 0, fx::tokenise("STOP"), true, true, {"   0 STOP"}},
        {"empty line", 7, {}, true, true, {"   7 "}},
        {"split at the width, statements",
         70,
         fx::tokenise("REM " + thirty),
         true,
         true,
         {"  70 REM " + std::string(28, 'x'), "       xx"}},
        {"split at the width, no statements",
         70,
         fx::tokenise("REM " + thirty),
         true,
         false,
         {"  70 REM " + std::string(28, 'x'), "     xx"}},
        {"keyword at the break gets no blank",
         80,
         fx::tokenise("REM " + std::string(27, 'x') + "{EC}"),
         true,
         true,
         {"  80 REM " + std::string(27, 'x'), "       GO TO"}},
        {"wider lines in the report",
         70,
         fx::tokenise("REM " + std::string(70, 'x')),
         true,
         true,
         {"  70 REM " + std::string(68, 'x'), "       xx"},
         78},
    };
    for (const Case& c : cases) {
        Lines expected;
        // The formatter returns CP437, where the pound sign is the single byte 9Ch; in UTF-8 it
        // takes two bytes, so an unconverted expectation would not match.
        for (const auto& line : c.expected) expected.push_back(utf8ToCp437(line));
        EXPECT_EQ(format(c.number, c.body, c.showCodes, c.formatLines, c.width), expected) << c.what;
    }
}

TEST_F(BasicTest, FormatBasicLineLeavesTheAddressOnTheLastByte) {
    useMachine(app.document,
               fx::spectrumWithBasic({fx::basicLine(10, "STOP"), fx::basicLine(20, "CLS")}, {}));
    // Passed by reference: it goes in as the start of a line and comes back on that line's closing
    // 0Dh, so the next line begins one byte further on, at PROG_START + 6.
    std::int32_t address = fx::PROG_START;
    Lines lines;
    // The end given lies well past both lines, so it is the line's own length or end, not the
    // limit, that stops the formatter after STOP.
    formatBasicLine(app.document.memory, address, lines, true, true, fx::PROG_START + 100, 38);
    EXPECT_EQ(address, fx::PROG_START + 5);  // 4 header bytes, STOP, 0Dh
    EXPECT_EQ(app.document.readByte(address), 0x0D);
    EXPECT_EQ(lines, (Lines{"  10 STOP"}));
}

TEST_F(BasicTest, ALineRunningPastTheAreaIsCutThere) {
    useMachine(app.document,
               fx::spectrumWithBasic({fx::basicLine(10, "STOP"), fx::basicLine(20, "REM abcdef")}, {}));
    // The first line takes 6 bytes: 4 of header, STOP and 0Dh. Two more skip the second line's
    // number and reach the low byte of its length.
    app.document.writeByte(fx::PROG_START + 6 + 2, 200);  // the second line's length, far past VARS - 1
    // VARS - 1 is the last byte of the second line: its text is read up to there and the
    // listing ends with it.
    EXPECT_EQ(formatBasicProgram(app.document.memory, true, true, 38),
              (Lines{"  10 STOP", "  20 REM abcdef"}));
    // VARS - 1 was the second line's 0Dh. Three bytes lower it is the letter d, so e, f and the
    // line end fall outside the area and the text stops at "abcd".
    pokeWord(app.document, sysvar::VARS, app.document.readWord(sysvar::VARS) - 3);
    EXPECT_EQ(formatBasicProgram(app.document.memory, true, true, 38), (Lines{"  10 STOP", "  20 REM abcd"}));
}

TEST_F(BasicTest, EmptyAreaAndListLimit) {
    useMachine(app.document, fx::spectrumWithBasic({}, {}));
    EXPECT_TRUE(formatBasicProgram(app.document.memory, true, true, 38).empty());

    // Every colon ends a display line: 12000 of them give more lines than a listing keeps.
    fx::Bytes colons(12001, ':');
    // REM replaces the first colon and leaves 12000. A colon after REM still ends a display line,
    // so the first line is "REM:" and the following ones hold a lone colon.
    colons[0] = 0xEA;  // REM
    useLine(app.document, 1, colons);
    const auto lines = formatBasicProgram(app.document.memory, true, true, 38);
    // The limit keeps the start of the listing and drops the tail. The last line kept is an
    // ordinary one, with no notice of the cut.
    EXPECT_EQ(lines.size(), MAX_BASIC_LINES);
    EXPECT_EQ(lines.front(), "   1 REM:");
    EXPECT_EQ(lines.back(), "     :");
}

TEST_F(BasicTest, GoldenAtBothWidths) {
    useProgLikeMachine(app.document);
    for (int width : {38, 78}) {
        std::string text;
        for (bool codes : {true, false})
            for (bool statements : {true, false}) {
                // Each golden file holds four listings, one for each pair of options, and this
                // heading tells them apart. Changing the loop order or the heading changes both
                // files.
                text += std::string("Show Codes = ") + (codes ? "Yes" : "No") +
                        ", Format Lines = " + (statements ? "Yes" : "No") + "\n";
                text += joinLines(formatBasicProgram(app.document.memory, codes, statements, width)) + "\n";
            }
        EXPECT_TRUE(matchesGolden("basic_program_" + std::to_string(width) + ".txt", text));
    }
}

// Lines handed over one by one are those of the list, the limit included.
TEST_F(BasicTest, ListedLineByLineAsInTheList) {
    auto listed = [this](bool codes, bool statements, int width) {
        Lines lines;
        // Lines arrive through a callback as views; each is copied into a string at once, so the
        // collected list does not depend on how long the viewed text lasts.
        listBasicProgram(app.document.memory, codes, statements, width,
                         [&lines](std::string_view line) { lines.emplace_back(line); });
        return lines;
    };
    useProgLikeMachine(app.document);
    for (int width : {38, 78})
        for (bool codes : {true, false})
            for (bool statements : {true, false})
                EXPECT_EQ(listed(codes, statements, width),
                          formatBasicProgram(app.document.memory, codes, statements, width));

    fx::Bytes colons(12001, ':');
    colons[0] = 0xEA;  // REM
    useLine(app.document, 1, colons);
    const Lines capped = listed(true, true, 38);
    EXPECT_EQ(capped.size(), MAX_BASIC_LINES);
    EXPECT_EQ(capped, formatBasicProgram(app.document.memory, true, true, 38));
}

// Opens the screen on a program longer than one page and starts from a cleared console, so what
// the checks find was drawn by the screen.
struct BasicScreenTest : BasicTest {
    void SetUp() override {
        useProgLikeMachine(app.document);
        con.clearScreen();
    }
    // The screen keeps asking for keys until the script runs out; ScriptEnded then breaks out of
    // showBasicProgram and leaves the last page drawn in con for the checks. A script must
    // therefore not hold an Esc that closes the screen, since a normal return fails the
    // expectation.
    void run(const ScriptKeys& keys) {
        backend.push(keys);
        EXPECT_THROW(showBasicProgram(app), ScriptEnded);
    }
    // Rows 2-24 show lines top.. of `lines`, each filled to 41 cells.
    void expectPage(const Lines& lines, std::size_t top) {
        for (int row = 2; row <= 24; ++row) {
            // `top` counts from 1 and row 2 shows it: with top 23, row 24 takes index 22 + 22 =
            // 44, the 45th line. Rows past the end of the list must be blank.
            const std::size_t i = top - 1 + static_cast<std::size_t>(row - 2);
            // Padding comes before the conversion because in CP437 one byte is one cell; a UTF-8
            // pound sign would count twice and leave the row a cell short.
            const std::string expected =
                i < lines.size() ? cp437ToUtf8(padRight(lines[i], 41)) : std::string(41, ' ');
            EXPECT_EQ(con.rowText(row, 2, 42), expected) << "row " << row;
        }
    }
};

TEST_F(BasicScreenTest, OpensWithBothOptionsOn) {
    run({});
    EXPECT_EQ(con.rowText(1, 1, 45), "┌─────────────────────────────────────────┬─┬");
    EXPECT_EQ(con.rowText(2, 1, 1), "│");
    for (int row : {2, 13, 24}) {
        EXPECT_EQ(con.rowText(row, 43, 43), "│") << row;
        EXPECT_EQ(con.rowText(row, 45, 45), "│") << row;
    }
    EXPECT_EQ(con.rowText(25, 1, 45), "└─────────────────────────────────────────┴─┴");
    EXPECT_EQ(con.rowText(21, 46, 78), "Show Codes   = Yes  (C to toggle)");
    EXPECT_EQ(con.rowText(22, 46, 78), "Format Lines = Yes  (F to toggle)");
    EXPECT_EQ(con.cellAt(21, 46).foreground, 10);
    EXPECT_EQ(con.cellAt(22, 78).foreground, 10);
    EXPECT_EQ(con.cellAt(2, 2).foreground, 7);
    const auto lines = formatBasicProgram(app.document.memory, true, true, 38);
    // The page has 23 rows, so only a longer list gives the lower arrow something to announce.
    ASSERT_GT(lines.size(), 23u);
    expectPage(lines, 1);
    EXPECT_EQ(con.readCell(3, 44), ' ');  // the thumb at the top of the bar
    EXPECT_EQ(con.cellAt(3, 44).background, 7);
    EXPECT_EQ(con.cellAt(2, 44).foreground, 8);    // nothing above
    EXPECT_EQ(con.cellAt(24, 44).foreground, 15);  // more below
    // The drawing uses several colours, but the console's current pair is back at 7 on 0 by the
    // time a key is awaited.
    EXPECT_EQ(con.foreground(), 7);
    EXPECT_EQ(con.background(), 0);
}

TEST_F(BasicScreenTest, UpAndDownStopAtTheEnds) {
    const auto lines = formatBasicProgram(app.document.memory, true, true, 38);
    // With 23 rows, the last page starts 22 lines before the final one: a list of 72 lines ends
    // with top 50.
    const std::size_t last = lines.size() - 22;  // the top line of the last page
    // Up at the top does nothing; then two Downs more than the list has.
    ScriptKeys keys{key::UP};
    for (std::size_t i = 0; i < last + 1; ++i) keys.push_back(key::DOWN);
    run(keys);
    expectPage(lines, last);
    EXPECT_EQ(con.cellAt(24, 44).foreground, 8);
    EXPECT_EQ(con.cellAt(2, 44).foreground, 15);

    keys.push_back(key::UP);
    keys.push_back(key::UP);
    // The screen opens afresh at the top and replays all the keys. Two Ups land on last - 2 only
    // if the surplus Downs were not stored; a top that had run past the end would first have to
    // come back.
    run(keys);
    expectPage(lines, last - 2);
    EXPECT_EQ(con.cellAt(24, 44).foreground, 15);
}

TEST_F(BasicScreenTest, TogglesRebuildTheListFromTheTop) {
    run({key::DOWN, key::DOWN, "c"});
    EXPECT_EQ(con.rowText(21, 46, 78), "Show Codes   = No   (C to toggle)");
    // "No" fills columns 61 and 62. Column 63 held the s of "Yes" and must be wiped, and the
    // value's colour has to reach over the padding too.
    EXPECT_EQ(con.cellAt(21, 61).foreground, 10);
    EXPECT_EQ(con.cellAt(21, 63).foreground, 10);
    EXPECT_EQ(con.cellAt(21, 64).foreground, 10);
    expectPage(formatBasicProgram(app.document.memory, false, true, 38), 1);

    // One C gives No again, so the options start at Yes at each opening and are not carried over
    // from the run before.
    run({"C", "x", key::F1});  // upper case too; other keys change nothing
    EXPECT_EQ(con.rowText(21, 46, 78), "Show Codes   = No   (C to toggle)");
    expectPage(formatBasicProgram(app.document.memory, false, true, 38), 1);
}

// Beside Up and Down: PgUp and PgDn by a page less one line, Home and End, J and a line
// number, and the number and address of the BASIC line at the top.
TEST_F(BasicScreenTest, PagesJumpsAndTheTopLinesAddress) {
    // Sixty lines, 10 to 600, every fifth of two statements: 72 display lines.
    std::vector<fx::BasicLine> program;
    for (int n = 10; n <= 600; n += 10)
        program.push_back(fx::basicLine(n, n % 50 == 0 ? "PRINT 1: PRINT 2" : "PRINT " + std::to_string(n)));
    app.document.memory = fx::toImage(fx::spectrumWithBasic(program, {}, {}));
    std::vector<BasicLinePlace> places;
    // This overload also fills `places` with one entry per BASIC line: its number, its address and
    // the index of its first display line, counted from 0.
    const auto lines = formatBasicProgram(app.document.memory, true, true, 38, places);
    const int count = static_cast<int>(lines.size());
    ASSERT_EQ(count, 72);
    ASSERT_EQ(places.size(), 60u);
    // The place of the BASIC line that display line `top` (from 1) belongs to.
    auto placeOf = [&](int top) {
        BasicLinePlace found;
        for (const BasicLinePlace& p : places)
            if (static_cast<int>(p.firstLine) < top) found = p;
        return found;
    };
    auto lineStarting = [&](int number) {
        for (const BasicLinePlace& p : places)
            if (p.number >= number) return static_cast<int>(p.firstLine) + 1;
        return static_cast<int>(places.back().firstLine) + 1;
    };
    const int last = std::max(1, count - 22);
    const int third = places[2].number;
    // J, the digits of `number` one key each, Enter.
    auto jumpTo = [](const std::string& typed) {
        ScriptKeys keys{"j"};
        for (char c : typed) keys.emplace_back(std::string(1, c));
        keys.emplace_back(key::ENTER);
        return keys;
    };
    struct Case {
        ScriptKeys keys;
        // A page step is 22 lines, one less than the rows shown, so PgDn goes from 1 to 23 to 45.
        // PgUp from 2 stops at 1.
        int top;
        // A jump with a character that is no digit beeps once and leaves the top where it was.
        int beeps;
    } cases[] = {
        {{key::PGDN}, 23, 0},
        {{key::PGDN, key::PGDN, key::PGUP}, 23, 0},
        {{key::END}, last, 0},
        {{key::END, key::DOWN, key::HOME}, 1, 0},
        {{key::DOWN, key::PGUP}, 1, 0},
        {jumpTo(std::to_string(third)), lineStarting(third), 0},
        {jumpTo(std::to_string(third - 1)), lineStarting(third - 1), 0},  // the next line up
        {jumpTo("9999"), std::min(lineStarting(9999), last), 0},         // the last one
        {jumpTo("1x"), 1, 1},
        {{key::PGDN, "j", "5", key::ESC, key::ESC, key::PGDN}, 45, 0},  // two Esc leave the prompt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        // All cases share one backend, so the count must start again from zero.
        backend.beeps = 0;
        con.clearScreen();
        run(c.keys);
        expectPage(lines, static_cast<std::size_t>(c.top));
        EXPECT_EQ(backend.beeps, c.beeps);
        const BasicLinePlace top = placeOf(c.top);
        EXPECT_EQ(con.rowText(23, 46, 79),
                  padRight("Top Line     = " + std::to_string(top.number) + " at " + hex4(top.address), 34));
        EXPECT_EQ(con.cellAt(23, 61).foreground, 10);
        EXPECT_EQ(con.rowText(24, 46, 79), "J : Go to line  PgUp PgDn Home End");
    }
    // The first line's address is PROG.
    EXPECT_EQ(places.front().address, app.document.memory.readWord(sysvar::PROG));
    // The prompt while it is open.
    run({"j", "1", "2"});
    // The prompt takes the place of the key help in row 24 and must blank the rest of it.
    EXPECT_EQ(con.rowText(24, 46, 79), padRight("Go to line : 12", 34));
}

TEST_F(BasicScreenTest, AShorterListLeavesTheRowsBelowItBlank) {
    // Thirty statements: thirty display lines with Format Lines, four without.
    fx::Bytes text;
    // Without Format Lines, "CLS:" is 4 characters and 32 fit after the 5 of the line number or
    // indent, so 8 statements go on a line and 30 need four lines.
    for (int i = 0; i < 30; ++i) text.insert(text.end(), {0xFB, ':'});  // CLS:
    useLine(app.document, 1, text);
    run({key::DOWN, "f"});
    EXPECT_EQ(con.rowText(22, 46, 78), "Format Lines = No   (F to toggle)");
    EXPECT_EQ(con.rowText(21, 46, 78), "Show Codes   = Yes  (C to toggle)");
    const auto lines = formatBasicProgram(app.document.memory, true, false, 38);
    ASSERT_EQ(lines.size(), 4u);
    // The first page filled all 23 rows; after the toggle rows 6 to 24 must be blank again, with
    // no remains of the longer list.
    expectPage(lines, 1);
    EXPECT_EQ(con.cellAt(2, 44).foreground, 8);
    EXPECT_EQ(con.cellAt(24, 44).foreground, 8);

    run({"F", "F"});  // twice: back to one statement per line
    EXPECT_EQ(con.rowText(22, 46, 78), "Format Lines = Yes  (F to toggle)");
    expectPage(formatBasicProgram(app.document.memory, true, true, 38), 1);
}

TEST_F(BasicScreenTest, EscEnds) {
    // The x behind Esc must stay unread. One key still pending shows that Esc returned at once,
    // which is also why this test calls the screen directly and not through run().
    backend.push({key::ESC, "x"});
    showBasicProgram(app);
    EXPECT_EQ(backend.pending(), 1u);
}

TEST_F(BasicScreenTest, AnEmptyOrMissingProgramBeepsAndShowsNothing) {
    struct Case {
        int prog, vars;
    } cases[] = {{0x5CCB, 0x5CCB}, {0, 0x5D00}, {0x6000, 0x5D00}};
    for (const Case& c : cases) {
        con.clearScreen();
        backend.beeps = 0;
        pokeWord(app.document, sysvar::PROG, c.prog);
        pokeWord(app.document, sysvar::VARS, c.vars);
        // No keys are scripted, so the call has to return without asking for one; a read would end
        // in ScriptEnded.
        showBasicProgram(app);
        EXPECT_EQ(backend.beeps, 1) << c.prog;
        // Row 1 would hold the top of the frame, so a blank row shows that drawing never began.
        EXPECT_EQ(con.rowText(1), std::string(80, ' ')) << c.prog;
    }
}

}  // namespace

/*
 * Checks the console's screen model, the text helpers around it and a yes/no box, with a scripted
 * backend in place of a terminal. The console tests act through Console calls and then read cells,
 * row text and cursor back from the same object. The box takes its keys from the backend, so they
 * are queued before the call that needs them. The conversion tests call plain functions and use no
 * fixture.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/keys.h"
#include "fixtures/scripted.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"

using namespace qelt;

namespace {
struct ConsoleTest : ::testing::Test {
    // Must stay before con: members are constructed in the order of declaration, and con takes the
    // backend in its constructor.
    ScriptedBackend backend;
    Console con{backend};
};
}  // namespace

TEST_F(ConsoleTest, WriteTextLeavesWhatWritingEachCharacterLeaves) {
    // Texts ending before, on and past the right edge and the last row (which scrolls).
    for (int row : {1, 24, 25}) {
        for (int column : {1, 40, 79, 80}) {
            // From column 40, 41 characters end exactly on column 80. From column 1, 80 characters
            // do, and 81 put one on the next row.
            for (std::size_t length : {0, 1, 2, 41, 80, 81, 170}) {
                std::string text;
                // 80 is no multiple of 26, so one column holds different letters in neighbouring
                // rows and a wrong line break shows.
                for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
                ScriptedBackend otherBackend;
                Console byChar{otherBackend};
                // con lives through all rounds while byChar is new in each, so both are brought to
                // the same state first.
                for (Console* c : {&con, &byChar}) {
                    c->setColour(7, 0);
                    c->clearScreen();
                    // Row 1 gets 'b' and row 25 'z', so a scroll too many or too few shows even in
                    // rows the text leaves alone.
                    for (int r = 1; r <= SCREEN_ROWS; ++r)
                        c->writeAt(r, 1, std::string(1, static_cast<char>('a' + r)));
                    c->setColour(14, 3);
                    c->moveCursor(row, column);
                }
                con.writeText(text);
                // One character at a time, then the rule for a text that ends on the edge.
                for (char ch : text) byChar.writeChar(static_cast<std::uint8_t>(ch));
                byChar.writeText("");
                const std::string where =
                    std::to_string(row) + "," + std::to_string(column) + " +" + std::to_string(length);
                for (int r = 1; r <= SCREEN_ROWS; ++r)
                    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
                        ASSERT_EQ(con.cellAt(r, c), byChar.cellAt(r, c)) << where << " at " << r << "," << c;
                EXPECT_EQ(con.cursorRow(), byChar.cursorRow()) << where;
                EXPECT_EQ(con.cursorColumn(), byChar.cursorColumn()) << where;
            }
        }
    }
}

TEST_F(ConsoleTest, WriteTextAdvancesAndWraps) {
    con.setColour(14, 3);
    // A and B fill columns 79 and 80, C wraps to row 3 with its colours, and the cursor stops
    // after it in column 2.
    con.writeAt(2, 79, "ABC");
    EXPECT_EQ(con.readCell(2, 79), 'A');
    EXPECT_EQ(con.readCell(2, 80), 'B');
    EXPECT_EQ(con.readCell(3, 1), 'C');
    EXPECT_EQ(con.cellAt(3, 1).foreground, 14);
    EXPECT_EQ(con.cellAt(3, 1).background, 3);
    EXPECT_EQ(con.cursorRow(), 3);
    EXPECT_EQ(con.cursorColumn(), 2);
}

TEST_F(ConsoleTest, ScrollWindowMovesOnlyTheRectangle) {
    for (int r = 1; r <= 5; ++r) con.writeAt(r, 1, std::string(10, static_cast<char>('0' + r)));
    // With false, columns 2 to 5 of rows 2 to 4 move up one row: row 2 shows the 3s, and row 4 is
    // blank between its untouched edges.
    con.scrollWindow(false, 2, 4, 2, 5);
    EXPECT_EQ(con.rowText(2, 1, 6), "233332");
    EXPECT_EQ(con.rowText(4, 1, 6), "4    4");
    // With true they move down. The 2s pushed out before do not return: row 2 goes blank and row 3
    // gets the 3s back.
    con.scrollWindow(true, 2, 4, 2, 5);
    EXPECT_EQ(con.rowText(2, 1, 6), "2    2");
    EXPECT_EQ(con.rowText(3, 1, 6), "333333");
}

TEST_F(ConsoleTest, SaveAndRestoreKeepCellsCursorAndVisibility) {
    con.writeAt(10, 10, "hello");
    con.showCursor(false);
    con.saveScreen();
    con.clearScreen();
    con.showCursor(true);
    con.restoreScreen();
    EXPECT_EQ(con.rowText(10, 10, 14), "hello");
    EXPECT_EQ(con.cursorRow(), 10);
    EXPECT_EQ(con.cursorColumn(), 15);
    EXPECT_FALSE(con.cursorVisible());
}

TEST(TextHelpers, CentringAndHex) {
    // The values fit (80 - length) / 2 with a half going to the even number: 33.5 gives 34, 32.5
    // gives 32 and 34.5 gives 34.
    EXPECT_EQ(centreColumn(13), 34);
    EXPECT_EQ(centreColumn(15), 32);
    EXPECT_EQ(centreColumn(24), 28);
    EXPECT_EQ(centreColumn(56), 12);
    EXPECT_EQ(centreColumn(11), 34);
    EXPECT_EQ(hex2(10), "0A");
    // Two digits are the least width, not a limit.
    EXPECT_EQ(hex2(0x100), "100");
    EXPECT_EQ(hex4(-1), "FFFF");
    EXPECT_EQ(hex4(0xFF), "00FF");
    EXPECT_EQ(parseHex("c000"), 0xC000);
    // A blank inside the number counts as the digit 0.
    EXPECT_EQ(parseHex("1 0"), 0x100);
    EXPECT_EQ(parseHex(""), 0);
    EXPECT_EQ(cp437ToUtf8(utf8ToCp437("┌─╗░")), "┌─╗░");
}

// File names come from the disk as they are; bytes that are not UTF-8 show as one '?' each
// and take no character after them with them.
TEST(Cp437, TextThatIsNotUtf8) {
    struct Case {
        const char* in;
        const char* shown;
    } cases[] = {
        {"j\xE4tte.sna", "j?tte.sna"},      // Latin-1
        {"a\xC3", "a?"},                    // cut short at the end
        {"\x80x\xBFy", "?x?y"},             // continuation bytes on their own
        {"\xF8z", "?z"},                     // a byte that starts nothing
        {"j\xC3\xA4tte", "j\x84tte"},        // "ä" is CP437 84h
        {"\xF0\x9F\x98\x80!", "?!"},          // a character CP437 does not have
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToCp437(c.in), c.shown) << c.in;
}

TEST_F(ConsoleTest, AskYesNoCentresAndRestores) {
    con.writeAt(7, 20, "under the box");
    con.showCursor(false);
    con.moveCursor(3, 4);
    // The result is true although ESC comes first, so ESC does not answer no.
    backend.push({key::ESC, key::ENTER, "x", "y"});
    EXPECT_TRUE(askYesNo(con, "Are you sure?", "Any changes will be lost"));
    EXPECT_EQ(con.rowText(7, 20, 32), "under the box");
    EXPECT_EQ(con.cursorRow(), 3);
    EXPECT_EQ(con.cursorColumn(), 4);
    EXPECT_FALSE(con.cursorVisible());
}

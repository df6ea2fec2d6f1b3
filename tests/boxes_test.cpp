/*
 * Draws boxes and prompts on a Console over a scripted backend, then reads the cells, colours and
 * cursor back from the console. Keys have to be pushed before a prompt is called, because a read
 * past the end of the script throws ScriptEnded; the layout tests use this to stop with the box
 * still on screen. The prompts also share the console's saved screen with their caller, so several
 * tests save a copy first and restore it afterwards to see whose copy is left.
 */
#include "tui/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "fixtures/scripted.h"

using namespace qelt;

namespace {

// Members are built in declaration order, so backend has to stay above con, which is constructed
// from it. Each test gets a fresh fixture, and no screen or leftover key passes from one test to
// the next.
struct BoxesTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};

    // Joins the text of all 25 rows. Colours are not part of the string, so a test that compares
    // two of these has to check colours separately with expectColours.
    std::string screen() const {
        std::string s;
        for (int r = 1; r <= 25; ++r) s += con.rowText(r) + "\n";
        return s;
    }
    // Both column bounds are inclusive and count from 1. The row and column go into the failure
    // message, since one call checks many cells.
    void expectColours(int row, int firstColumn, int lastColumn, int fg, int bg) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            EXPECT_EQ(con.cellAt(row, c).foreground, fg) << row << "," << c;
            EXPECT_EQ(con.cellAt(row, c).background, bg) << row << "," << c;
        }
    }
};

}  // namespace

TEST_F(BoxesTest, DrawBoxStyles) {
    struct Case {
        int style;
        int topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
    };
    // Styles other than 1 and 2 still clear and colour the whole rectangle, but their border cells
    // hold 0 instead of a line character.
    const std::vector<Case> cases = {
        {1, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
        {2, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
        {0, 0, 0, 0, 0, 0, 0},
        {3, 0, 0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        con.setColour(7, 0);
        con.clearScreen();
        // The x's cover more than the box, so a cell drawn outside it, or one left uncleared
        // inside it, shows up.
        for (int r = 1; r <= 10; ++r) con.writeAt(r, 1, std::string(20, 'x'));
        // The box takes columns before rows: left 3, top 2, right 8, bottom 5. The console calls
        // below take the row first. The inside is therefore columns 4 to 7 of rows 3 and 4.
        drawBox(con, 3, 2, 8, 5, c.style, 12, 4);
        EXPECT_EQ(con.readCell(2, 3), c.topLeft);
        for (int col = 4; col <= 7; ++col) {
            EXPECT_EQ(con.readCell(2, col), c.horizontal);
            EXPECT_EQ(con.readCell(5, col), c.horizontal);
        }
        EXPECT_EQ(con.readCell(2, 8), c.topRight);
        for (int row = 3; row <= 4; ++row) {
            EXPECT_EQ(con.readCell(row, 3), c.vertical);
            EXPECT_EQ(con.rowText(row, 4, 7), "    ");
            EXPECT_EQ(con.readCell(row, 8), c.vertical);
        }
        EXPECT_EQ(con.readCell(5, 3), c.bottomLeft);
        EXPECT_EQ(con.readCell(5, 8), c.bottomRight);
        for (int row = 2; row <= 5; ++row) expectColours(row, 3, 8, 12, 4);
        // Nothing outside the rectangle changes.
        EXPECT_EQ(con.rowText(1, 1, 20), std::string(20, 'x'));
        EXPECT_EQ(con.rowText(6, 1, 20), std::string(20, 'x'));
        EXPECT_EQ(con.rowText(3, 1, 2), "xx");
        EXPECT_EQ(con.rowText(3, 9, 9), "x");
        // The colours stay set.
        EXPECT_EQ(con.foreground(), 12);
        EXPECT_EQ(con.background(), 4);
    }
}

TEST_F(BoxesTest, BoxWithTeesAndADividerInTheCurrentColours) {
    // The frame of a list beside the main screen's panel: its right-hand side meets the
    // panel's line, and a line parts the scroll bar from the text.
    con.setColour(11, 1);
    // Corners not named here keep their single-line defaults. This form takes no colours and draws
    // in those set just before.
    drawBox(con, 1, 1, 8, 4, {.topRight = 0xC2, .bottomRight = 0xC1});
    // The divider goes in after the box because it replaces border cells with tees at column 6;
    // drawing the box second would put plain line back over them.
    drawBoxDivider(con, 6, 1, 4);
    EXPECT_EQ(con.rowText(1, 1, 8), "┌────┬─┬");
    EXPECT_EQ(con.rowText(2, 1, 8), "│    │ │");
    EXPECT_EQ(con.rowText(3, 1, 8), "│    │ │");
    EXPECT_EQ(con.rowText(4, 1, 8), "└────┴─┴");
    for (int row = 1; row <= 4; ++row) expectColours(row, 1, 8, 11, 1);
}

TEST_F(BoxesTest, AskYesNoLayout) {
    // "x" is no answer, so askYesNo reads again, finds the script empty and throws. The box is
    // then still on screen to be examined.
    backend.push("x");
    EXPECT_THROW(askYesNo(con, "Are you sure?", "Any changes will be lost"), ScriptEnded);
    EXPECT_EQ(
        con.rowText(4, 10, 69), "┌" + [] {
            // The line character takes several bytes in UTF-8, so the 58 between columns 10 and 69
            // are appended as strings, not made with a repeated char.
            std::string s;
            for (int i = 0; i < 58; ++i) s += "─";
            return s;
        }() + "┐");
    EXPECT_EQ(con.rowText(21, 10, 10) + con.rowText(21, 69, 69), "└┘");
    EXPECT_EQ(con.rowText(12, 10, 10) + con.rowText(12, 69, 69), "││");
    expectColours(4, 10, 69, 12, 4);
    expectColours(20, 11, 68, 12, 4);  // the inside is blank red
    EXPECT_EQ(con.rowText(20, 11, 68), std::string(58, ' '));
    EXPECT_EQ(con.rowText(5, 37, 43), "MESSAGE");
    EXPECT_EQ(con.rowText(6, 37, 43), "-------");
    expectColours(5, 37, 43, 13, 4);
    expectColours(6, 37, 43, 13, 4);
    // The range is one column wider than the text at both ends, which proves that the 13
    // characters start exactly at column 34.
    EXPECT_EQ(con.rowText(9, 33, 47), " Are you sure? ");
    EXPECT_EQ(con.rowText(11, 27, 52), " Any changes will be lost ");
    expectColours(9, 34, 46, 14, 4);
    expectColours(11, 28, 51, 14, 4);
    EXPECT_EQ(con.rowText(15, 30, 32), "Yes");
    EXPECT_EQ(con.rowText(15, 49, 50), "No");
    expectColours(15, 30, 32, 15, 4);
    expectColours(15, 49, 50, 15, 4);
    EXPECT_EQ(con.rowText(18, 31, 49), "Please press Y or N");
    expectColours(18, 31, 49, 11, 4);
}

TEST_F(BoxesTest, AskYesNoCentresOtherTexts) {
    backend.push("x");
    EXPECT_THROW(askYesNo(con, "Unsaved changes", "Do you really want to load?"), ScriptEnded);
    EXPECT_EQ(con.rowText(9, 31, 47), " Unsaved changes ");               // 15 characters from column 32
    EXPECT_EQ(con.rowText(11, 25, 53), " Do you really want to load? ");  // 27: 26.5 goes to 26
}

TEST_F(BoxesTest, AskYesNoAnswers) {
    struct Case {
        ScriptKeys keys;
        bool answer;
    };
    // Enter and Esc choose nothing here: they are read and passed over like other keys until Y or
    // N arrives in either case.
    const std::vector<Case> cases = {
        {{"y"}, true},
        {{"Y"}, true},
        {{"n"}, false},
        {{"N"}, false},
        {{key::ESC, key::ENTER, "x", " ", key::F1, Key::alt('Y'), "Y"}, true},  // Alt-Y is no Y
        {{key::ESC, key::ENTER, "a", "z", key::F10, "n"}, false},
    };
    for (const auto& c : cases) {
        con.setColour(7, 0);
        con.clearScreen();
        con.writeAt(12, 20, "under the box");
        // A colour other than 7 on 0 is set before the call to show that askYesNo ends in 7 on 0
        // and does not bring back the caller's current colour. The cursor's place and visibility
        // do come back.
        con.setColour(3, 0);
        con.moveCursor(7, 9);
        con.showCursor(false);
        const std::string before = screen();
        backend.push(c.keys);
        EXPECT_EQ(askYesNo(con, "Are you sure?", "Any changes will be lost"), c.answer);
        EXPECT_EQ(backend.pending(), 0u);  // every key was read, none left over
        EXPECT_EQ(screen(), before);
        expectColours(12, 20, 32, 7, 0);
        EXPECT_EQ(con.cursorRow(), 7);
        EXPECT_EQ(con.cursorColumn(), 9);
        EXPECT_FALSE(con.cursorVisible());
        EXPECT_EQ(con.foreground(), 7);
        EXPECT_EQ(con.background(), 0);
    }
}

// askYesNo keeps the screen in the same saved copy that saveScreen fills. A caller that needs its
// own copy after the question has to save again.
TEST_F(BoxesTest, AskYesNoReplacesTheSavedScreen) {
    con.writeAt(1, 1, "first");
    con.saveScreen();
    con.writeAt(1, 1, "second");
    backend.push("y");
    askYesNo(con, "Are you sure?", "Any changes will be lost");
    con.writeAt(1, 1, "third ");
    con.restoreScreen();  // the copy askYesNo took, not the caller's
    EXPECT_EQ(con.rowText(1, 1, 6), "second");
}

TEST_F(BoxesTest, WaitBox) {
    con.writeAt(1, 1, "saved");
    con.saveScreen();
    con.writeAt(1, 1, "later");
    // The box uses its own 11 on 3 whatever the current colour is, and leaves 7 on 0 behind.
    con.setColour(12, 4);
    showWaitBox(con, "Information", "Sorry, QELT will currently only read 48K version 2 files");
    EXPECT_EQ(backend.keysRead, 0);  // waits for nothing
    EXPECT_EQ(con.readCell(11, 10), 0xDA);
    EXPECT_EQ(con.readCell(15, 69), 0xD9);
    EXPECT_EQ(con.rowText(13, 11, 68), std::string(58, ' '));
    expectColours(11, 10, 69, 11, 3);
    expectColours(13, 10, 69, 11, 3);
    EXPECT_EQ(con.rowText(12, 33, 45), " Information ");
    expectColours(12, 34, 44, 14, 3);
    // With 56 characters the message runs from column 12 to 67, which leaves one blank on each
    // side inside the frame.
    EXPECT_EQ(con.rowText(14, 11, 68), " Sorry, QELT will currently only read 48K version 2 files ");
    expectColours(14, 12, 67, 14, 3);
    EXPECT_EQ(con.foreground(), 7);
    EXPECT_EQ(con.background(), 0);
    // It took no copy of the screen of its own.
    con.restoreScreen();
    EXPECT_EQ(con.rowText(1, 1, 5), "saved");
}

TEST_F(BoxesTest, WaitBoxWithANote) {
    showWaitBox(con, "Information", "Sorry, QELT will currently only read 48K version 2 files",
                "qelt --import big.z80 -o big-48k.z80 reads it");
    // A note makes the box two rows taller: the top stays at row 11, row 15 is blank, the note is
    // on row 16 and the bottom moves from 15 to 17.
    EXPECT_EQ(con.readCell(11, 10), 0xDA);
    EXPECT_EQ(con.readCell(17, 69), 0xD9);
    EXPECT_EQ(con.rowText(14, 11, 68), " Sorry, QELT will currently only read 48K version 2 files ");
    EXPECT_EQ(con.rowText(15, 11, 68), std::string(58, ' '));
    // Centred as every line of the boxes.
    EXPECT_EQ(con.rowText(16, 17, 63), " qelt --import big.z80 -o big-48k.z80 reads it ");
    expectColours(16, 18, 62, 15, 3);
    EXPECT_EQ(con.foreground(), 7);
}

// The start column is 40 minus half the length, with halves going to the even number. 13
// characters give 33.5 and start at 34; 15 give 32.5 and start at 32, where integer division would
// give 33.
TEST(Centring, StartColumns) {
    ScriptedBackend backend;
    Console con{backend};
    struct Case {
        std::string text;
        int column;
    };
    const std::vector<Case> cases = {
        {std::string(13, 'a'), 34}, {std::string(15, 'a'), 32},
        {std::string(24, 'a'), 28}, {std::string(56, 'a'), 12},
        {std::string(11, 'a'), 34}, {std::string(1, 'a'), 40},
        {std::string(3, 'a'), 38},  {"", 40},
    };
    for (const auto& c : cases) {
        con.clearScreen();
        writeCentred(con, 5, c.text);
        // An empty text leaves the row blank, so there is no first letter to look for and the
        // column in its case is not compared.
        if (c.text.empty()) {
            EXPECT_EQ(con.rowText(5), std::string(80, ' '));
            continue;
        }
        // The text is one repeated letter, so a blank just before the column is what proves that
        // the text begins there.
        EXPECT_EQ(con.readCell(5, c.column - 1), ' ') << c.text.size();
        EXPECT_EQ(con.readCell(5, c.column), 'a') << c.text.size();
    }
}

// Unlike askYesNo, this box puts the screen back without touching the copy made by saveScreen, so
// it can be shown while a caller still relies on that copy.
TEST_F(BoxesTest, MessageBoxPutsTheScreenBackAndLeavesTheSavedCopy) {
    con.writeAt(1, 1, "saved");
    con.saveScreen();
    con.setColour(3, 1);
    con.writeAt(12, 20, "under the box");
    con.moveCursor(7, 9);
    con.showCursor(true);
    const std::string before = screen();
    backend.push("x");
    showMessageBox(con, "Not saved: GAME.SNA", "Permission denied");
    EXPECT_EQ(backend.pending(), 0u);
    EXPECT_EQ(screen(), before);
    expectColours(12, 20, 32, 3, 1);
    EXPECT_EQ(con.cursorRow(), 7);
    EXPECT_EQ(con.cursorColumn(), 9);
    EXPECT_TRUE(con.cursorVisible());
    EXPECT_EQ(con.foreground(), 7);
    EXPECT_EQ(con.background(), 0);
    // The caller's copy is still the one it took.
    con.restoreScreen();
    // This text was written after saveScreen, so the restored copy has blanks here. Had the box
    // saved over the copy, the text would still be there.
    EXPECT_EQ(con.rowText(12, 20, 32), std::string(13, ' '));
    EXPECT_EQ(con.rowText(1, 1, 5), "saved");
}

/*
 * Drives inputField and promptField with scripted key presses and checks the edited text, the
 * cells on the screen and the cursor. The keys must be queued in the backend before the call,
 * because the field takes them from there while it runs. When the queue runs dry in the middle of
 * an edit, ScriptEnded is thrown, which lets a test look at the field as it stands before Enter.
 * Rows and columns count from 1, and the expected columns follow from the field's first column
 * plus the characters before the cursor.
 */
#include "tui/input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "fixtures/scripted.h"

using namespace qelt;

namespace {

// The backend is declared before the console because members are built in that order and the
// console is constructed from the backend. Each test gets a new fixture, but the cases looped over
// inside one test share this console, so what one case draws or sets is still there for the next.
struct InputFieldTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};

    // Edits `text` with `keys` and no Enter: the field is left as the last key left it.
    void editWithout(std::string& text, const ScriptKeys& keys, int row, int column, int width,
                     int maxLength, bool replace = false, bool highlight = false, bool boxed = false,
                     int fg = 7, int bg = 0) {
        backend.push(keys);
        // The text goes in by reference, so the edits made before the exception are still in the
        // caller's string. A field that returned by itself would fail here.
        EXPECT_THROW(inputField(con, text, row, column, width, maxLength, replace, highlight, boxed, fg, bg),
                     ScriptEnded);
    }
};

// The cast turns a negative count into a huge length, so n must be zero or more.
std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// "abc...": character i (from 1) of a long text is recognisable.
std::string longText(int n) {
    std::string s;
    // The characters run from '!' to 'z' and repeat after 90, so in the 70-character text no two
    // are alike and a window that is off by one shows. A space is not among them, so a blank cell
    // can't pass for text.
    for (int i = 0; i < n; ++i) s += static_cast<char>('!' + i % 90);
    return s;
}

ScriptKeys keysOf(const std::string& typed) {
    ScriptKeys keys;
    // One script entry per character makes the field see each as a key press of its own.
    for (char c : typed) keys.emplace_back(std::string(1, c));
    return keys;
}

}  // namespace

// The jump prompt's field: four cells, four characters, boxed at rows 21-23, columns 56-61.
struct FourCellCase {
    const char* name;
    std::string initial;
    ScriptKeys keys;
    std::string text;
    std::string cells;  // row 22, columns 57-60
    // With the first cell at column 57, a cursor behind n characters stands at 57 + n. For a full
    // field that is 61, the column of the box's right edge.
    int cursorColumn;
};

// The cases where limit and width are equal do not scroll. Typing "ab" over "1234" replaces two
// characters and gives "ab34". After Ins, "a" pushes the text to "a1234", which is cut back to
// four characters, "a123", with the cursor behind the new one at column 58.
TEST_F(InputFieldTest, FourCellFieldKeys) {
    const std::vector<FourCellCase> cases = {
        {"typing fills the field", "", keysOf("c0"), "c0", "c0  ", 59},
        {"full field ignores more keys, cursor on the box edge", "", keysOf("c0001"), "c000", "c000", 61},
        {"End on a full field", "", keysOf("abcd") + ScriptKeys{key::HOME, key::END}, "abcd",
         "abcd", 61},
        {"overwrite is the starting mode", "1234", keysOf("ab"), "ab34", "ab34", 59},
        {"Ins inserts and cuts to the limit", "1234", {key::INS, "a"}, "a123", "a123", 58},
        {"a second Ins overwrites again", "1234", {key::INS, key::INS, "x"}, "x234", "x234", 58},
        {"Backspace at the first position", "1234", {key::BACKSPACE}, "1234", "1234", 57},
        {"Backspace inside the text", "1234", {key::RIGHT, key::RIGHT, key::BACKSPACE}, "134", "134 ", 58},
        {"Del inside the text", "1234", {key::RIGHT, key::DEL}, "134", "134 ", 58},
        {"Del past the end", "12", {key::END, key::DEL}, "12", "12  ", 59},
        {"Esc empties the field and stays", "1234", {key::ESC}, "", "    ", 57},
        {"typing after Esc", "1234", {key::ESC, "9"}, "9", "9   ", 58},
        {"Left stops at the start", "12", {key::LEFT}, "12", "12  ", 57},
        {"Right stops after the end", "12", {key::END, key::RIGHT}, "12", "12  ", 59},
        {"Home", "1234", {key::END, key::HOME}, "1234", "1234", 57},
        {"typing past the end appends", "12", {key::END, "3"}, "123", "123 ", 60},
        {"other keys are ignored", "12", {key::F1, key::ALT_X, key::UP, key::PGDN}, "12", "12  ", 57},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The colour is set before the clear so that each case starts from the same blank screen,
        // with no box or text of the case before it.
        con.setColour(7, 0);
        con.clearScreen();
        std::string text = c.initial;
        editWithout(text, c.keys, 22, 57, 4, 4, false, false, true, 7, 0);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(con.rowText(22, 57, 60), c.cells);
        EXPECT_EQ(con.cursorRow(), 22);
        EXPECT_EQ(con.cursorColumn(), c.cursorColumn);
        EXPECT_TRUE(con.cursorVisible());
        EXPECT_EQ(con.rowText(21, 56, 61), "┌────┐");
        // The side edges matter most for the full field, whose cursor stands on the right one and
        // must leave the glyph there.
        EXPECT_EQ(con.rowText(22, 56, 56) + con.rowText(22, 61, 61), "││");
        EXPECT_EQ(con.rowText(23, 56, 61), "└────┘");
    }
}

// A 59-cell field without a limit, as the description field of the annotation editor.
struct WideCase {
    const char* name;
    std::string initial;
    ScriptKeys keys;
    // Counted from 1, so 13 means that twelve characters are scrolled out on the left.
    int firstShown;  // index of the text character in the first cell
    int cursorColumn;
};

// At the end of the text the cursor needs a cell of its own, so 58 of the 59 cells hold text
// there. For 70 characters End shows 13 to 70 with the cursor at column 78. From there 58 Lefts
// reach the first cell without scrolling, and the 59th moves the window to 12. Backspace keeps the
// window at 13 and moves the cursor to 77.
TEST_F(InputFieldTest, WideFieldScrollsOneCharacterAtATime) {
    const std::string t70 = longText(70);
    const std::string t58 = longText(58);
    const std::vector<WideCase> cases = {
        {"58 typed characters: no scroll", "", keysOf(longText(58)), 1, 78},
        {"59th character scrolls by one", "", keysOf(longText(59)), 2, 78},
        {"60th character scrolls by one more", "", keysOf(longText(60)), 3, 78},
        {"End on 58 characters", t58, {key::END}, 1, 78},
        {"End on 70 characters shows the last 58", t70, {key::END}, 13, 78},
        {"Home after End", t70, {key::END, key::HOME}, 1, 20},
        {"Left within the window", t70, ScriptKeys{key::END} + key::LEFT * 58, 13, 20},
        {"Left past the window scrolls back", t70, ScriptKeys{key::END} + key::LEFT * 59,
         12, 20},
        {"Right up to the last cell", t70, key::RIGHT * 58, 1, 78},
        {"Right past the last cell scrolls", t70, key::RIGHT * 59, 2, 78},
        {"Backspace at the end of a scrolled text", t70, {key::END, key::BACKSPACE}, 13, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        con.setColour(7, 0);
        con.clearScreen();
        std::string text = c.initial;
        editWithout(text, c.keys, 23, 20, 59, 0);
        // Near the end of the text fewer than 59 characters remain, and the rest of the cells must
        // be blank, hence the padding.
        std::string shown = text.substr(static_cast<std::size_t>(c.firstShown - 1), 59);
        shown.resize(59, ' ');
        EXPECT_EQ(con.rowText(23, 20, 78), shown);
        EXPECT_EQ(con.cursorColumn(), c.cursorColumn);
        EXPECT_EQ(con.readCell(23, 79), ' ');  // nothing beyond the field
    }
}

// Here the limit is 6 and "gh" is dropped. The window still keeps a cell for the cursor, so it
// shows "def" and a blank, with the cursor at 11 + 3 = 14. The fifth cell read lies outside the
// field.
TEST_F(InputFieldTest, LimitAboveTheWidthScrollsUpToTheLimit) {
    std::string text;
    editWithout(text, keysOf("abcdefgh"), 10, 11, 4, 6);
    EXPECT_EQ(text, "abcdef");
    EXPECT_EQ(con.rowText(10, 11, 15), "def  ");
    EXPECT_EQ(con.cursorColumn(), 14);
}

TEST_F(InputFieldTest, EnterReturnsWithTheCursorParkedAndUnderlined) {
    // A colour other than the field's own is set first, so that finding 10 afterwards shows that
    // the field's colour stays in force after the return.
    con.setColour(3, 0);
    std::string text = "ab";
    // Ins puts the field in insert mode, so the checks below also show that the cursor shape goes
    // back to 7,8 when Enter is pressed in that mode.
    backend.push({key::INS, "x", key::ENTER});
    inputField(con, text, 13, 61, 4, 4, false, false, false, 10, 0);
    EXPECT_EQ(text, "xab");
    EXPECT_EQ(backend.pending(), 0u);
    EXPECT_EQ(con.cursorRow(), 1);
    EXPECT_EQ(con.cursorColumn(), 1);
    EXPECT_FALSE(con.cursorVisible());
    EXPECT_EQ(con.cursorShape(), std::make_pair(7, 8));
    EXPECT_EQ(con.foreground(), 10);
    EXPECT_EQ(con.background(), 0);
    EXPECT_EQ(con.cellAt(13, 61).foreground, 10);
}

TEST_F(InputFieldTest, EnterOnAnEmptyFieldGivesAnEmptyText) {
    std::string text = "old";
    backend.push({key::ESC, key::ENTER});
    inputField(con, text, 22, 57, 4, 4, false, false, true, 7, 0);
    EXPECT_EQ(text, "");
}

TEST_F(InputFieldTest, InsSwitchesTheCursorShape) {
    std::string text;
    editWithout(text, {key::INS}, 10, 11, 4, 4);
    EXPECT_EQ(con.cursorShape(), std::make_pair(0, 8));
    // Two presses end in overwrite mode only if this edit began in it. Had insert mode lasted from
    // the edit above, the shape would be 0,8 again.
    editWithout(text, {key::INS, key::INS}, 10, 11, 4, 4);
    EXPECT_EQ(con.cursorShape(), std::make_pair(7, 8));
}

TEST_F(InputFieldTest, ReplaceOnFirstKey) {
    struct Case {
        ScriptKeys keys;
        std::string text;
        int cursorColumn;
    };
    // In the second case Right moves to "B" and uses up the chance to replace, so "x" overwrites
    // that one letter and the cursor ends at 11 + 2 = 13.
    const std::vector<Case> cases = {
        {{"x"}, "x", 12},                 // a printable first key replaces the text
        {{key::RIGHT, "x"}, "AxCD", 13},  // another first key is an ordinary key
        {{key::DEL}, "BCD", 11},
    };
    for (const auto& c : cases) {
        con.clearScreen();
        std::string text = "ABCD";
        editWithout(text, c.keys, 10, 11, 6, 6, true);
        EXPECT_EQ(text, c.text);
        std::string cells = c.text;
        // The padding makes the check cover the cells where the longer old text stood, which must
        // be blank again.
        cells.resize(6, ' ');
        EXPECT_EQ(con.rowText(10, 11, 16), cells);
        EXPECT_EQ(con.cursorColumn(), c.cursorColumn);
    }
    // An empty initial text has nothing to replace.
    std::string empty;
    // The second key must add to the first. If replacing were still on, the result would be "y".
    editWithout(empty, keysOf("xy"), 10, 11, 6, 6, true);
    EXPECT_EQ(empty, "xy");
}

TEST_F(InputFieldTest, HighlightedTextIsDrawnInReversedColours) {
    std::string text = "AB";
    editWithout(text, {}, 10, 11, 4, 4, false, true, false, 10, 0);
    EXPECT_EQ(con.cellAt(10, 11).foreground, 0);
    EXPECT_EQ(con.cellAt(10, 11).background, 2);  // foreground 10 as a background colour
    // The text fills columns 11 and 12, so column 13 is the unused part of the field, which keeps
    // the normal colours.
    EXPECT_EQ(con.cellAt(10, 13).foreground, 10);
    EXPECT_EQ(con.cellAt(10, 13).background, 0);
}

TEST_F(InputFieldTest, BoxOnlyWhereItFits) {
    struct Case {
        int row, column;
        bool box;
    };
    // A box needs a free row above and below and a free column on both sides. Four cells from
    // column 76 put the right edge at 80, the last column, while from 77 it would fall at 81.
    const std::vector<Case> cases = {
        {1, 10, false}, {25, 10, false}, {10, 1, false}, {10, 77, false},
        {10, 76, true}, {2, 2, true},    {24, 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        con.setColour(7, 0);
        con.clearScreen();
        // The screen is filled with "x" so that a cell drawn over and a cell left alone can be
        // told apart.
        for (int r = 1; r <= 25; ++r) con.writeAt(r, 1, repeat('x', r == 25 ? 79 : 80));
        std::string text;
        editWithout(text, {}, c.row, c.column, 4, 4, false, false, true);
        EXPECT_EQ(con.rowText(c.row, c.column, c.column + 3), "    ");
        if (c.box) {
            EXPECT_EQ(con.rowText(c.row - 1, c.column - 1, c.column + 4), "┌────┐");
            EXPECT_EQ(con.rowText(c.row, c.column - 1, c.column - 1), "│");
            EXPECT_EQ(con.rowText(c.row, c.column + 4, c.column + 4), "│");
            EXPECT_EQ(con.rowText(c.row + 1, c.column - 1, c.column + 4), "└────┘");
        } else {
            // Plain blanks, and the cells around them untouched.
            if (c.column > 1) {
                EXPECT_EQ(con.readCell(c.row, c.column - 1), 'x');
            }
            if (c.row > 1) {
                EXPECT_EQ(con.readCell(c.row - 1, c.column), 'x');
            }
            if (c.row < 25) {
                EXPECT_EQ(con.readCell(c.row + 1, c.column), 'x');
            }
        }
    }
}

// Six cells from column 77 reach past column 80, so "ef" has no place on the screen. It must be
// cut off and not run on into row 11.
TEST_F(InputFieldTest, FieldAtTheRightEdgeDoesNotWrap) {
    con.clearScreen();
    std::string text = "abcdef";
    editWithout(text, {key::END}, 10, 77, 6, 6);
    EXPECT_EQ(con.rowText(10, 77, 80), "abcd");
    EXPECT_EQ(con.readCell(11, 1), ' ');
}

// The prompts' field: Esc empties it as inputField's does; Esc on an empty field leaves.
TEST_F(InputFieldTest, PromptFieldLeavesOnEscOverAnEmptyText) {
    struct Case {
        ScriptKeys keys;
        // The expected return value: true when Enter ended the field, even an empty one, and false
        // when Esc left it.
        bool entered;
        std::string text;
    } cases[] = {
        {{key::ESC}, false, ""},
        {{"1", "2", key::ESC, key::ESC}, false, ""},
        {{"1", key::ESC, "8", key::ENTER}, true, "8"},
        {{key::ENTER}, true, ""},
        {{"1", key::BACKSPACE, key::ESC}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        backend.push(c.keys);
        std::string text;
        EXPECT_EQ(promptField(con, text, 22, 57, 4, 4, true, 7, 0), c.entered);
        EXPECT_EQ(text, c.text);
        // An empty queue shows that the field stayed until the last key. In the case with two
        // Escs, leaving at the first would leave one pending.
        EXPECT_EQ(backend.pending(), 0u);
        EXPECT_FALSE(con.cursorVisible());
    }
}

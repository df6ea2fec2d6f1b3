/*
 * Checks the two full-screen lists, the scroll bar they share and the window arithmetic behind
 * scrolling. Both lists show 23 lines at a time on rows 2 to 24 and number lines from 1, so line n
 * stands on row n - first shown + 2. Keys are queued first and the list then runs on them: Esc
 * ends either list, while chooseFromList also returns on Enter or on a click on a line. A showList
 * that runs out of keys throws ScriptEnded, and the screen is then read as the last key left it.
 */
#include "tui/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/scripted.h"
#include "platform/keys.h"

using namespace qelt;

namespace {

struct ListsTest : ::testing::Test {
    ScriptedBackend backend;
    Console con{backend};

    // Runs showList until the keys run out.
    void show(std::vector<std::string>& lines, const ScriptKeys& keys) {
        backend.push(keys);
        EXPECT_THROW(showList(con, lines), ScriptEnded);
    }
    // Unlike show, this expects a normal return, so the keys must include one that ends the list.
    // Otherwise ScriptEnded would escape and fail the test.
    int choose(const std::vector<std::string>& lines, const ScriptKeys& keys) {
        backend.push(keys);
        return chooseFromList(con, lines);
    }
    // Which rows of the scroll bar in `column` are the thumb (a blank in 0 on 7).
    std::string thumbRows(int column) {
        // Gives one character per row, the first for row 3, so a bar can be compared with a
        // drawing of it. A cell that is neither thumb nor track becomes "?", which matches no
        // expected drawing.
        std::string s;
        for (int r = 3; r <= 23; ++r) {
            const Cell& c = con.cellAt(r, column);
            bool thumb = c.code == ' ' && c.foreground == 0 && c.background == 7;
            bool track = c.code == 0xB0 && c.foreground == 7 && c.background == 0;
            s += thumb ? '#' : track ? '.' : '?';
        }
        return s;
    }
};

// "Line 1", "Line 2", ... with lengths that differ, so that a rest of a longer line would show.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back("Line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7 * 5), '.'));
    return lines;
}

std::string padded(const std::string& s, std::size_t width) {
    // Cuts before it fills, so the result is exactly what a row of that width should show for a
    // line of any length.
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

const Key WHEEL_DOWN = key::mouse(key::MouseAction::WheelDown, 10, 10);
const Key WHEEL_UP = key::mouse(key::MouseAction::WheelUp, 10, 10);

// A frame glyph takes several bytes in UTF-8, so the string constructor that repeats a single char
// can't be used for it.
std::string repeatGlyph(const std::string& glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += glyph;
    return s;
}

}  // namespace

TEST_F(ListsTest, ScrollBarThumbAndArrows) {
    struct Case {
        int top, bottom, count;
        std::string thumb;
        // An arrow is bright, 15, when there are lines beyond the page on its side, and 8 when
        // there are none.
        int upColour, downColour;
    };
    const std::vector<Case> cases = {
        {1, 23, 70, "#######..............", 8, 15},  // k = 1 to 23 on rows 3-9
        {48, 70, 70, "...............######", 15, 8},
        {23, 45, 70, ".......#######.......", 15, 15},
        {1, 23, 23, "#####################", 8, 8},
        {1, 5, 5, "#####################", 8, 8},
        {1, 0, 0, ".....................", 8, 8},
        {2, 24, 63, ".#######.............", 15, 15},  // k = 1, 4, 7, ... 22, 25: exact multiples
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << "-" << c.bottom << " of " << c.count);
        // Colours unlike the bar's own are set first, so that 7 on 0 at the end must come from the
        // drawing call.
        con.setColour(12, 4);
        // Rows 3 and 23 bound the bar itself. The arrows go one row outside each end, on rows 2
        // and 24.
        drawScrollBar(con, 3, 23, 44, c.top, c.bottom, c.count);
        EXPECT_EQ(thumbRows(44), c.thumb);
        EXPECT_EQ(con.readCell(2, 44), 0x18);
        EXPECT_EQ(con.cellAt(2, 44).foreground, c.upColour);
        EXPECT_EQ(con.readCell(24, 44), 0x19);
        EXPECT_EQ(con.cellAt(24, 44).foreground, c.downColour);
        EXPECT_EQ(con.foreground(), 7);
        EXPECT_EQ(con.background(), 0);
    }
}

TEST_F(ListsTest, ShowListFrameAndFirstPage) {
    auto lines = numbered(70);
    // With no keys queued, the screen holds what is drawn before the first key is read.
    show(lines, {});
    // The text takes columns 2 to 42 and the bar column 44, with frame lines at 1, 43 and 45.
    EXPECT_EQ(con.rowText(1, 1, 45), "┌" + repeatGlyph("─", 41) + "┬─┬");
    EXPECT_EQ(con.rowText(2, 1, 45), "│" + padded(lines[0], 41) + "│↑│");
    EXPECT_EQ(con.rowText(24, 1, 45), "│" + padded(lines[22], 41) + "│↓│");
    EXPECT_EQ(con.rowText(25, 1, 45), "└" + repeatGlyph("─", 41) + "┴─┴");
    EXPECT_EQ(con.readCell(12, 46), ' ');  // the right-hand panel is not touched
    EXPECT_EQ(thumbRows(44), "#######..............");
    EXPECT_EQ(con.cellAt(2, 2).foreground, 7);
    EXPECT_EQ(con.cellAt(2, 2).background, 0);
}

TEST_F(ListsTest, ShowListKeys) {
    struct Case {
        const char* name;
        int count;
        ScriptKeys keys;
        int firstShown;
    };
    // A page key moves by 22 lines, so one line of the old page stays in view: 1, 23, 45. The next
    // step would be 67, but the window stops at 70 - 22 = 48, where the last line is on the last
    // row. From there PgUp gives 26.
    const std::vector<Case> cases = {
        {"End", 70, {key::END}, 48},
        {"End then PgUp", 70, {key::END, key::PGUP}, 26},
        {"End then Home", 70, {key::END, key::HOME}, 1},
        {"PgDn", 70, {key::PGDN}, 23},
        {"PgDn twice", 70, {key::PGDN, key::PGDN}, 45},
        {"PgDn stops at the end", 70, {key::PGDN, key::PGDN, key::PGDN, key::PGDN}, 48},
        {"PgUp stops at the start", 70, {key::DOWN, key::DOWN, key::PGUP}, 1},
        {"Down", 70, {key::DOWN, key::DOWN}, 3},
        {"Down at the end", 70, {key::END, key::DOWN}, 48},
        {"Up", 70, {key::END, key::UP, key::UP}, 46},
        {"Up at the start", 70, {key::UP}, 1},
        {"other keys", 70, {"x", key::ENTER, key::F1, key::LEFT}, 1},
        {"24 lines: Down", 24, {key::DOWN}, 2},
        {"the wheel", 70, {WHEEL_DOWN, WHEEL_DOWN, WHEEL_DOWN, WHEEL_UP}, 3},
        {"a click changes nothing", 70, {key::mouse(key::MouseAction::Click, 5, 5)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        con.clearScreen();
        auto lines = numbered(c.count);
        show(lines, c.keys);
        for (int row = 2; row <= 24; ++row)
            EXPECT_EQ(con.rowText(row, 2, 42),
                      padded(lines[static_cast<std::size_t>(c.firstShown + row - 3)], 41))
                << "row " << row;
        EXPECT_EQ(con.cellAt(2, 44).foreground, c.firstShown > 1 ? 15 : 8);
        // The last line on the page is firstShown + 22, so the lower arrow is bright only when the
        // count is higher.
        EXPECT_EQ(con.cellAt(24, 44).foreground, c.firstShown + 22 < c.count ? 15 : 8);
    }
}

TEST_F(ListsTest, ShortListIgnoresEveryKeyButEsc) {
    auto lines = numbered(23);
    show(lines, {});
    // The whole screen is kept as text and compared after the keys. Text says nothing about
    // colours, so the arrows are checked separately below.
    const std::string before = [&] {
        std::string s;
        for (int r = 1; r <= 25; ++r) s += con.rowText(r) + "\n";
        return s;
    }();
    show(lines, {key::DOWN, key::PGDN, key::END, key::UP, key::PGUP, key::HOME});
    std::string after;
    for (int r = 1; r <= 25; ++r) after += con.rowText(r) + "\n";
    EXPECT_EQ(after, before);
    EXPECT_EQ(con.cellAt(2, 44).foreground, 8);
    EXPECT_EQ(con.cellAt(24, 44).foreground, 8);
    backend.push({key::DOWN, key::ESC});
    showList(con, lines);  // Esc ends the list
    EXPECT_EQ(backend.pending(), 0u);
}

TEST_F(ListsTest, FewLinesLeaveTheRestBlank) {
    std::vector<std::string> lines = {"one", "two"};
    show(lines, {});
    EXPECT_EQ(con.rowText(3, 1, 45), "│" + padded("two", 41) + "│" + " " + "│");
    EXPECT_EQ(con.rowText(4, 1, 45), "│" + std::string(41, ' ') + "│" + " " + "│");
    EXPECT_EQ(con.rowText(4, 44, 44), " ");
    // A blank thumb cell reads the same as an empty cell, so only its background shows that the
    // thumb is there.
    EXPECT_EQ(con.cellAt(4, 44).background, 7);  // the thumb fills the bar
}

TEST_F(ListsTest, EmptyListShowsNothingToDisplay) {
    std::vector<std::string> lines;
    show(lines, {});
    // The message is put into the caller's own vector, after an empty line, which is why the text
    // appears on row 3 and row 2 is blank.
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Nothing to display"}));
    EXPECT_EQ(con.rowText(2, 2, 42), std::string(41, ' '));
    EXPECT_EQ(con.rowText(3, 2, 42), padded("Nothing to display", 41));
}

TEST_F(ListsTest, TooLongLinesAreCutAtTheFrame) {
    std::vector<std::string> lines = {std::string(50, 'x')};
    show(lines, {});
    EXPECT_EQ(con.rowText(2, 1, 45), "│" + std::string(41, 'x') + "│↑│");
}

TEST_F(ListsTest, ChooseFromListFrameAndSelectionBar) {
    auto lines = numbered(30);
    EXPECT_EQ(choose(lines, {key::ESC}), -1);
    EXPECT_EQ(con.rowText(1), "┌" + repeatGlyph("─", 76) + "┬─┐");
    EXPECT_EQ(con.rowText(2, 1, 1) + con.rowText(2, 78, 80), "││↑│");
    EXPECT_EQ(con.rowText(25), "└" + repeatGlyph("─", 76) + "┴─┘");
    EXPECT_EQ(con.rowText(2, 2, 77), padded(lines[0], 76));
    // The first, a middle and the last text column show that the bar runs over the full width and
    // not just as far as the line's text. Column 78, the frame, must stay out of it.
    for (int col : {2, 40, 77}) {
        EXPECT_EQ(con.cellAt(2, col).foreground, 0);
        EXPECT_EQ(con.cellAt(2, col).background, 7);
        EXPECT_EQ(con.cellAt(3, col).foreground, 7);
        EXPECT_EQ(con.cellAt(3, col).background, 0);
    }
    EXPECT_EQ(con.cellAt(2, 78).background, 0);
    EXPECT_EQ(con.cellAt(24, 79).foreground, 15);
}

TEST_F(ListsTest, ChooseFromListKeys) {
    struct Case {
        const char* name;
        int count;
        ScriptKeys keys;
        int chosen;
        int firstShown;
    };
    // Paging selects the first line of the new page. With 50 lines the last page starts at 28, so
    // a second PgDn selects 28 and not 45. After End and PgUp the page and the selection are at 6.
    // Up then scrolls to 5, Down returns to 6 without scrolling, and Up selects 5 again.
    const std::vector<Case> cases = {
        {"Enter at once", 30, {}, 1, 1},
        {"Down twice", 30, {key::DOWN, key::DOWN}, 3, 1},
        {"Down past the page scrolls", 30, ScriptKeys(23, key::DOWN), 24, 2},
        {"Up at the top", 30, {key::UP}, 1, 1},
        {"Down at the end", 30, {key::END, key::DOWN}, 30, 8},
        {"Up above the page scrolls", 50, {key::END, key::PGUP, key::UP, key::DOWN, key::UP}, 5, 5},
        {"PgDn selects the first line of the new page", 50, {key::PGDN}, 23, 23},
        {"PgDn twice", 50, {key::PGDN, key::PGDN}, 28, 28},
        {"End selects the last line", 50, {key::END}, 50, 28},
        {"PgUp from the end", 50, {key::END, key::PGUP}, 6, 6},
        {"Home", 50, {key::END, key::HOME}, 1, 1},
        {"PgDn on a short list", 10, {key::DOWN, key::DOWN, key::PGDN}, 1, 1},
        {"End on a short list", 10, {key::END}, 10, 1},
        {"other keys", 10, {"x", key::F1, key::LEFT, key::RIGHT}, 1, 1},
        {"the wheel moves the selection", 30, {WHEEL_DOWN, WHEEL_DOWN, WHEEL_DOWN, WHEEL_UP}, 3, 1},
        {"a click beside the text chooses nothing",
         30,
         {key::mouse(key::MouseAction::Click, 5, 79), key::mouse(key::MouseAction::Click, 1, 5),
          key::mouse(key::MouseAction::Click, 25, 5), key::mouse(key::MouseAction::Click, 5, 1)},
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        con.clearScreen();
        auto lines = numbered(c.count);
        auto keys = c.keys;
        // Enter is added to each case so that the call returns the line selected by the keys
        // before it.
        keys.push_back(key::ENTER);
        EXPECT_EQ(choose(lines, keys), c.chosen);
        // A list shorter than a page ends before row 24, so the loop stops at its last line.
        const int last = std::min(c.count, c.firstShown + 22);
        for (int i = c.firstShown; i <= last; ++i) {
            const int row = i - c.firstShown + 2;
            EXPECT_EQ(con.rowText(row, 2, 77), padded(lines[static_cast<std::size_t>(i - 1)], 76))
                << "line " << i;
            // Column 77 lies beyond the text of these lines, so its background tells which row has
            // the selection bar.
            EXPECT_EQ(con.cellAt(row, 77).background, i == c.chosen ? 7 : 0) << "line " << i;
        }
        EXPECT_EQ(con.cellAt(2, 79).foreground, c.firstShown > 1 ? 15 : 8);
        EXPECT_EQ(con.cellAt(24, 79).foreground, last < c.count ? 15 : 8);
    }
}

// A click on a line chooses it at once.
TEST_F(ListsTest, ChooseFromListByClick) {
    auto lines = numbered(50);
    EXPECT_EQ(choose(lines, {key::mouse(key::MouseAction::Click, 5, 10)}), 4);
    // After End the page starts at 28, so the click on row 2 must be counted from there. Column 77
    // is the last one that belongs to the text.
    EXPECT_EQ(choose(lines, {key::END, key::mouse(key::MouseAction::Click, 2, 77)}), 28);
    EXPECT_EQ(backend.pending(), 0u);
    auto few = numbered(3);  // below the last line there is nothing to choose
    // Three lines fill rows 2 to 4. The click on row 6 is passed over, and the Esc behind it ends
    // the list with -1.
    EXPECT_EQ(choose(few, {key::mouse(key::MouseAction::Click, 6, 10), key::ESC}), -1);
}

TEST_F(ListsTest, ChooseFromAnEmptyListOnlyEscLeaves) {
    std::vector<std::string> none;
    // Enter has no line to return here and must not end the list, so the keys behind it are read
    // too.
    EXPECT_EQ(choose(none, {key::ENTER, key::DOWN, key::END, key::ESC}), -1);
    EXPECT_EQ(backend.pending(), 0u);
    EXPECT_EQ(con.cellAt(2, 2).background, 0);
}

// The window's arithmetic, key by key, over a list of 70 lines shown 23 at a time.
TEST(ScrollWindow, MovesOverSeventyLines) {
    struct Step {
        Key key;
        // Tells the caller how the window moved: by one line up or down, by a jump, or not at all.
        ScrollWindow::Moved moved;
        int top, bottom;
    } steps[] = {
        {key::UP, ScrollWindow::Moved::No, 1, 23},         {key::HOME, ScrollWindow::Moved::No, 1, 23},
        {key::DOWN, ScrollWindow::Moved::LineDown, 2, 24}, {key::PGDN, ScrollWindow::Moved::Page, 24, 46},
        {key::END, ScrollWindow::Moved::Page, 48, 70},     {key::DOWN, ScrollWindow::Moved::No, 48, 70},
        {key::PGDN, ScrollWindow::Moved::No, 48, 70},      {key::PGUP, ScrollWindow::Moved::Page, 26, 48},
        {key::UP, ScrollWindow::Moved::LineUp, 25, 47},    {key::HOME, ScrollWindow::Moved::Page, 1, 23},
        {key::F1, ScrollWindow::Moved::No, 1, 23},
    };
    ScrollWindow w;
    w.reset(70);
    for (const Step& s : steps) {
        SCOPED_TRACE(describe(s.key));
        EXPECT_EQ(w.scroll(s.key, 70), s.moved);
        EXPECT_EQ(w.top, s.top);
        EXPECT_EQ(w.bottom, s.bottom);
    }
    w.reset(5);  // a short list does not move
    for (Key k : {key::DOWN, key::PGDN, key::END}) EXPECT_EQ(w.scroll(k, 5), ScrollWindow::Moved::No);
}

/*
 * Shows lists of text in a frame with a scroll bar and runs the key loops that move through them.
 * ScrollWindow only does the arithmetic on 1-based line numbers and reports the kind of move;
 * showListUntil turns that report into a one-row scroll plus one new line, or a repaint of the
 * page. chooseFromList keeps its own top, bottom and selected line, because there the window
 * follows the selection. Drawing the scroll bar changes the console's colours, so each loop sets
 * the text colours again before it writes.
 */
#include "tui/lists.h"

#include <algorithm>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tui/boxes.h"

namespace qelt {

namespace {

// Rows 1 and 25 belong to the frame, so text has rows 2 to 24.
constexpr int FIRST_TEXT_ROW = 2;
constexpr int LAST_TEXT_ROW = 24;
constexpr int PAGE_LINES = LAST_TEXT_ROW - FIRST_TEXT_ROW + 1;  // 23
constexpr int PAGE_STEP = PAGE_LINES - 1;                       // pages share one line

// The two frames differ in width and in the pieces that end their right-hand side.
struct Frame {
    int textWidth;  // text cells from column 2
    int scrollBarColumn;
    BoxStyle box;  // the frame around text and scroll bar, a line between them
    int lastTextColumn() const { return 1 + textWidth; }
};

// Beside the main screen's right-hand panel: its last column meets the panel's separator.
constexpr Frame NARROW{41, 44, {.topRight = 0xC2, .bottomRight = 0xC1}};
// The whole screen width.
constexpr Frame WIDE{76, 79, SINGLE_LINES};

// The scroll bar has a border or divider on either side: with NARROW, text ends at column 42, the
// divider is 43, the bar 44 and the right edge 45.
void drawFrame(Console& con, const Frame& f) {
    drawBox(con, 1, 1, f.scrollBarColumn + 1, 25, f.box);
    drawBoxDivider(con, f.scrollBarColumn - 1, 1, 25);
}

// A line at column 2 of its row, filled with blanks to the last text cell so that nothing of
// an earlier line remains; a line too long for the cells is cut there.
void writeLine(Console& con, const Frame& f, int row, const std::string& line) {
    std::string shown = line.substr(0, static_cast<std::size_t>(f.textWidth));
    shown.resize(static_cast<std::size_t>(f.textWidth), ' ');
    con.writeAt(row, 2, shown);
}

// `down` is the way the text moves, not the window: true frees the top text row, false the bottom
// one, and the caller then writes the freed row. Frame and scroll bar lie outside the scrolled
// columns.
void scrollText(Console& con, const Frame& f, bool down) {
    con.scrollWindow(down, FIRST_TEXT_ROW, LAST_TEXT_ROW, 2, f.lastTextColumn(), 7, 0);
}

int lineCount(const std::vector<std::string>& lines) { return static_cast<int>(lines.size()); }

}  // namespace

// An empty list gives top 1 and bottom 0, so loops from top to bottom draw nothing.
void ScrollWindow::reset(int count) {
    top = 1;
    bottom = std::min(rows, count);
}

bool ScrollWindow::lineUp() {
    if (top <= 1) return false;
    --top;
    --bottom;
    return true;
}

bool ScrollWindow::lineDown(int count) {
    if (count <= bottom) return false;
    ++top;
    ++bottom;
    return true;
}

// The old first line becomes the last one when a full step fits: with 23 rows, top 30 goes to 8
// and bottom to 30. Bottom needs no check against the list's length because top is above 1 only
// when the window is full.
bool ScrollWindow::pageUp() {
    if (top <= 1) return false;
    top = std::max(1, top - (rows - 1));
    bottom = top + rows - 1;
    return true;
}

// Works from the bottom so that the last page stays full: of 50 lines, 1-23 is followed by 23-45
// and then 28-50. The window must already have been fitted to `count`.
bool ScrollWindow::pageDown(int count) {
    if (count <= bottom) return false;
    bottom = std::min(count, bottom + rows - 1);
    top = bottom - (rows - 1);
    return true;
}

bool ScrollWindow::home(int count) {
    if (top <= 1) return false;
    reset(count);
    return true;
}

bool ScrollWindow::end(int count) {
    if (count <= bottom) return false;
    top = count - (rows - 1);
    bottom = count;
    return true;
}

bool ScrollWindow::showFrom(int line, int count) {
    const int newTop = std::clamp(line, 1, std::max(1, count - (rows - 1)));
    if (newTop == top) return false;
    top = newTop;
    bottom = std::min(count, top + rows - 1);
    return true;
}

// The result tells the caller how much to redraw: one freed row after a line move, every row after
// Page, nothing after No.
ScrollWindow::Moved ScrollWindow::scroll(Key k, int count) {
    switch (k.name()) {
        case KeyName::Up: return lineUp() ? Moved::LineUp : Moved::No;
        case KeyName::Down: return lineDown(count) ? Moved::LineDown : Moved::No;
        case KeyName::PgUp: return pageUp() ? Moved::Page : Moved::No;
        case KeyName::PgDn: return pageDown(count) ? Moved::Page : Moved::No;
        case KeyName::Home: return home(count) ? Moved::Page : Moved::No;
        case KeyName::End: return end(count) ? Moved::Page : Moved::No;
        default: return Moved::No;
    }
}

void drawNarrowListFrame(Console& con) { drawFrame(con, NARROW); }

void drawScrollBar(Console& con, int firstRow, int lastRow, int column, int top, int bottom, int count) {
    const int cells = lastRow - firstRow + 1;
    for (int r = firstRow; r <= lastRow; ++r) {
        // The line this cell stands for: the whole part of (r - firstRow) * count / cells, plus
        // one, worked out in whole numbers so that exact multiples are not lost to rounding.
        const long long k = cells > 0 ? static_cast<long long>(r - firstRow) * count / cells + 1 : 1;
        if (top <= k && k <= bottom) {
            con.setColour(colour::HIGHLIGHT);
            con.writeAt(r, column, " ");
        } else {
            con.setColour(7, 0);
            con.writeAt(r, column, "\xB0");
        }
    }
    // An arrow is bright only while there are lines beyond the window on its side.
    con.setColour(top > 1 ? 15 : 8, 0);
    con.writeAt(firstRow - 1, column, "\x18");
    con.setColour(count > bottom ? 15 : 8, 0);
    con.writeAt(lastRow + 1, column, "\x19");
    con.setColour(7, 0);
}

void showList(Console& con, std::vector<std::string>& lines) {
    static constexpr Key ESC_ONLY[] = {key::ESC};
    showListUntil(con, lines, ESC_ONLY);
}

Key showListUntil(Console& con, std::vector<std::string>& lines, std::span<const Key> ends) {
    // This replaces the caller's own vector, which still holds the message after the return.
    if (lines.empty()) lines = {"", "Nothing to display"};
    const Frame& f = NARROW;
    const int count = lineCount(lines);
    // Kept because drawScrollBar ends in colours 7 on 0; the lambdas below put these back before
    // more text is written.
    const int fg = con.foreground();
    const int bg = con.background();
    ScrollWindow w{PAGE_LINES};
    w.reset(count);

    auto line = [&](int i) -> const std::string& { return lines[static_cast<std::size_t>(i - 1)]; };
    auto scrollBar = [&] {
        drawScrollBar(con, 3, 23, f.scrollBarColumn, w.top, w.bottom, count);
        con.setColour(fg, bg);
    };
    // Rows below a short list are not written. Such a list cannot scroll, so none of its earlier
    // lines can be left there.
    auto page = [&] {
        con.setColour(fg, bg);
        for (int i = w.top; i <= w.bottom; ++i) writeLine(con, f, i - w.top + FIRST_TEXT_ROW, line(i));
        scrollBar();
    };

    con.setColour(fg, bg);
    drawFrame(con, f);
    page();
    Key ended;
    for (;;) {
        const Key k = con.waitKey();
        // Ending keys are tested before scrolling, so a scroll key listed in `ends` ends the list
        // instead of moving it.
        const bool end = std::any_of(ends.begin(), ends.end(), [&k](const Key& e) {
            return e == k || (e.isCharacter() && k.isLetter(e.character()));
        });
        if (end) {
            ended = k;
            break;
        }
        switch (w.scroll(k, count)) {
            case ScrollWindow::Moved::LineUp:
                // The window has already moved, so w.top is the line that came into view.
                scrollText(con, f, true);
                writeLine(con, f, FIRST_TEXT_ROW, line(w.top));
                scrollBar();
                break;
            case ScrollWindow::Moved::LineDown:
                scrollText(con, f, false);
                writeLine(con, f, LAST_TEXT_ROW, line(w.bottom));
                scrollBar();
                break;
            case ScrollWindow::Moved::Page: page(); break;
            case ScrollWindow::Moved::No: break;
        }
    }
    con.setColour(7, 0);
    return ended;
}

int chooseFromList(Console& con, const std::vector<std::string>& lines, int firstSelected) {
    const Frame& f = WIDE;
    const int count = lineCount(lines);
    int top = 1;
    int bottom = std::min(PAGE_LINES, count);
    // A line on the first page; a list whose first line is a heading starts below it.
    int selected = std::clamp(firstSelected, 1, std::max(1, bottom));

    // The screen row is worked out from `top`, so a line must be rewritten while `top` still
    // matches what is on the screen.
    auto writeRow = [&](int i, bool bar) {
        if (i < 1 || i > count) return;
        con.setColour(bar ? colour::HIGHLIGHT : colour::NORMAL);
        writeLine(con, f, i - top + FIRST_TEXT_ROW, lines[static_cast<std::size_t>(i - 1)]);
        con.setColour(7, 0);
    };
    auto scrollBar = [&] { drawScrollBar(con, 3, 23, f.scrollBarColumn, top, bottom, count); };
    auto page = [&] {
        for (int i = top; i <= bottom; ++i) writeRow(i, i == selected);
        scrollBar();
    };

    drawFrame(con, f);
    page();
    for (;;) {
        const Key k = con.waitKey();
        if (k == key::ESC) return -1;
        // An empty list has nothing to choose.
        if (k == key::ENTER && count > 0) return selected;
        // A click on a line chooses it.
        if (auto m = k.mouseEvent()) {
            const int i = top + m->row - FIRST_TEXT_ROW;
            if (m->row >= FIRST_TEXT_ROW && m->row <= LAST_TEXT_ROW && i <= bottom && m->column > 1 &&
                m->column < f.scrollBarColumn - 1)
                return i;
            continue;
        }
        switch (k.name()) {
            case KeyName::Up:
                if (selected > 1) {
                    // The bar is taken off the old line before any scrolling; otherwise the
                    // highlighted row would move along with the text and stay lit.
                    writeRow(selected, false);
                    --selected;
                    if (selected < top) {
                        --top;
                        --bottom;
                        scrollText(con, f, true);
                    }
                    writeRow(selected, true);
                    scrollBar();
                }
                break;
            case KeyName::Down:
                if (selected < count) {
                    writeRow(selected, false);
                    ++selected;
                    if (selected > bottom) {
                        ++top;
                        ++bottom;
                        scrollText(con, f, false);
                    }
                    writeRow(selected, true);
                    scrollBar();
                }
                break;
            case KeyName::PgUp:
                if (selected > 1) {
                    top = std::max(1, top - PAGE_STEP);
                    bottom = std::min(count, top + PAGE_STEP);
                    selected = top;
                    page();
                }
                break;
            case KeyName::PgDn:
                if (selected < count) {
                    bottom = std::min(count, bottom + PAGE_STEP);
                    top = std::max(1, bottom - PAGE_STEP);
                    selected = top;
                    page();
                }
                break;
            case KeyName::Home:
                if (selected > 1) {
                    top = 1;
                    bottom = std::min(PAGE_LINES, count);
                    selected = 1;
                    page();
                }
                break;
            case KeyName::End:
                if (selected < count) {
                    // A list shorter than a page keeps top at 1 and only the bar moves; 50 lines
                    // give 28-50 with the bar on 50.
                    top = std::max(1, count - PAGE_STEP);
                    bottom = count;
                    selected = count;
                    page();
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace qelt

/*
 * Keeps the whole display in memory: text cells, cursor, colours and, in a graphics mode, pixels
 * with a separate layer of text. Drawing calls change only this model and raise its version; a
 * backend reads it back through the accessors and supplies keys, sound and pauses. Rows and
 * columns count from 1, and positions outside the grid are clamped to its edge, while pixels and
 * graphics text outside the surface are dropped. The setters of the cell view and the paper have
 * to follow setGraphicsMode, which resets both.
 */
#include "platform/console.h"

#include <algorithm>

#include "tables/cp437.h"

namespace qelt {

namespace {
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
}  // namespace

// Only a reference is kept, so the backend must outlive the console.
Console::Console(ConsoleBackend& backend) : backend_(backend) {}

// The one way to a writable cell for the text calls; clamping keeps the index inside the array.
// Row 2, column 1 is index 80.
Cell& Console::at(int row, int column) {
    row = clampInt(row, 1, SCREEN_ROWS);
    column = clampInt(column, 1, SCREEN_COLUMNS);
    return cells_[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1))];
}

const Cell& Console::cellAt(int row, int column) const {
    row = clampInt(row, 1, SCREEN_ROWS);
    column = clampInt(column, 1, SCREEN_COLUMNS);
    return cells_[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + (column - 1))];
}

// Points into the live grid, so later writes show through it; a caller that wants to compare with
// an earlier state must keep its own copy.
const Cell* Console::rowCells(int row) const {
    return &cells_[static_cast<std::size_t>((clampInt(row, 1, SCREEN_ROWS) - 1) * SCREEN_COLUMNS)];
}

int Console::readCell(int row, int column) const { return cellAt(row, column).code; }

// Values are masked, not clamped: background 9 becomes 1. The version stays, because cells already
// written keep their colours.
void Console::setColour(int fg, int bg) {
    foreground_ = fg & 15;
    background_ = bg & 7;
}

void Console::moveCursor(int row, int column) {
    cursorRow_ = clampInt(row, 1, SCREEN_ROWS);
    cursorColumn_ = clampInt(column, 1, SCREEN_COLUMNS);
    changed();
}

void Console::showCursor(bool on) {
    // An unchanged state must not raise the version, or presenters would redraw for nothing.
    if (cursorVisible_ != on) {
        cursorVisible_ = on;
        changed();
    }
}

void Console::setCursorShape(int firstLine, int lastLine) {
    cursorFirstLine_ = firstLine;
    cursorLastLine_ = lastLine;
    changed();
}

void Console::writeChar(std::uint8_t code) {
    // Column 81 is a wrap still owed: a character written in column 80 leaves the cursor there,
    // and only the next one moves to a new line. So writeChar can fill the bottom right cell
    // without scrolling the screen.
    if (cursorColumn_ > SCREEN_COLUMNS) {
        // The previous character filled the last column: continue on the next line.
        cursorColumn_ = 1;
        newLine();
        cursorColumn_ = 1;
    }
    Cell& c = at(cursorRow_, cursorColumn_);
    c.code = code;
    c.foreground = static_cast<std::uint8_t>(foreground_);
    c.background = static_cast<std::uint8_t>(background_);
    ++cursorColumn_;
    changed();
}

void Console::writeText(std::string_view text) {
    // Row by row: as writeChar for each character, with one test of the edge per row.
    const auto foreground = static_cast<std::uint8_t>(foreground_);
    const auto background = static_cast<std::uint8_t>(background_);
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (cursorColumn_ > SCREEN_COLUMNS) {
            cursorColumn_ = 1;
            newLine();
            cursorColumn_ = 1;
        }
        // Up to the right edge and no further, so that the pointer below stays inside one row. Ten
        // characters from column 75 go as 6 in columns 75-80, then 4 on the next row.
        const std::size_t run = std::min(left, static_cast<std::size_t>(SCREEN_COLUMNS + 1 - cursorColumn_));
        Cell* cell = &at(cursorRow_, cursorColumn_);
        for (std::size_t i = 0; i < run; ++i)
            cell[i] = Cell{static_cast<std::uint8_t>(next[i]), foreground, background};
        cursorColumn_ += static_cast<int>(run);
        next += run;
        left -= run;
    }
    if (!text.empty()) changed();
    // Unlike writeChar, this settles a full row at once: the cursor goes to the next row, but on
    // row 25 it rests in column 80, so text that ends in the corner does not scroll the screen.
    if (cursorColumn_ > SCREEN_COLUMNS) {
        // The cursor stays in the last column until something more is written, as a
        // console's does after a write that ends on the right edge.
        if (cursorRow_ < SCREEN_ROWS) {
            cursorColumn_ = 1;
            ++cursorRow_;
        } else {
            cursorColumn_ = SCREEN_COLUMNS;
        }
    }
}

void Console::writeAt(int row, int column, std::string_view text) {
    moveCursor(row, column);
    writeText(text);
}

void Console::newLine() {
    cursorColumn_ = 1;
    if (cursorRow_ < SCREEN_ROWS) {
        ++cursorRow_;
    } else {
        // On the last row the text moves up instead of the cursor, and the freed row takes the
        // current colours.
        scrollWindow(false, 1, SCREEN_ROWS, 1, SCREEN_COLUMNS, foreground_, background_);
    }
    changed();
}

void Console::clearScreen() {
    Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
    cells_.fill(blank);
    cursorRow_ = 1;
    cursorColumn_ = 1;
    changed();
}

// Moves the cells inside the rectangle and leaves the cursor alone. Bounds are clamped first; a
// rectangle that is then inside out does nothing, and one of a single row is just blanked.
void Console::scrollWindow(bool down, int top, int bottom, int left, int right, int fg, int bg) {
    top = clampInt(top, 1, SCREEN_ROWS);
    bottom = clampInt(bottom, 1, SCREEN_ROWS);
    left = clampInt(left, 1, SCREEN_COLUMNS);
    right = clampInt(right, 1, SCREEN_COLUMNS);
    if (top > bottom || left > right) return;
    Cell blank{' ', static_cast<std::uint8_t>(fg & 15), static_cast<std::uint8_t>(bg & 7)};
    if (down) {
        // Each direction starts at the end that is overwritten first, so every row is read before
        // it is replaced; the other order would repeat one row through the whole window.
        for (int r = bottom; r > top; --r)
            for (int c = left; c <= right; ++c) at(r, c) = at(r - 1, c);
        for (int c = left; c <= right; ++c) at(top, c) = blank;
    } else {
        for (int r = top; r < bottom; ++r)
            for (int c = left; c <= right; ++c) at(r, c) = at(r + 1, c);
        for (int c = left; c <= right; ++c) at(bottom, c) = blank;
    }
    changed();
}

Console::ScreenCopy Console::copyScreen() const {
    return ScreenCopy{cells_, cursorRow_, cursorColumn_, cursorVisible_};
}

// Brings back only what copyScreen took: the cursor's shape and the graphics surface are not part
// of a copy.
void Console::putScreen(const ScreenCopy& copy) {
    cells_ = copy.cells;
    cursorRow_ = copy.row;
    cursorColumn_ = copy.column;
    cursorVisible_ = copy.visible;
    changed();
}

void Console::saveScreen() {
    saved_ = copyScreen();
    haveSaved_ = true;
}

void Console::restoreScreen() {
    // Does nothing before the first save. The copy is kept, so it can be restored more than once.
    if (haveSaved_) putScreen(saved_);
}

void Console::beep() { backend_.bell(); }

void Console::playNotes(const std::vector<Note>& notes) { backend_.notes(notes); }

void Console::pause(int seconds) { backend_.pause(*this, seconds); }

Key Console::readKey() {
    const Key k = backend_.pollKey(*this);
    // The wheel as the arrow keys, so that every page and list that scrolls with the arrows
    // scrolls with the wheel.
    if (auto m = k.mouseEvent(); m && m->action != MouseAction::Click)
        return m->action == MouseAction::WheelUp ? key::UP : key::DOWN;
    return k;
}

// Has no delay of its own; it relies on the backend's pollKey to block briefly, and a backend that
// never yields a key keeps it here for good.
Key Console::waitKey() {
    for (;;) {
        Key k = readKey();
        if (!k.empty()) return k;
    }
}

// Edits a line in place on the screen. Only printable ASCII is stored, one byte to a cell, so
// line.size() is also the number of cells to wipe and the offset of the cursor. The cursor is made
// visible and is left so on return.
std::string Console::readLine(int row, int column, int maxLength, bool escapeEmpties) {
    std::string line;
    moveCursor(row, column);
    showCursor(true);
    for (;;) {
        const Key k = waitKey();
        if (k == key::ENTER) break;
        if (k == key::ESC && escapeEmpties) {
            if (line.empty()) break;
            const int saveFg = foreground_;
            moveCursor(row, column);
            // Blanks exactly the cells that were echoed, then goes back to the start for new
            // input.
            writeText(std::string(line.size(), ' '));
            foreground_ = saveFg;
            line.clear();
            moveCursor(row, column);
            continue;
        }
        // Keys without a character, such as arrows and clicks, are ignored; Backspace is let
        // through by name.
        if (k != key::BACKSPACE && !k.isCharacter()) continue;
        const unsigned char c = static_cast<unsigned char>(k.character());
        // Code 127, which many terminals send for the Backspace key, is treated the same.
        if (k == key::BACKSPACE || c == 127) {
            if (!line.empty()) {
                line.pop_back();
                int saveFg = foreground_;
                // The size after the removal is the offset of the removed character: with "abc"
                // typed from column 10 it is 2, so column 12 is blanked and the cursor returns
                // there.
                moveCursor(row, column + static_cast<int>(line.size()));
                writeChar(' ');
                foreground_ = saveFg;
                moveCursor(row, column + static_cast<int>(line.size()));
            }
            continue;
        }
        // At maxLength further characters are dropped without an echo, and editing goes on.
        if (c >= 32 && c < 127 && static_cast<int>(line.size()) < maxLength) {
            line += static_cast<char>(c);
            writeChar(c);
        }
    }
    return line;
}

void Console::setGraphicsMode(GraphicsMode mode) {
    // Set first, because all the sizes below follow from the mode. 320x200 gives 64000 pixels and
    // 40 x 12 text cells, as 200 / 16 rounds down.
    mode_ = mode;
    pixels_.assign(static_cast<std::size_t>(graphicsWidth() * graphicsHeight()), 0);
    graphicsText_.assign(static_cast<std::size_t>(graphicsTextRows() * graphicsTextColumns()),
                         GraphicsTextCell{});
    cellView_ = {};
    paper_ = {};
    changed();
    // Told last, so that the backend finds the new surface complete.
    backend_.modeChanged(*this);
}

// Leaves a blank text screen, not the one from before the graphics; a caller that wants that back
// takes a copy first and puts it back afterwards.
void Console::setTextMode() {
    mode_ = GraphicsMode::Text;
    pixels_.clear();
    graphicsText_.clear();
    cellView_ = {};
    paper_ = {};
    // Before clearScreen, which fills the cells with the current colours.
    foreground_ = 7;
    background_ = 0;
    clearScreen();
    backend_.modeChanged(*this);
}

void Console::setCellPictureView(const CellPictureView& view) {
    // An equal view leaves the version alone, so a page may set it on each pass without causing a
    // redraw.
    if (view == cellView_) return;
    cellView_ = view;
    changed();
}

void Console::setSurfacePaper(SurfacePaper paper) {
    if (paper == paper_) return;
    paper_ = std::move(paper);
    changed();
}

// Text mode has width 0, and with it every plot is rejected and the text layer has no columns.
int Console::graphicsWidth() const {
    switch (mode_) {
        case GraphicsMode::Vga640x480:
            return 640;
        case GraphicsMode::Cga320x200:
            return 320;
        default:
            return 0;
    }
}

int Console::graphicsHeight() const {
    switch (mode_) {
        case GraphicsMode::Vga640x480:
            return 480;
        case GraphicsMode::Cga320x200:
            return 200;
        default:
            return 0;
    }
}

// Clips each pixel by itself, so shapes may run off the surface.
void Console::plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= graphicsWidth() || y >= graphicsHeight()) return;
    pixels_[static_cast<std::size_t>(y * graphicsWidth() + x)] = static_cast<std::uint8_t>(colour & 15);
    changed();
}

int Console::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= graphicsWidth() || y >= graphicsHeight()) return 0;
    return pixels_[static_cast<std::size_t>(y * graphicsWidth() + x)];
}

// Takes the corners in either order and includes both: x to x + 3 is four pixels wide.
void Console::drawRectangle(int x1, int y1, int x2, int y2, int colour, bool filled) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (filled || y == y1 || y == y2 || x == x1 || x == x2) plot(x, y, colour);
        }
    }
}

// Writes to the layer over the pixels, which stay as they are. Text does not wrap: characters
// outside the surface are skipped while the column still advances, so the visible part keeps its
// place.
void Console::graphicsText(int row, int column, std::string_view text, int fg, int bg) {
    int rows = graphicsTextRows();
    int cols = graphicsTextColumns();
    for (unsigned char ch : text) {
        if (row >= 1 && row <= rows && column >= 1 && column <= cols) {
            GraphicsTextCell& c = graphicsText_[static_cast<std::size_t>((row - 1) * cols + (column - 1))];
            c.code = ch;
            c.foreground = static_cast<std::uint8_t>(fg & 15);
            c.background = static_cast<std::uint8_t>(bg & 15);
        }
        ++column;
    }
    changed();
}

const GraphicsTextCell& Console::graphicsTextAt(int row, int column) const {
    // Static, so that the returned reference stays valid; its code 0 means that nothing is written
    // there.
    static const GraphicsTextCell none{};
    int rows = graphicsTextRows();
    int cols = graphicsTextColumns();
    if (row < 1 || row > rows || column < 1 || column > cols) return none;
    return graphicsText_[static_cast<std::size_t>((row - 1) * cols + (column - 1))];
}

std::string Console::rowText(int row, int firstColumn, int lastColumn) const {
    std::string out;
    // A glyph may take several UTF-8 bytes, so the length of the result is not a count of columns.
    for (int c = firstColumn; c <= lastColumn; ++c) out += cp437Glyph(cellAt(row, c).code);
    return out;
}

}  // namespace qelt

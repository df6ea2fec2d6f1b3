// The console: an 80x25 grid of code page 437 cells with colours, a cursor, one saved
// screen and, while a graphics mode is on, a pixel surface. It is a pure in-memory model;
// what the user sees and presses comes through a ConsoleBackend (the terminal presenter in
// the program, a scripted backend in tests).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "tables/colours.h"

namespace qelt {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool operator==(const Cell&) const = default;
};
// Rows of cells are compared as bytes.
static_assert(sizeof(Cell) == 3);

enum class GraphicsMode { Text, Vga640x480, Cga320x200 };

// One note of playNotes: a note of the 84-note chromatic scale (1 = the lowest C) and its
// length as a note value (4 a quarter note, 8 an eighth). Note 0 is a rest.
struct Note {
    int note = 0;
    int length = 0;
};

class Console;

// What stands behind the model: shows it, reads keys, makes sounds, passes time.
class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // A key as readKey returns it (none when none is waiting). May show the model first and
    // may block for a few milliseconds so that polling loops do not spin.
    virtual Key pollKey(const Console& console) = 0;
    virtual void bell() {}
    virtual void notes(const std::vector<Note>&) { bell(); }
    virtual void pause(const Console& console, int seconds) = 0;
    // The model switched between text and graphics.
    virtual void modeChanged(const Console&) {}
    // Drops one key that is already waiting, if any, without waiting for one. Pages that are
    // slow to draw call it so that a held-down key does not queue up moves. A script of keys
    // in a test is typed after the page is drawn, so there it drops nothing.
    virtual void discardWaitingKey() {}
    // A key if one is waiting, for work that glances at the keyboard between steps (Esc
    // stops a scan). Unlike pollKey it never ends a test script: an empty script gives none.
    virtual Key keyDuringWork(const Console& console) { return pollKey(console); }
    // Shows the model now, for a message that must be seen while work runs without keys.
    virtual void present(const Console&) {}
    // True when graphics screens reach the user in character cells (half blocks, braille)
    // rather than pixel by pixel, so that a screen may lay its picture out for them.
    virtual bool picturesInCells() { return false; }
};

// How a terminal that draws pictures in character cells shows the graphics screen: the
// whole surface fitted to the terminal, or a window of a picture on it at full size, in
// braille cells (2x4 pixels, two colours a cell) or half blocks (1x2 pixels a cell).
struct CellPictureView {
    enum class Kind { Fit, Braille, HalfBlocks };
    Kind kind = Kind::Fit;
    // The picture's rectangle on the surface (full size only), and the picture pixel at the
    // window's top left corner.
    int pictureLeft = 0, pictureTop = 0, pictureWidth = 0, pictureHeight = 0;
    int left = 0, top = 0;
    // A line of key help on the terminal's last row; "" for none.
    std::string hint;
    bool operator==(const CellPictureView&) const = default;
};

// The colour behind the drawing of a picture on the graphics surface, one for each square of
// `square` x `square` pixels from (left, top), `columns` squares a row. Where a picture in
// fewer pixels or in character cells must choose between the colours of an area, the
// colours other than this one are the strokes drawn over it, and they win.
struct SurfacePaper {
    int left = 0, top = 0, square = 8, columns = 0, rows = 0;
    std::vector<std::uint8_t> colours;
    // The paper under pixel (x, y) of the surface; -1 outside the squares.
    int at(int x, int y) const {
        if (x < left || y < top || square <= 0) return -1;
        const int c = (x - left) / square, r = (y - top) / square;
        if (c >= columns || r >= rows) return -1;
        return colours[static_cast<std::size_t>(r * columns + c)];
    }
    bool known() const { return !colours.empty(); }
    bool operator==(const SurfacePaper&) const = default;
};

// Text written over a graphics screen: a character cell of 8x16 pixels.
struct GraphicsTextCell {
    std::uint8_t code = 0;  // 0: nothing written here
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
};

class Console {
public:
    explicit Console(ConsoleBackend& backend);

    // Colours: foreground 0-15, background 0-7.
    void setColour(int foreground, int background);
    void setColour(ColourPair colours) { setColour(colours.foreground, colours.background); }
    int foreground() const { return foreground_; }
    int background() const { return background_; }

    // Cursor, counted from 1.
    void moveCursor(int row, int column);
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    void showCursor(bool on);
    bool cursorVisible() const { return cursorVisible_; }
    void setCursorShape(int firstLine, int lastLine);
    std::pair<int, int> cursorShape() const { return {cursorFirstLine_, cursorLastLine_}; }

    // Text in code page 437 bytes, written at the cursor in the current colours; the cursor
    // advances one cell per character, wrapping at column 80 (and scrolling the whole
    // screen when it passes row 25, as a console does).
    void writeText(std::string_view cp437);
    void writeChar(std::uint8_t code);
    // writeText at (row, column).
    void writeAt(int row, int column, std::string_view cp437);
    void newLine();
    void clearScreen();

    int readCell(int row, int column) const;
    const Cell& cellAt(int row, int column) const;
    // The 80 cells of a row (1-25), for presenters that compare whole rows.
    const Cell* rowCells(int row) const;

    // The rectangle moves one row up (down = false) or down; the freed row is blank in the
    // given colours.
    void scrollWindow(bool down, int top, int bottom, int left, int right, int foreground = 7,
                      int background = 0);

    // The screen as it stands: all cells, cursor position and visibility.
    struct ScreenCopy {
        std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells{};
        int row = 1;
        int column = 1;
        bool visible = true;
    };
    ScreenCopy copyScreen() const;
    // Puts a copy back; the current colours stay as they are.
    void putScreen(const ScreenCopy& copy);

    // The single saved copy that screens share (saving again replaces it).
    void saveScreen();
    void restoreScreen();

    void beep();
    void playNotes(const std::vector<Note>& notes);
    void pause(int seconds);

    // A line typed with echo from (row, column) in the current colours, ended by Enter (not
    // stored). Backspace removes the last character; at most maxLength characters. With
    // `escapeEmpties`, Esc wipes what was typed, and Esc on an empty line ends it as Enter
    // does (so a second Esc always ends it, with nothing); otherwise Esc is ignored.
    std::string readLine(int row, int column, int maxLength = 24, bool escapeEmpties = false);

    // The key waiting, or key::NONE when there is none; a click as a mouse key
    // (Key::mouseEvent), the wheel as Up and Down.
    Key readKey();
    void discardWaitingKey() { backend_.discardWaitingKey(); }
    void flush() { backend_.present(*this); }
    // readKey for work that checks the keyboard between steps (see ConsoleBackend).
    Key checkKey() { return backend_.keyDuringWork(*this); }
    // Polls readKey until a key arrives.
    Key waitKey();

    // Graphics.
    void setGraphicsMode(GraphicsMode mode);
    void setTextMode();
    GraphicsMode graphicsMode() const { return mode_; }
    int graphicsWidth() const;
    int graphicsHeight() const;
    void plot(int x, int y, int colour);
    int pixel(int x, int y) const;
    void drawRectangle(int x1, int y1, int x2, int y2, int colour, bool filled);
    // Text in 8x16 cells at text (row, column) counted from 1, in colours fg on bg.
    void graphicsText(int row, int column, std::string_view cp437, int foreground, int background);
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    int graphicsTextRows() const { return graphicsHeight() / 16; }
    int graphicsTextColumns() const { return graphicsWidth() / 8; }
    const GraphicsTextCell& graphicsTextAt(int row, int column) const;
    // What a terminal that draws pictures in cells shows of the graphics screen; every
    // change of graphics mode goes back to the fitted whole.
    void setCellPictureView(const CellPictureView& view);
    const CellPictureView& cellPictureView() const { return cellView_; }
    bool picturesInCells() { return backend_.picturesInCells(); }
    // What stands behind the picture drawn (none until a screen says; every change of
    // graphics mode clears it).
    void setSurfacePaper(SurfacePaper paper);
    const SurfacePaper& surfacePaper() const { return paper_; }

    // Grows with every change of what is shown: presenters compare it to skip idle flushes.
    std::uint64_t version() const { return version_; }

    // For tests and presenters: a row as UTF-8 text (CP437 glyphs), columns first..last.
    std::string rowText(int row, int firstColumn = 1, int lastColumn = SCREEN_COLUMNS) const;

    ConsoleBackend& backend() { return backend_; }

private:
    Cell& at(int row, int column);
    void changed() { ++version_; }

    ConsoleBackend& backend_;
    std::array<Cell, SCREEN_ROWS * SCREEN_COLUMNS> cells_{};
    int foreground_ = 7;
    int background_ = 0;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool cursorVisible_ = true;
    int cursorFirstLine_ = 7;
    int cursorLastLine_ = 8;
    ScreenCopy saved_{};
    bool haveSaved_ = false;
    GraphicsMode mode_ = GraphicsMode::Text;
    std::vector<std::uint8_t> pixels_;
    std::vector<GraphicsTextCell> graphicsText_;
    CellPictureView cellView_;
    SurfacePaper paper_;
    std::uint64_t version_ = 1;
};

}  // namespace qelt

// The scrolling list viewers and their scroll bar.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/console.h"

namespace qelt {

// Which lines of a list a window of `rows` rows shows: top to bottom (1-based) of `count`.
// A page moves by rows - 1 lines, so that pages share one; at the ends of the list nothing
// moves. The lists and the annotation editor scroll through it.
struct ScrollWindow {
    int rows = 23;
    int top = 1;
    int bottom = 0;

    // The window at the start of a list of `count` lines.
    void reset(int count);
    bool lineUp();
    bool lineDown(int count);
    bool pageUp();
    bool pageDown(int count);
    bool home(int count);
    bool end(int count);

    // A window whose first line is `line`, or the last full page when the list ends before
    // one from there would be full; false when it was there already.
    bool showFrom(int line, int count);

    enum class Moved { No, LineUp, LineDown, Page };
    // The move of Up, Down, PgUp, PgDn, Home or End; other keys move nothing.
    Moved scroll(Key k, int count);
};

// The vertical scroll bar in `column` from firstRow to lastRow, with its arrows just above
// and below; top/bottom are the 1-based indices of the lines shown out of `count`.
void drawScrollBar(Console& console, int firstRow, int lastRow, int column, int top, int bottom,
                   int count);

// The frame of the left-pane list (columns 1-45, scroll bar in column 44), in the current
// colours, for screens that draw their own list in it.
void drawNarrowListFrame(Console& console);

// A read-only list in the left pane (columns 1-45); runs until Esc. An empty list is
// replaced by an empty line and "Nothing to display".
void showList(Console& console, std::vector<std::string>& lines);
// The same until one of `ends` (letters in upper case, taken in either case): the key that
// ended it.
Key showListUntil(Console& console, std::vector<std::string>& lines, std::span<const Key> ends);

// A full-width list with a selection bar; the 1-based index chosen with Enter, or -1 for Esc.
int chooseFromList(Console& console, const std::vector<std::string>& lines, int firstSelected = 1);

}  // namespace qelt

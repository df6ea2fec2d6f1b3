// The main screen: frame, help panel, file name and the 21 data rows of a page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screens/app_state.h"
#include "z80/format.h"

namespace qelt {

// A frame of the disassembly screens, row by row in code page 437: the top line, the column
// titles, the line under them, the data rows 4-24 and the bottom line.
struct ScreenFrame {
    std::string top, titles, separator, data, bottom;
    // Draws its first `columns` columns from column 1 in the current colours.
    void draw(Console& console, std::size_t columns = 80) const;
};

// What a key of the main screen leaves to be drawn again: nothing (what it drew over is back),
// the page, or the frame and the page; or the loop ends (Quit), or start-up runs again
// (Restart: a file chosen was refused). The main loop does the drawing, once.
enum class Redraw : std::uint8_t { Nothing, Page, FrameAndPage, Quit, Restart };

// A key's text in the help panel as it stands now: the text ("" for none) from `column` of
// its row in `foreground` on black, and within it the setting it shows, in the colour of
// settings (the characters from valueBegin up to valueEnd).
struct KeyHelp {
    std::string text;
    int column = 46;
    int foreground = 7;
    std::size_t valueBegin = 0, valueEnd = 0;
};

// A key of the main screen, one row of its table: the key, what it does, and its text in the
// help panel with where it stands, fixed (`help` from `column`) or made from the state
// (`helpNow`, on `row`). The panel is drawn from the table, and a click on it is the key
// whose text stands at or before the click on its row. A key without a text (the moves,
// F10, Alt X) has none.
struct MainKey {
    Key key;  // letters in upper case: either case is taken
    Redraw (*action)(AppState&) = nullptr;
    std::string_view help = {};  // "B : View BASIC area"
    int row = 0;                 // 2-24
    int column = 46;             // 46-79
    KeyHelp (*helpNow)(const AppState&) = nullptr;
};

// The texts that change with the state. Key F: the filter, in Dump mode only, in the key
// letters' colour to the end of its row. Key I: full decoding, "On" or "Off" at column 76.
// Key T: while a trace is shown, how many addresses it ran (beside F in Dump mode).
KeyHelp filterHelp(const AppState& app);
KeyHelp fullDecodingHelp(const AppState& app);
KeyHelp traceHelp(const AppState& app);
// The rows of those texts.
inline constexpr int FILTER_ROW = 17;
inline constexpr int FULL_DECODING_ROW = 20;
inline constexpr int TRACE_ROW = 17;

// Clears the screen and draws the frame for the view mode, the help panel from app.mainKeys
// and the file name.
void drawMainFrame(AppState& app);
// The left part of the main frame (columns 1-45) for a view mode, over whatever the right-hand
// panel shows: the search screen redraws it after F6.
void drawLeftFrame(Console& console, ViewMode mode);
// Draws the 21 data rows of the page and keeps in app.browser.rowAddresses what each shows.
void renderPage(AppState& app);
// Writes an instruction's text from (row, column), cut or filled to `width` cells: the
// marked operand in 15 (a label) or 12 (a ROM address or routine name), the rest in 7, all on 0.
// The Assembly view's rows and the expanded view's use it.
void writeInstructionText(Console& console, int row, int column, std::string_view text, MarkedSpan span,
                          int width);
// The two characters at (row, column) and (row, column + 1) as one hex number: the digits the
// poke editor's user typed over a byte.
int rowByteValue(const Console& console, int row, int column);
// The mode prompt of key V; sets viewMode.
void chooseViewMode(AppState& app);

// The key that a click at (row, column) of the help panel stands for, looked up in
// app.mainKeys ("B : View BASIC area" gives B, "F2 : Save" F2); key::NONE where the click
// hits no key's text.
Key helpKeyAt(const AppState& app, int row, int column);

// A line of a note on the main screen and its colour on black.
inline constexpr int NOTE_DONE = 10;    // light green: written
inline constexpr int NOTE_FAILED = 12;  // light red: not written
struct NoteLine {
    std::string text;
    int colour = NOTE_DONE;
};
// Rows 21-23 of the help panel (columns 46-79) are blank in every view mode and no data
// row reaches them: a note there covers nothing the user needs. Up to three lines, each cut
// to the 34 columns.
inline constexpr int NOTE_FIRST_ROW = 21;
inline constexpr int NOTE_ROWS = 3;
inline constexpr int NOTE_WIDTH = 34;
void showNote(Console& console, const std::vector<NoteLine>& lines);
// Blanks the note's rows again.
void clearNote(Console& console);
// True when the note's rows hold anything but blanks (between keys they are blank unless a
// note stands there).
bool noteShown(const Console& console);
// `first` and `second` joined by a blank on one line of `colour` when that fits, else on two.
std::vector<NoteLine> noteLines(const std::string& first, const std::string& second, int colour);

}  // namespace qelt

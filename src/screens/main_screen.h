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

void drawMainFrame(AppState& app);
// The left part of the main frame (columns 1-45) for a view mode, over whatever the right-hand
// panel shows: the search screen redraws it after F6.
void drawLeftFrame(Console& console, ViewMode mode);
// The help panel's row of key I, whose last columns show whether full decoding is on.
inline constexpr int FULL_DECODING_ROW = 20;
// Writes the setting ("On" or "Off", in 10 on 0) into that row.
void writeFullDecodingSetting(AppState& app);
// The help panel's row 17: Dump mode's filter key, else blank; while a trace is shown, the
// trace's key and how many addresses it ran, in the colour of settings.
inline constexpr int TRACE_ROW = 17;
std::string traceHelpLine(const AppState& app);
void writeTraceHelp(AppState& app);
void renderPage(AppState& app);
// Writes an instruction's text from (row, column), cut or filled to `width` cells: the
// marked operand in 15 (a label) or 12 (a ROM address or routine name), the rest in 7, all on 0.
// The Assembly view's rows and the expanded view's use it.
void writeInstructionText(Console& console, int row, int column, std::string_view text, MarkedSpan span,
                          int width);
// The address shown on a data row, read back from columns 2-5 (blanks count 0).
std::int32_t rowAddress(const Console& console, int row);
// The two characters at (row, column) and (row, column + 1) as one hex number.
int rowByteValue(const Console& console, int row, int column);
// True when columns 2-5 of the row are not blank.
bool rowShowsAddress(const Console& console, int row);
// The mode prompt of key V; sets viewMode.
void chooseViewMode(AppState& app);

// The key that a click at (row, column) of the help panel stands for, read from the help
// text shown there ("B : View BASIC area" gives B, "F2 : Save" gives F2); key::NONE where
// the click hits no key's text.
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

/*
 * Draws the main screen from the application state: drawMainFrame clears it and writes the frame
 * and the key help, then renderPage fills the data rows for the current view mode. The frame has
 * to come first, since it wipes the page. While drawing, the page records the address of each row
 * in rowAddresses. The key help is worked out by one function both for drawing and for finding the
 * key at a screen cell, so the two agree. Notes share the help panel's columns, and whether one is
 * shown is read back from the screen cells, not kept in a flag.
 */
#include "screens/main_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "z80/decode.h"

namespace qelt {

namespace {

// The help panel: rows 2-24, columns 46-79.
constexpr int HELP_FIRST_ROW = 2;
constexpr int HELP_LAST_ROW = 24;
constexpr int HELP_COLUMN = 46;
constexpr int HELP_WIDTH = 34;

constexpr char TRACE_MARK = '\x10';  // a triangle pointing at the mnemonic
constexpr char FRAME_BAR = '\xB3';   // the frame's vertical line

// A key's text in the help panel now.
KeyHelp helpOf(const MainKey& k, const AppState& app) {
    // A helpNow function takes precedence over the fixed text and column. An empty text from it
    // means that the key has nothing to show in the present state.
    if (k.helpNow) return k.helpNow(app);
    return {.text = std::string(k.help), .column = k.column};
}

const ScreenFrame& assemblyFrame() {
    static const ScreenFrame f{
        utf8ToCp437("┌────┬──────────────┬───────────────────────┬────────────┤        ├────────────┐"),
        utf8ToCp437("│Addr│   Contents   │      Disassembly      │                                  │"),
        utf8ToCp437("├────┼──────────────┼───────────────────────┤                                  │"),
        utf8ToCp437("│    │              │                       │                                  │"),
        utf8ToCp437("└────┴──────────────┴───────────────────────┴──────────────────────────────────┘"),
    };
    return f;
}

const ScreenFrame& hexFrame() {
    static const ScreenFrame f{
        utf8ToCp437("┌────┬──────────────────────────────────────┬────────────┤        ├────────────┐"),
        utf8ToCp437("│Addr│               Contents               │                                  │"),
        utf8ToCp437("├────┼──────────────────────────────────────┤                                  │"),
        utf8ToCp437("│    │                                      │                                  │"),
        utf8ToCp437("└────┴──────────────────────────────────────┴──────────────────────────────────┘"),
    };
    return f;
}

// The data-row blank of Assembly mode: columns 1-45.
const std::string& blankAssemblyRow() {
    static const std::string s = utf8ToCp437("│    │              │                       │");
    return s;
}

// The range is half open: a 3-byte term found at 8000 covers 8000 to 8002. An empty term matches
// nothing.
bool inMatch(const BrowserState& b, std::int32_t address) {
    return !b.searchTerm.empty() && address >= b.searchMatchAddress &&
           address < b.searchMatchAddress + static_cast<std::int32_t>(b.searchTerm.size());
}

// Instructions differ in length, so a row's address is known only once the row above is decoded.
// The row counter outlives the loop because the rows left over are blanked afterwards.
void renderAssembly(AppState& app) {
    Console& con = app.console;
    BrowserState& b = app.browser;
    const AddressLabels labels(app.document.annotations);
    std::string text;
    std::int32_t a = b.topAddress;
    int row = FIRST_DATA_ROW;
    for (; row <= LAST_DATA_ROW; ++row) {
        const DecodedInstruction d = decodeInstruction(app.document.memory, a, b.decodeOptions());
        // The row counter still points at this unwritten row, so the blanking below includes it.
        if (d.endOfMemory) break;
        con.setColour(7, 0);
        b.rowAddresses[static_cast<std::size_t>(row - FIRST_DATA_ROW)] = d.start;
        char address[4];
        putHex4(address, d.start);
        con.writeAt(row, 2, std::string_view(address, sizeof address));
        // Contents: each byte pair and a blank, cut to 14 characters.
        std::array<char, 14> contents;
        contents.fill(' ');
        // Bytes start at offsets 0, 3, 6, 9 and 12. The fifth takes cells 12 and 13, the last two,
        // and a sixth would be dropped.
        for (std::size_t i = 0, at = 0; i < static_cast<std::size_t>(d.byteCount) && at < contents.size();
             ++i, at += 3)
            putHex2(&contents[at], d.bytes[i]);
        con.moveCursor(row, 7);
        // Without a search the field has one colour and goes out in a single write; with one, each
        // cell needs its own colour.
        if (b.searchTerm.empty()) {
            con.writeText(std::string_view(contents.data(), contents.size()));
        } else {
            for (int k = 1; k <= 14; ++k) {
                char ch = contents[static_cast<std::size_t>(k - 1)];
                // Three cells belong to each byte, so k = 4 and k = 5 both give byte 1. Blanks are
                // left out, which keeps the gaps between highlighted bytes in the normal colour.
                bool highlight = ch != ' ' && inMatch(b, d.start + (k - 1) / 3);
                con.setColour(highlight ? colour::HIGHLIGHT : colour::NORMAL);
                con.writeChar(static_cast<std::uint8_t>(ch));
            }
            con.setColour(7, 0);
        }
        // Between the bytes and the mnemonic, in the frame's column: a mark where the trace
        // ran the instruction.
        if (app.trace && app.trace->counters->executed[static_cast<std::size_t>(d.start)]) {
            con.setColour(colour::TRACED);
            con.writeAt(row, 21, std::string_view(&TRACE_MARK, 1));
        } else {
            // The bar has to be written back because the page drawn before may have left a mark in
            // this cell.
            con.setColour(colour::NORMAL);
            con.writeAt(row, 21, std::string_view(&FRAME_BAR, 1));
        }
        con.setColour(colour::NORMAL);
        text.clear();
        const MarkedSpan span = appendInstructionText(text, d, labels, b.formatStyle());
        // 23 cells from column 22 end at column 44, next to the frame line in column 45.
        writeInstructionText(con, row, 22, text, span, 23);
        a = d.next;
        if (a > MEMORY_END) {
            // This row has been written, so it is stepped over before the remaining rows are
            // blanked.
            ++row;
            break;
        }
    }
    con.setColour(7, 0);
    // The blank row spans columns 1 to 45 with its frame lines, so it also removes old trace
    // marks.
    for (; row <= LAST_DATA_ROW; ++row) con.writeAt(row, 1, blankAssemblyRow());
}

// Here each row holds a fixed number of bytes, so its address follows directly from the row
// number.
void renderBytes(AppState& app, bool dump) {
    Console& con = app.console;
    BrowserState& b = app.browser;
    // Both layouts fill columns 7 to 44: 38 single characters, or 13 pairs with 12 gaps, 26 + 12 =
    // 38 cells.
    const int perRow = dump ? 38 : 13;
    for (int row = FIRST_DATA_ROW; row <= LAST_DATA_ROW; ++row) {
        con.discardWaitingKey();
        std::int32_t a = b.topAddress + perRow * (row - FIRST_DATA_ROW);
        // A row that starts beyond the end of memory gets no address, though its cells are still
        // visited to blank them.
        b.rowAddresses[static_cast<std::size_t>(row - FIRST_DATA_ROW)] = a <= MEMORY_END ? a : BrowserState::NO_ADDRESS;
        con.setColour(7, 0);
        con.writeAt(row, 2, a <= MEMORY_END ? hex4(a) : "    ");
        for (int k = 0; k < perRow; ++k) {
            std::int32_t addr = a + k;
            int column = dump ? 7 + k : 7 + 3 * k;
            con.moveCursor(row, column);
            // Old bytes from the page before may stand here, so the cells are overwritten with
            // blanks and not merely skipped.
            if (addr > MEMORY_END) {
                con.setColour(7, 0);
                con.writeText(dump ? " " : "  ");
                continue;
            }
            bool highlight = inMatch(b, addr);
            // Bytes are marked for being read or written, unlike the Assembly view, which marks
            // executed instructions. The search highlight wins where both apply.
            const bool traced = app.trace && (app.trace->counters->read(static_cast<std::uint16_t>(addr)) ||
                                              app.trace->counters->written(static_cast<std::uint16_t>(addr)));
            con.setColour(highlight ? colour::HIGHLIGHT : traced ? colour::TRACED : colour::NORMAL);
            int v = app.document.readByte(addr);
            // In Dump mode with the filter on, 65 is shown as a character but 13 becomes a blank.
            // With the filter off the byte goes to the screen unchanged.
            if (!dump) {
                con.writeText(hex2(v));
            } else if (b.dumpFilter && (v < 32 || v > 126)) {
                con.writeChar(' ');
            } else {
                con.writeChar(static_cast<std::uint8_t>(v));
            }
        }
    }
    con.setColour(7, 0);
}

}  // namespace

// Cutting by bytes cuts by screen columns only because the lines are already in CP437, with one
// byte per character; UTF-8 text would be split inside a character.
void ScreenFrame::draw(Console& con, std::size_t columns) const {
    con.writeAt(1, 1, top.substr(0, columns));
    con.writeAt(2, 1, titles.substr(0, columns));
    con.writeAt(3, 1, separator.substr(0, columns));
    for (int row = FIRST_DATA_ROW; row <= LAST_DATA_ROW; ++row) con.writeAt(row, 1, data.substr(0, columns));
    con.writeAt(25, 1, bottom.substr(0, columns));
}

// Column 45 is the line beside the help panel, so the panel's text survives this redraw.
void drawLeftFrame(Console& con, ViewMode mode) {
    (mode == ViewMode::Assembly ? assemblyFrame() : hexFrame()).draw(con, 45);
}

void drawMainFrame(AppState& app) {
    Console& con = app.console;
    const ViewMode mode = app.browser.viewMode;
    con.setColour(7, 0);
    con.clearScreen();
    (mode == ViewMode::Assembly ? assemblyFrame() : hexFrame()).draw(con);
    // The help texts go over the frame's blank cells, so they must follow the frame. Where two
    // texts overlap, the later key in mainKeys wins.
    for (const MainKey& k : app.mainKeys) {
        const KeyHelp help = helpOf(k, app);
        if (help.text.empty()) continue;
        con.setColour(help.foreground, 0);
        con.writeAt(k.row, help.column, help.text);
        // The value is part of the text already written; the same cells are written again in the
        // option colour. Both offsets count from the start of the text, the end being exclusive.
        if (help.valueEnd > help.valueBegin) {
            con.setColour(colour::OPTION_VALUE);
            con.writeAt(k.row, help.column + static_cast<int>(help.valueBegin),
                        help.text.substr(help.valueBegin, help.valueEnd - help.valueBegin));
        }
        con.setColour(7, 0);
    }
    writeSnapshotTitle(con, app.document.snapshot.snapshotFileName);
}

KeyHelp filterHelp(const AppState& app) {
    if (app.browser.viewMode != ViewMode::Dump) return {};
    std::string text = "F : Filter On/Off";
    // The blanks reach over the cells where traceHelp puts its Dump text, so on a shared row the
    // trace key has to come after the filter key in mainKeys.
    text.resize(HELP_WIDTH, ' ');
    return {.text = text, .foreground = colour::KEY_LETTER.foreground};
}

KeyHelp fullDecodingHelp(const AppState& app) {
    // The setting stands at column 76.
    std::string text = "I : Full IY decoding";
    text.resize(30, ' ');
    // "On " carries a blank so that both values are three cells wide and one replaces the other
    // completely.
    text += app.browser.fullDecoding ? "On " : "Off";
    return {.text = text, .valueBegin = 30, .valueEnd = 33};
}

KeyHelp traceHelp(const AppState& app) {
    if (!app.trace) return {};
    const std::string count = std::to_string(counterTotals(*app.trace->counters).codeAddresses);
    // Beside the filter key in Dump mode, in its colour; else the row's own.
    if (app.browser.viewMode == ViewMode::Dump)
        return {.text = "T : " + count + " ran", .column = 65, .foreground = colour::KEY_LETTER.foreground,
                .valueBegin = 4, .valueEnd = 4 + count.size()};
    // The coloured part runs from "On" through the number: it starts at offset 10, and the number
    // at 14, so a count of 123 ends it at 17.
    return {.text = "T : Trace On, " + count + " addresses ran", .valueBegin = 10, .valueEnd = 14 + count.size()};
}

void renderPage(AppState& app) {
    Console& con = app.console;
    // Rows that a renderer does not reach must not keep the address of an earlier page.
    app.browser.rowAddresses.fill(BrowserState::NO_ADDRESS);
    con.moveCursor(1, 1);
    con.showCursor(false);
    switch (app.browser.viewMode) {
        case ViewMode::Assembly: renderAssembly(app); break;
        case ViewMode::Hex: renderBytes(app, false); break;
        case ViewMode::Dump: renderBytes(app, true); break;
    }
    con.setColour(7, 0);
}

// The value comes from the two digits on the screen, not from memory, so the row has to be drawn
// first and column must be that of the first digit.
int rowByteValue(const Console& con, int row, int column) {
    std::string text{static_cast<char>(con.readCell(row, column)), static_cast<char>(con.readCell(row, column + 1))};
    return parseHex(text);
}

// Only the mode is set here; drawing the new frame and page is left to the caller. The loop
// accepts just the three letters, so there is no way to cancel.
void chooseViewMode(AppState& app) {
    Console& con = app.console;
    con.setColour(10, 0);
    con.showCursor(false);
    con.writeAt(21, 46, "                     (A)ssembly");
    con.writeAt(22, 46, "Please select mode : (H)ex");
    con.writeAt(23, 46, "                     (D)ump");
    for (;;) {
        const Key k = con.readKey();
        if (k.isLetter('A')) {
            app.browser.viewMode = ViewMode::Assembly;
            break;
        }
        if (k.isLetter('H')) {
            app.browser.viewMode = ViewMode::Hex;
            break;
        }
        if (k.isLetter('D')) {
            app.browser.viewMode = ViewMode::Dump;
            break;
        }
    }
    con.setColour(7, 0);
    // 31 is the length of the longest prompt line, 21 cells before "(A)ssembly" and 10 for the
    // word itself.
    const std::string blanks(31, ' ');
    con.writeAt(21, 46, blanks);
    con.writeAt(22, 46, blanks);
    con.writeAt(23, 46, blanks);
}

// Every note row is written and padded, so a short note erases a longer one before it. Lines
// beyond NOTE_ROWS are ignored and long ones are cut.
void showNote(Console& con, const std::vector<NoteLine>& lines) {
    for (int i = 0; i < NOTE_ROWS; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        std::string text = n < lines.size() ? lines[n].text.substr(0, NOTE_WIDTH) : std::string();
        text.resize(NOTE_WIDTH, ' ');
        con.setColour(n < lines.size() ? lines[n].colour : 7, 0);
        con.writeAt(NOTE_FIRST_ROW + i, 46, text);
    }
    con.setColour(7, 0);
}

// An empty list makes showNote blank all its rows.
void clearNote(Console& con) { showNote(con, {}); }

bool noteShown(const Console& con) {
    for (int r = NOTE_FIRST_ROW; r < NOTE_FIRST_ROW + NOTE_ROWS; ++r) {
        // Cells count from 0 and columns from 1, so index 45 is column 46, where showNote starts.
        const Cell* cells = con.rowCells(r) + 45;
        for (int c = 0; c < NOTE_WIDTH; ++c)
            if (cells[c].code != ' ') return true;
    }
    return false;
}

std::vector<NoteLine> noteLines(const std::string& first, const std::string& second, int colour) {
    if (second.empty()) return {{first, colour}};
    // The 1 is the blank between the two parts. When they do not fit together each gets its own
    // row, and showNote cuts it there if needed.
    if (first.size() + 1 + second.size() <= static_cast<std::size_t>(NOTE_WIDTH))
        return {{first + " " + second, colour}};
    return {{first, colour}, {second, colour}};
}

// Gives the key whose help text starts nearest to the left of the cell. With texts starting at
// columns 46 and 65, column 60 gives the first key and column 70 the second.
Key helpKeyAt(const AppState& app, int row, int column) {
    if (row < HELP_FIRST_ROW || row > HELP_LAST_ROW || column < HELP_COLUMN || column >= HELP_COLUMN + HELP_WIDTH)
        return {};
    const MainKey* found = nullptr;
    int foundColumn = 0;
    for (const MainKey& k : app.mainKeys) {
        if (k.row != row) continue;
        const KeyHelp help = helpOf(k, app);
        // The length of a text is not tested, so blanks to its right count as its own. Of two
        // texts at the same column the earlier key is kept.
        if (help.text.empty() || help.column > column || (found != nullptr && help.column <= foundColumn)) continue;
        found = &k;
        foundColumn = help.column;
    }
    return found ? found->key : Key{};
}

// Exactly `width` cells are written, blanks included, so no earlier text shows through. A negative
// width counts as 0.
void writeInstructionText(Console& con, int row, int column, std::string_view text, MarkedSpan span,
                          int width) {
    con.moveCursor(row, column);
    const std::size_t shown = std::min(text.size(), static_cast<std::size_t>(std::max(width, 0)));
    // Three runs: before the marked operand, the operand in its colour, and the rest (all of
    // the text when nothing is marked).
    std::size_t begin = 0, end = 0;
    // The span refers to the uncut text, so it is limited to the part shown: with width 23 and a
    // 30-character text, a span of 3 to 30 becomes 3 to 23.
    if (span.mark != TextMark::None) {
        begin = std::min(span.begin, shown);
        end = std::clamp(span.end, begin, shown);
    }
    // The colour is set even for an empty part, so the last run leaves the console at 7 on 0.
    auto run = [&con](int foreground, std::string_view part) {
        con.setColour(foreground, 0);
        if (!part.empty()) con.writeText(part);
    };
    run(7, text.substr(0, begin));
    run((span.mark == TextMark::Label ? colour::LABEL : colour::ROM).foreground,
        text.substr(begin, end - begin));
    // The rest of the text and the blanks after it, in one run where the row has room.
    const std::size_t rest = static_cast<std::size_t>(std::max(width, 0)) - end;
    char line[SCREEN_COLUMNS];
    // For a 10-character text with its operand at the end and width 23, rest is 13: no text, just
    // blanks. The buffer holds one screen row.
    if (rest <= sizeof line) {
        if (shown > end) std::memcpy(line, text.data() + end, shown - end);
        std::memset(line + (shown - end), ' ', rest - (shown - end));
        run(7, std::string_view(line, rest));
        return;
    }
    run(7, text.substr(end, shown - end));
    // Blanks too many for the buffer go out in pieces of at most its size.
    for (std::size_t left = rest - (shown - end); left > 0;) {
        const std::size_t n = std::min(left, sizeof line);
        std::memset(line, ' ', n);
        con.writeText(std::string_view(line, n));
        left -= n;
    }
}

}  // namespace qelt

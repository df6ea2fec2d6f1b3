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

constexpr int FIRST_DATA_ROW = 4;
constexpr int LAST_DATA_ROW = 24;

// The help panel, rows 2-24 at column 46, each line 34 characters.
constexpr std::array<const char*, 23> HELP_LINES = {
    "B : View BASIC area               ",
    "C : Multi-Compare                 ",
    "D : View/Edit descriptions        ",
    "E : Expanded view (inc ROM calls) ",
    "G : View User Defined Graphics    ",
    "H : Hex-Dec, Dec-Hex converter    ",
    "J : Jump to address               ",
    "L : List BASIC variables          ",
    "M : View Memory Map               ",
    "O : Output to file                ",
    "P : Poke Address(es)              ",
    "S : Search for numbers(s)/char(s) ",
    "V : View Mode (Assembly/Hex/Dump) ",
    "Y : Show System Variables         ",
    "Z : Z80 Lookup    X : View Screen ",
    "                                  ",
    "F2 : Save  F3 : Load  F4 : Reload ",
    "Alt F10 : End Program (also Alt X)",
    "I : Full IY decoding              ",
    "                                  ",
    "                                  ",
    "                                  ",
    "R : Refs  Enter : Go  Bksp : Back ",
};
constexpr const char* FILTER_HELP = "F : Filter On/Off                 ";
constexpr char TRACE_MARK = '\x10';  // a triangle pointing at the mnemonic
constexpr char FRAME_BAR = '\xB3';   // the frame's vertical line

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

bool inMatch(const BrowserState& b, std::int32_t address) {
    return !b.searchTerm.empty() && address >= b.searchMatchAddress &&
           address < b.searchMatchAddress + static_cast<std::int32_t>(b.searchTerm.size());
}

void renderAssembly(AppState& app) {
    Console& con = app.console;
    const BrowserState& b = app.browser;
    const AddressLabels labels(app.document.annotations);
    std::string text;
    std::int32_t a = b.topAddress;
    int row = FIRST_DATA_ROW;
    for (; row <= LAST_DATA_ROW; ++row) {
        const DecodedInstruction d = decodeInstruction(app.document.memory, a, b.decodeOptions());
        if (d.endOfMemory) break;
        con.setColour(7, 0);
        char address[4];
        putHex4(address, d.start);
        con.writeAt(row, 2, std::string_view(address, sizeof address));
        // Contents: each byte pair and a blank, cut to 14 characters.
        std::array<char, 14> contents;
        contents.fill(' ');
        for (std::size_t i = 0, at = 0; i < static_cast<std::size_t>(d.byteCount) && at < contents.size();
             ++i, at += 3)
            putHex2(&contents[at], d.bytes[i]);
        con.moveCursor(row, 7);
        if (b.searchTerm.empty()) {
            con.writeText(std::string_view(contents.data(), contents.size()));
        } else {
            for (int k = 1; k <= 14; ++k) {
                char ch = contents[static_cast<std::size_t>(k - 1)];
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
            con.setColour(colour::NORMAL);
            con.writeAt(row, 21, std::string_view(&FRAME_BAR, 1));
        }
        con.setColour(colour::NORMAL);
        text.clear();
        const MarkedSpan span = appendInstructionText(text, d, labels, b.formatStyle());
        writeInstructionText(con, row, 22, text, span, 23);
        a = d.next;
        if (a > MEMORY_END) {
            ++row;
            break;
        }
    }
    con.setColour(7, 0);
    for (; row <= LAST_DATA_ROW; ++row) con.writeAt(row, 1, blankAssemblyRow());
}

void renderBytes(AppState& app, bool dump) {
    Console& con = app.console;
    const BrowserState& b = app.browser;
    const int perRow = dump ? 38 : 13;
    for (int row = FIRST_DATA_ROW; row <= LAST_DATA_ROW; ++row) {
        con.discardWaitingKey();
        std::int32_t a = b.topAddress + perRow * (row - FIRST_DATA_ROW);
        con.setColour(7, 0);
        con.writeAt(row, 2, a <= MEMORY_END ? hex4(a) : "    ");
        for (int k = 0; k < perRow; ++k) {
            std::int32_t addr = a + k;
            int column = dump ? 7 + k : 7 + 3 * k;
            con.moveCursor(row, column);
            if (addr > MEMORY_END) {
                con.setColour(7, 0);
                con.writeText(dump ? " " : "  ");
                continue;
            }
            bool highlight = inMatch(b, addr);
            const bool traced = app.trace && (app.trace->counters->read(static_cast<std::uint16_t>(addr)) ||
                                              app.trace->counters->written(static_cast<std::uint16_t>(addr)));
            con.setColour(highlight ? colour::HIGHLIGHT : traced ? colour::TRACED : colour::NORMAL);
            int v = app.document.readByte(addr);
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

void ScreenFrame::draw(Console& con, std::size_t columns) const {
    con.writeAt(1, 1, top.substr(0, columns));
    con.writeAt(2, 1, titles.substr(0, columns));
    con.writeAt(3, 1, separator.substr(0, columns));
    for (int row = FIRST_DATA_ROW; row <= LAST_DATA_ROW; ++row) con.writeAt(row, 1, data.substr(0, columns));
    con.writeAt(25, 1, bottom.substr(0, columns));
}

void drawLeftFrame(Console& con, ViewMode mode) {
    (mode == ViewMode::Assembly ? assemblyFrame() : hexFrame()).draw(con, 45);
}

void drawMainFrame(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    con.clearScreen();
    (app.browser.viewMode == ViewMode::Assembly ? assemblyFrame() : hexFrame()).draw(con);
    for (int i = 0; i < 23; ++i) {
        int row = 2 + i;
        if (row != TRACE_ROW) con.writeAt(row, 46, HELP_LINES[static_cast<std::size_t>(i)]);
    }
    writeTraceHelp(app);
    writeFullDecodingSetting(app);
    writeSnapshotTitle(con, app.document.snapshot.snapshotFileName);
}

std::string traceHelpLine(const AppState& app) {
    const bool dump = app.browser.viewMode == ViewMode::Dump;
    std::string line = dump ? FILTER_HELP : HELP_LINES[TRACE_ROW - 2];
    if (app.trace) {
        const std::string count = std::to_string(counterTotals(*app.trace->counters).codeAddresses);
        line = dump ? "F : Filter On/Off  T : " + count + " ran" : "T : Trace On, " + count + " addresses ran";
        line.resize(34, ' ');
    }
    return line;
}

void writeTraceHelp(AppState& app) {
    Console& con = app.console;
    const std::string line = traceHelpLine(app);
    const bool dump = app.browser.viewMode == ViewMode::Dump;
    // Dump mode's filter key stands in the key colour; the trace's state in the colour of settings.
    con.setColour(dump ? colour::KEY_LETTER : colour::NORMAL);
    con.writeAt(TRACE_ROW, 46, line);
    if (app.trace) {
        // "On, 1234" of "T : Trace On, 1234 addresses ran"; "1234" of "T : 1234 ran".
        const std::size_t from = dump ? line.find("T : ") + 4 : line.find("On, ");
        const std::size_t to = line.find(dump ? " ran" : " addresses");
        con.setColour(colour::OPTION_VALUE);
        con.writeAt(TRACE_ROW, 46 + static_cast<int>(from), line.substr(from, to - from));
    }
    con.setColour(7, 0);
}

void writeFullDecodingSetting(AppState& app) {
    Console& con = app.console;
    con.setColour(colour::OPTION_VALUE);
    con.writeAt(FULL_DECODING_ROW, 76, app.browser.fullDecoding ? "On " : "Off");
    con.setColour(7, 0);
}

void renderPage(AppState& app) {
    Console& con = app.console;
    con.moveCursor(1, 1);
    con.showCursor(false);
    switch (app.browser.viewMode) {
        case ViewMode::Assembly: renderAssembly(app); break;
        case ViewMode::Hex: renderBytes(app, false); break;
        case ViewMode::Dump: renderBytes(app, true); break;
    }
    con.setColour(7, 0);
}

std::int32_t rowAddress(const Console& con, int row) {
    std::string text;
    for (int c = 2; c <= 5; ++c) text += static_cast<char>(con.readCell(row, c));
    return parseHex(text);
}

bool rowShowsAddress(const Console& con, int row) {
    for (int c = 2; c <= 5; ++c)
        if (con.readCell(row, c) != ' ') return true;
    return false;
}

int rowByteValue(const Console& con, int row, int column) {
    std::string text{static_cast<char>(con.readCell(row, column)), static_cast<char>(con.readCell(row, column + 1))};
    return parseHex(text);
}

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
    const std::string blanks(31, ' ');
    con.writeAt(21, 46, blanks);
    con.writeAt(22, 46, blanks);
    con.writeAt(23, 46, blanks);
}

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

void clearNote(Console& con) { showNote(con, {}); }

bool noteShown(const Console& con) {
    for (int r = NOTE_FIRST_ROW; r < NOTE_FIRST_ROW + NOTE_ROWS; ++r) {
        const Cell* cells = con.rowCells(r) + 45;
        for (int c = 0; c < NOTE_WIDTH; ++c)
            if (cells[c].code != ' ') return true;
    }
    return false;
}

std::vector<NoteLine> noteLines(const std::string& first, const std::string& second, int colour) {
    if (second.empty()) return {{first, colour}};
    if (first.size() + 1 + second.size() <= static_cast<std::size_t>(NOTE_WIDTH))
        return {{first + " " + second, colour}};
    return {{first, colour}, {second, colour}};
}

Key helpKeyAt(const AppState& app, int row, int column) {
    if (row < 2 || row > 24 || column < 46 || column > 79) return {};
    const std::string traceLine = traceHelpLine(app);
    const std::string_view line =
        row == TRACE_ROW ? std::string_view(traceLine) : std::string_view(HELP_LINES[static_cast<std::size_t>(row - 2)]);
    // Each command's text starts with its key and " : "; commands sharing a line stand two
    // or more blanks apart. The click takes the last command that starts at or before it.
    const std::size_t offset = static_cast<std::size_t>(column - 46);
    std::string found;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t colon = line.find(" : ", start);
        if (colon == std::string_view::npos || start > offset) break;
        found = std::string(line.substr(start, colon - start));
        const std::size_t gap = line.find("  ", colon + 3);
        if (gap == std::string_view::npos) break;
        start = line.find_first_not_of(' ', gap);
    }
    if (found.size() == 1) return Key::character(found[0]);
    if (found == "F2") return key::F2;
    if (found == "F3") return key::F3;
    if (found == "F4") return key::F4;
    if (found == "Alt F10") return key::ALT_F10;
    if (found == "Enter") return key::ENTER;
    if (found == "Bksp") return key::BACKSPACE;
    return {};
}

void writeInstructionText(Console& con, int row, int column, std::string_view text, MarkedSpan span,
                          int width) {
    con.moveCursor(row, column);
    const std::size_t shown = std::min(text.size(), static_cast<std::size_t>(std::max(width, 0)));
    // Three runs: before the marked operand, the operand in its colour, and the rest (all of
    // the text when nothing is marked).
    std::size_t begin = 0, end = 0;
    if (span.mark != TextMark::None) {
        begin = std::min(span.begin, shown);
        end = std::clamp(span.end, begin, shown);
    }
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
    if (rest <= sizeof line) {
        if (shown > end) std::memcpy(line, text.data() + end, shown - end);
        std::memset(line + (shown - end), ' ', rest - (shown - end));
        run(7, std::string_view(line, rest));
        return;
    }
    run(7, text.substr(end, shown - end));
    for (std::size_t left = rest - (shown - end); left > 0;) {
        const std::size_t n = std::min(left, sizeof line);
        std::memset(line, ' ', n);
        con.writeText(std::string_view(line, n));
        left -= n;
    }
}

}  // namespace qelt

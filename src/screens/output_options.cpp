// Key O: the panel that chooses what the report holds, and F10 to write it.
#include "screens/output_options.h"

#include <filesystem>
#include <string>
#include <vector>

#include "files/beside_snapshot.h"
#include "files/files.h"
#include "platform/keys.h"
#include "report/html.h"
#include "report/report.h"
#include "pictures/spectrum_pictures.h"
#include "spectrum/listings.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "tui/input_field.h"

namespace qelt {

namespace {

// The panel's texts are 34 characters wide and start at column 46, so a character at index i
// stands in column 46 + i. The "Yes" at index 27 gives VALUE_COLUMN 73, the ")" at index 33 gives
// CLOSE_COLUMN 79, and the four-digit fields at 15 and 27 give 61 and 73. Moving the panel or
// changing a text's layout means changing these together with the substr positions of the drawing
// functions.
constexpr int PANEL_COLUMN = 46;
constexpr int VALUE_COLUMN = 73;  // "Yes" / "No "
constexpr int CLOSE_COLUMN = 79;  // the ")" of an option row
constexpr int FROM_COLUMN = 61;
constexpr int TO_COLUMN = 73;
constexpr int CODE_RANGE_ROW = 13;
constexpr int DATA_RANGE_ROW = 16;

struct OptionRow {
    // Upper case: a typed letter is raised to upper case before it is compared with this.
    char key;
    int row;
    // A pointer to member, so that one table can draw, toggle and set options in whichever
    // OutputOptions it is applied to.
    bool OutputOptions::*flag;
};

// Each row here needs a text in PANEL_TEXTS on the same row, with the same letter in its brackets,
// because a click takes its letter from the screen and then looks it up here. '1', '2' and 'H'
// have other uses in the key loop and cannot serve as option keys.
constexpr OptionRow OPTION_ROWS[] = {
    {'M', 2, &OutputOptions::includeMemoryMap},
    {'S', 4, &OutputOptions::includeSystemVariables},
    {'B', 6, &OutputOptions::includeBasicProgram},
    {'F', 7, &OutputOptions::formatLines},
    {'C', 8, &OutputOptions::showCodes},
    {'V', 10, &OutputOptions::includeBasicVariables},
    {'A', 12, &OutputOptions::includeAssembly},
    {'D', 15, &OutputOptions::includeDataDumps},
    {'G', 18, &OutputOptions::includeUserGraphics},
    {'L', 20, &OutputOptions::includeAddressLabels},
};

// The 34-character texts of rows 2 to 24; "" stands for a row of blanks.
const char* const PANEL_TEXTS[23] = {
    "Include Memory Map       : Yes (M)",  // 2
    "",
    "Include System Variables : Yes (S)",  // 4
    "",
    "Include BASIC Program    : Yes (B)",  // 6
    "            Format Code  : Yes (F)",  // 7
    "            Show Codes   : Yes (C)",  // 8
    "",
    "Include BASIC Variables  : Yes (V)",  // 10
    "",
    "Include Assembly Code    : Yes (A)",  // 12
    "  (1)  From  :       To  :        ",  // 13
    "",
    "Include Data Dumps       : Yes (D)",  // 15
    "  (2)  From  :       To  :        ",  // 16
    "",
    "Include User Graphics    : Yes (G)",  // 18
    "",
    "Include Address Labels   : Yes (L)",  // 20
    "",
    "Alt A = ALL           Alt N = NONE",  // 22
    "",
    "F10 : Generate file     ESC : Exit",  // 24
};

// `row` is a screen row from 2 to 24; row 2 is index 0. An empty text becomes 34 blanks, which
// wipe what stood there and keep the later substr calls in range: substr(27, 3) of an empty string
// would throw.
std::string panelText(int row) {
    std::string text = PANEL_TEXTS[row - 2];
    return text.empty() ? std::string(34, ' ') : text;
}

void writeValue(Console& con, int row, bool on) {
    con.setColour(colour::OPTION_VALUE);
    // "No " carries a blank so that it covers the last letter of an earlier "Yes".
    con.writeAt(row, VALUE_COLUMN, on ? "Yes" : "No ");
    con.setColour(7, 0);
}

void writeRange(Console& con, int row, const std::string& from, const std::string& to) {
    con.setColour(colour::OPTION_VALUE);
    con.writeAt(row, FROM_COLUMN, from);
    con.writeAt(row, TO_COLUMN, to);
    con.setColour(7, 0);
}

// An option row (or a blank row between them): the value and the key letter in their colours.
void drawOptionRow(Console& con, int row, const std::string& text) {
    // The text is written in pieces of 27, 3, 2, 1 and 1 characters, 34 in all; the key letter at
    // index 32 lands in column 78, where clickedKey reads it.
    con.setColour(7, 0);
    con.writeAt(row, PANEL_COLUMN, text.substr(0, 27));
    con.setColour(colour::OPTION_VALUE);
    con.writeText(text.substr(27, 3));
    con.setColour(7, 0);
    con.writeText(text.substr(30, 2));
    con.setColour(colour::KEY_LETTER);
    con.writeText(text.substr(32, 1));
    con.setColour(7, 0);
    con.writeText(text.substr(33, 1));
}

// The pieces add up to the full width if `from` and `to` have four characters each: 3 + 1 + 11 + 4
// + 8 + 4 + 3 = 34. A shorter value would shift the rest of the row to the left of the fixed edit
// columns.
void drawRangeRow(Console& con, int row, const std::string& text, const std::string& from,
                  const std::string& to) {
    con.setColour(7, 0);
    con.writeAt(row, PANEL_COLUMN, text.substr(0, 3));
    con.setColour(colour::KEY_LETTER);
    con.writeText(text.substr(3, 1));
    con.setColour(7, 0);
    con.writeText(text.substr(4, 11));
    con.setColour(colour::OPTION_VALUE);
    con.writeText(from);
    con.setColour(7, 0);
    con.writeText(text.substr(19, 8));
    con.setColour(colour::OPTION_VALUE);
    con.writeText(to);
    con.setColour(7, 0);
    con.writeText("   ");
}

void drawPanel(Console& con, const OutputOptions& o) {
    for (int row = 2; row <= 24; ++row) {
        std::string text = panelText(row);
        if (row == CODE_RANGE_ROW) {
            drawRangeRow(con, row, text, o.codeFrom, o.codeTo);
        } else if (row == DATA_RANGE_ROW) {
            drawRangeRow(con, row, text, o.dataFrom, o.dataTo);
        } else if (row <= 21) {
            drawOptionRow(con, row, text);
        } else {
            con.setColour(7, 0);
            con.writeAt(row, PANEL_COLUMN, text);
        }
    }
    // The texts say "Yes" for every option, so the real values go over them once the rows are
    // drawn.
    for (const OptionRow& r : OPTION_ROWS) writeValue(con, r.row, o.*r.flag);
}

// Expects upper case, which editAddressField supplies. Blanks pass, and so does an entry of
// nothing but blanks, which padAddressDigits turns into "0000".
bool isRangeText(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ')) return false;
    return true;
}

// Blanks removed, then "0" in front up to four characters.
std::string padAddressDigits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    // "8 0 " loses its blanks and becomes "0080". The size test also keeps the unsigned
    // subtraction from wrapping round.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

std::string editAddressField(Console& con, int row, int column, const std::string& current) {
    // The field edits a copy, so the caller's value stays as it was until the caller assigns the
    // result.
    std::string text = current;
    inputField(con, text, row, column, 4, 4, false, false, false, 10, 0);
    return toUpper(text);
}

// RANGE_DESC in either field takes the place of the whole range: it is stored in `from`, and `to`
// becomes four blanks. Typed in the first field, it skips the second. A refused first entry also
// ends the edit, while a refused second entry leaves the new `from` in force.
void editRange(Console& con, int row, std::string& from, std::string& to) {
    const std::string oldFrom = from;
    std::string entry = editAddressField(con, row, FROM_COLUMN, from);
    // Compared ahead of the digit test, so that RANGE_DESC is accepted whatever letters it holds.
    if (entry == RANGE_DESC) {
        from = entry;
        to = "    ";
    } else if (!isRangeText(entry)) {
        con.beep();
        from = oldFrom;
    } else {
        from = padAddressDigits(entry);
        const std::string oldTo = to;
        entry = editAddressField(con, row, TO_COLUMN, to);
        if (entry == RANGE_DESC) {
            from = entry;
            to = "    ";
        } else if (!isRangeText(entry)) {
            con.beep();
            to = oldTo;
        } else {
            to = padAddressDigits(entry);
        }
    }
    // Reached on every path, so the stored values, padded or kept, replace what was typed in the
    // cells.
    writeRange(con, row, from, to);
}

// The flags are set from the table, but the rows to rewrite are found by reading the screen, so
// the panel must already be drawn. The two range rows end in blanks and are passed over.
void setAll(Console& con, OutputOptions& o, bool on) {
    for (const OptionRow& r : OPTION_ROWS) o.*r.flag = on;
    // Every row that ends in ")" is an option row.
    for (int row = 2; row <= 21; ++row)
        if (con.readCell(row, CLOSE_COLUMN) == ')') writeValue(con, row, on);
}

// The key a click on the panel stands for: an option row toggles that option, a range row
// edits that range, and the last rows are Alt-A, Alt-N, F10 and Esc; key::NONE elsewhere.
Key clickedKey(const Console& con, const MouseEvent& m) {
    if (m.column < PANEL_COLUMN || m.column > CLOSE_COLUMN) return {};
    if (m.row == CODE_RANGE_ROW) return Key::character('1');
    if (m.row == DATA_RANGE_ROW) return Key::character('2');
    // The letter is read from the cell before the ")": a click on row 12 gives 'A' and then takes
    // the same path as that key typed.
    if (m.row >= 2 && m.row <= 21 && con.readCell(m.row, CLOSE_COLUMN) == ')')
        return Key::character(static_cast<char>(con.readCell(m.row, CLOSE_COLUMN - 1)));
    // Splits the 34 columns in two halves, 46-62 and 63-79.
    const bool left = m.column < PANEL_COLUMN + 17;
    if (m.row == 22) return left ? key::ALT_A : key::ALT_N;
    if (m.row == 24) return left ? key::F10 : key::ESC;
    return {};
}

}  // namespace

// Runs the panel until a report is written or Esc is pressed. nullopt stands for Esc alone; a
// failed write still returns an outcome, with its `error` filled in.
std::optional<ReportOutcome> showOutputOptions(AppState& app) {
    Console& con = app.console;
    const std::vector<std::string> memoryMap =
        formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    OutputOptions o = defaultOutputOptions(memoryMap);
    // This setting has no row on the panel; it follows the browser's.
    o.fullDecoding = app.browser.fullDecoding;
    drawPanel(con, o);

    // F10 writes the report; H writes the same as one web page.
    bool html = false;
    for (bool finished = false; !finished;) {
        Key k = con.readKey();
        if (auto m = k.mouseEvent()) k = clickedKey(con, *m);
        // A click that hits nothing arrives here as an empty key.
        if (k.empty()) continue;
        // The options are local, so leaving drops the changes made on the panel.
        if (k == key::ESC) return std::nullopt;
        if (k == key::F10) {
            finished = true;
        } else if (k.isCharacter() && (k.character() == 'H' || k.character() == 'h')) {
            finished = html = true;
        } else if (k == key::ALT_A) {
            setAll(con, o, true);
        } else if (k == key::ALT_N) {
            setAll(con, o, false);
        } else if (k.isCharacter()) {
            char c = toUpper(std::string(1, k.character()))[0];
            for (const OptionRow& r : OPTION_ROWS) {
                if (r.key != c) continue;
                o.*r.flag = !(o.*r.flag);
                writeValue(con, r.row, o.*r.flag);
            }
            if (c == '1') editRange(con, CODE_RANGE_ROW, o.codeFrom, o.codeTo);
            if (c == '2') editRange(con, DATA_RANGE_ROW, o.dataFrom, o.dataTo);
        }
    }

    ReportOutcome outcome;
    if (html) {
        outcome.path = htmlFileName(app.document.snapshot.snapshotFileName);
        // After T, the page marks what the trace ran, with what it referred to.
        std::optional<HtmlRun> run;
        // `run` stays empty without a trace, and writeHtml then gets a null pointer. It is
        // declared outside the `if` so that it outlives the call it is passed to.
        if (app.trace)
            run = htmlRun("the trace of " + std::to_string(app.trace->result.frames) + " frames (T)",
                          app.trace->counters->executed, app.trace->counters->allReferences());
        outcome.error =
            writeHtml(app.document, o, memoryMap, htmlPictures(app.document), outcome.path, run ? &*run : nullptr);
    } else {
        outcome.path = reportFileName(app.document.snapshot.snapshotFileName);
        outcome.error = writeReport(app.document, o, memoryMap, outcome.path);
    }
    if (!outcome.error.empty()) {
        showMessageBox(con, "Report not written: " + screenName(outcome.path), outcome.error);
    } else {
        // With an error_code, file_size does not throw; on failure it returns the largest
        // uintmax_t, so 0 is stored instead.
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(outcome.path, ec);
        outcome.bytes = ec ? 0 : size;
    }
    return outcome;
}

}  // namespace qelt

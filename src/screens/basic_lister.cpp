// The BASIC lister of key B: the program in a scrolling list, with its two options.
#include <algorithm>

#include "platform/keys.h"
#include "tables/colours.h"
#include "tables/hex.h"
#include "screens/spectrum_screens.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/system_variables.h"
#include "tables/text.h"
#include "tui/input_field.h"
#include "tui/lists.h"

namespace qelt {

namespace {

constexpr int SCREEN_WIDTH = 38;
constexpr int TEXT_CELLS = 41;
// 23 lines fill rows 2 to 24, the same rows that run() blanks before it shows a rebuilt list.
constexpr int PAGE_LINES = 23;

// Beside the two options: the line at the top of the list and the keys that move by more
// than a line.
constexpr int TOP_LINE_ROW = 23;
constexpr int KEYS_ROW = 24;
constexpr int PANEL_COLUMN = 46;
constexpr int PANEL_WIDTH = 34;
constexpr const char* MOVE_KEYS = "J : Go to line  PgUp PgDn Home End";
constexpr const char* GO_TO_PROMPT = "Go to line : ";

struct BasicLister {
    explicit BasicLister(AppState& a) : app(a), con(a.console) {}
    AppState& app;
    Console& con;
    bool showCodes = true;
    bool formatLines = true;
    std::vector<std::string> lines;
    std::vector<BasicLinePlace> places;
    ScrollWindow window{PAGE_LINES};

    int count() const { return static_cast<int>(lines.size()); }

    void drawFrame() {
        con.setColour(7, 0);
        drawNarrowListFrame(con);
    }

    void writeOption(int row, bool value) {
        con.setColour(colour::OPTION_VALUE);
        con.writeAt(row, 61, value ? "Yes" : "No ");
        con.setColour(7, 0);
    }

    // The BASIC line that the top display line belongs to: its number and address.
    void writeTopLine() {
        std::string value;
        auto after = std::upper_bound(places.begin(), places.end(), static_cast<std::size_t>(window.top - 1),
                                      [](std::size_t line, const BasicLinePlace& p) { return line < p.firstLine; });
        if (after != places.begin()) {
            const BasicLinePlace& p = *std::prev(after);
            value = std::to_string(p.number) + " at " + hex4(p.address);
        }
        con.setColour(colour::OPTION_VALUE);
        con.writeAt(TOP_LINE_ROW, PANEL_COLUMN, padRight("Top Line     = " + value, PANEL_WIDTH));
        con.setColour(7, 0);
    }

    void writeMoveKeys() {
        con.setColour(7, 0);
        con.writeAt(KEYS_ROW, PANEL_COLUMN, padRight(MOVE_KEYS, PANEL_WIDTH));
    }

    void drawPage() {
        con.setColour(7, 0);
        for (int i = window.top; i <= window.bottom; ++i)
            con.writeAt(i - window.top + 2, 2, padRight(lines[static_cast<std::size_t>(i - 1)], TEXT_CELLS));
        drawScrollBar(con, 3, 23, 44, window.top, window.bottom, count());
        writeTopLine();
    }

    void rebuild() {
        lines = formatBasicProgram(app.document.memory, showCodes, formatLines, SCREEN_WIDTH, places);
        window.reset(count());
    }

    // J: a line number typed in the key row; the list then starts with the first line of
    // that number or the next above it (the last line when there is none). Digits only.
    void goToLine() {
        con.setColour(7, 0);
        con.writeAt(KEYS_ROW, PANEL_COLUMN, padRight(GO_TO_PROMPT, PANEL_WIDTH));
        std::string text;
        const bool entered =
            promptField(con, text, KEYS_ROW, PANEL_COLUMN + static_cast<int>(std::string_view(GO_TO_PROMPT).size()), 5,
                        5, false, colour::OPTION_VALUE.foreground, colour::OPTION_VALUE.background);
        writeMoveKeys();
        text = trim(text);
        if (!entered || text.empty()) return;
        if (text.find_first_not_of("0123456789") != std::string::npos) {
            con.beep();
            return;
        }
        const int number = std::stoi(text);
        auto place = std::find_if(places.begin(), places.end(),
                                  [number](const BasicLinePlace& p) { return p.number >= number; });
        if (place == places.end()) {
            if (places.empty()) return;
            place = std::prev(places.end());
        }
        if (window.showFrom(static_cast<int>(place->firstLine) + 1, count())) drawPage();
    }

    void run() {
        rebuild();
        drawFrame();
        con.setColour(colour::OPTION_VALUE);
        con.writeAt(21, 46, "Show Codes   = Yes  (C to toggle)");
        con.writeAt(22, 46, "Format Lines = Yes  (F to toggle)");
        con.setColour(7, 0);
        writeMoveKeys();
        drawPage();
        for (;;) {
            const Key k = con.waitKey();
            if (k == key::ESC) return;
            if (k.isLetter('C') || k.isLetter('F')) {
                bool& option = k.isLetter('C') ? showCodes : formatLines;
                option = !option;
                writeOption(k.isLetter('C') ? 21 : 22, option);
                rebuild();
                for (int row = 2; row <= 24; ++row) con.writeAt(row, 2, std::string(TEXT_CELLS, ' '));
                drawPage();
            } else if (k.isLetter('J')) {
                goToLine();
            } else if (window.scroll(k, count()) != ScrollWindow::Moved::No) {
                // Up and Down a line, PgUp and PgDn a page less one line, Home and End.
                drawPage();
            }
        }
    }
};

}  // namespace

void showBasicProgram(AppState& app) {
    if (!hasBasicProgram(app.document.memory)) {
        app.console.beep();
        return;
    }
    BasicLister(app).run();
}

}  // namespace qelt

// The BASIC lister of key B: the program in a scrolling list, with its two options.
#include <algorithm>

#include "platform/keys.h"
#include "screens/spectrum_screens.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/system_variables.h"
#include "tables/text.h"
#include "tui/lists.h"

namespace qelt {

namespace {

constexpr int SCREEN_WIDTH = 38;
constexpr int TEXT_CELLS = 41;
// 23 lines fill rows 2 to 24, the same rows that run() blanks before it shows a rebuilt list.
constexpr int PAGE_LINES = 23;

// The lister lives for one showBasicProgram() call, so both options start at Yes each time.
// rebuild() must run before drawPage(), which indexes lines by the window's bounds.
struct BasicLister {
    explicit BasicLister(AppState& a) : app(a), con(a.console) {}
    AppState& app;
    Console& con;
    bool showCodes = true;
    bool formatLines = true;
    std::vector<std::string> lines;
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

    void drawPage() {
        con.setColour(7, 0);
        for (int i = window.top; i <= window.bottom; ++i)
            con.writeAt(i - window.top + 2, 2, padRight(lines[static_cast<std::size_t>(i - 1)], TEXT_CELLS));
        drawScrollBar(con, 3, 23, 44, window.top, window.bottom, count());
    }

    // The window is reset with the new count because changed options can give fewer lines, and the
    // old bounds could then lie past the end.
    void rebuild() {
        lines = formatBasicProgram(app.memory, showCodes, formatLines, SCREEN_WIDTH);
        window.reset(count());
    }

    void run() {
        rebuild();
        drawFrame();
        con.setColour(colour::OPTION_VALUE);
        // The value starts at column 61 (46 plus 15 characters), where writeOption() later
        // overwrites it; the blank in "No " covers the s of "Yes".
        con.writeAt(21, 46, "Show Codes   = Yes  (C to toggle)");
        con.writeAt(22, 46, "Format Lines = Yes  (F to toggle)");
        con.setColour(7, 0);
        drawPage();
        for (;;) {
            const Key k = con.waitKey();
            if (k == key::ESC) return;
            if (k == key::UP) {
                if (window.lineUp()) drawPage();
            } else if (k == key::DOWN) {
                if (window.lineDown(count())) drawPage();
            } else if (k.isLetter('C') || k.isLetter('F')) {
                // A reference, so the toggle changes the member that rebuild() reads.
                bool& option = k.isLetter('C') ? showCodes : formatLines;
                option = !option;
                writeOption(k.isLetter('C') ? 21 : 22, option);
                rebuild();
                // drawPage() writes only the lines in the window, so a shorter listing would leave
                // old text below it.
                for (int row = 2; row <= 24; ++row) con.writeAt(row, 2, std::string(TEXT_CELLS, ' '));
                drawPage();
            }
        }
    }
};

}  // namespace

void showBasicProgram(AppState& app) {
    if (!hasBasicProgram(app.memory)) {
        app.console.beep();
        return;
    }
    BasicLister(app).run();
}

}  // namespace qelt

#include <string>

#include "screens/main_screen.h"
#include "platform/keys.h"
#include "screens/search.h"

namespace qelt {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

void pokeEditor(AppState& app) {
    Console& con = app.console;
    const bool dump = app.browser.viewMode == ViewMode::Dump;
    const int lastColumn = app.browser.viewMode == ViewMode::Assembly ? 20 : 44;
    int row = 4;
    int column = 7;
    bool pending = false;
    con.setCursorShape(0, 8);

    // The byte under the cursor, from the two digits the screen now shows.
    auto writeByteAtCursor = [&] {
        int k = (column - 7) / 3;
        app.writeByte(rowAddress(con, row) + k, rowByteValue(con, row, 7 + 3 * k));
        pending = false;
        renderPage(app);
    };

    for (;;) {
        con.moveCursor(row, column);
        con.showCursor(true);
        std::string k = con.readKey();
        if (k.empty()) continue;
        if (k == key::ESC) break;
        int scan = key::scanCode(k);
        if (dump) {
            if (scan < 0 && k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 &&
                static_cast<unsigned char>(k[0]) <= 126) {
                app.snapshot.unsavedChanges = true;
                con.setColour(7, 0);
                con.writeAt(row, column, k);
                app.writeByte(rowAddress(con, row) + column - 7, static_cast<unsigned char>(k[0]));
                if (column < 44) ++column;
            } else if (scan == 72 && row > 4) {
                --row;
            } else if (scan == 80 && row < 24) {
                ++row;
            } else if (scan == 75 && column > 7) {
                --column;
            } else if (scan == 77 && column < 44) {
                ++column;
            }
            continue;
        }
        if (scan < 0 && k.size() == 1 && isHexDigit(k[0])) {
            if (con.readCell(row, column) == ' ') continue;
            app.snapshot.unsavedChanges = true;
            con.setColour(7, 0);
            con.writeAt(row, column, std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])))));
            pending = true;
            if (column < lastColumn) {
                ++column;
                if (con.readCell(row, column) == ' ') writeByteAtCursor();
            } else {
                writeByteAtCursor();
            }
            continue;
        }
        if (scan != 72 && scan != 80 && scan != 75 && scan != 77) continue;
        if (pending) writeByteAtCursor();
        if (scan == 72 && row > 4) --row;
        if (scan == 80 && row < 24) ++row;
        if (scan == 75 && column > 7) --column;
        if (scan == 77 && column < lastColumn) ++column;
    }
    con.moveCursor(1, 1);
    con.showCursor(false);
    con.setCursorShape(7, 8);
}

}  // namespace qelt

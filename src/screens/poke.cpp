#include "screens/poke.h"

#include <string>

#include "screens/main_screen.h"
#include "platform/keys.h"
#include "tables/hex.h"

namespace qelt {

namespace {
constexpr int POKE_NOTE = 14;  // yellow
}  // namespace

void pokeEditor(AppState& app) {
    Console& con = app.console;
    const bool dump = app.browser.viewMode == ViewMode::Dump;
    const int lastColumn = app.browser.viewMode == ViewMode::Assembly ? 20 : 44;
    int row = 4;
    int column = 7;
    bool pending = false;
    con.setCursorShape(0, 8);
    // The mode says itself in the note rows, so that the page is not taken for the main screen.
    showNote(con, {{dump ? "POKE MODE: type over the characters" : "POKE MODE: type over the bytes", POKE_NOTE},
                   {"Arrows : move      Esc : back", 7}});

    // The address of the row the cursor is on, as the page shows it (every row under the
    // cursor shows one: it moves only over bytes, or over characters of the dump).
    auto rowStart = [&] { return app.browser.rowAddress(row).value_or(MEMORY_END + 1); };
    // The byte under the cursor, from the two digits typed over it.
    auto writeByteAtCursor = [&] {
        int k = (column - 7) / 3;
        app.document.writeByte(rowStart() + k, rowByteValue(con, row, 7 + 3 * k));
        pending = false;
        renderPage(app);
    };
    // After a byte is written by typing, the cursor runs on to the first digit of the next
    // byte: over the blank after it on the row, else to the next row's first byte; where
    // there is none it stays.
    auto runOn = [&] {
        int next = column;
        while (next <= lastColumn && con.readCell(row, next) == ' ') ++next;
        if (next <= lastColumn && next != column) {
            column = next;
        } else if ((next > lastColumn || column == lastColumn) && row < LAST_DATA_ROW &&
                   app.browser.rowAddress(row + 1)) {
            ++row;
            column = 7;
        }
    };

    for (;;) {
        con.moveCursor(row, column);
        con.showCursor(true);
        const Key k = con.readKey();
        if (k.empty()) continue;
        if (k == key::ESC) break;
        const unsigned char c = static_cast<unsigned char>(k.character());
        if (dump) {
            if (k.isCharacter() && c >= 32 && c <= 126) {
                app.document.snapshot.unsavedChanges = true;
                con.setColour(7, 0);
                con.writeAt(row, column, std::string(1, k.character()));
                app.document.writeByte(rowStart() + column - 7, c);
                if (column < 44) ++column;
            } else if (k == key::UP && row > 4) {
                --row;
            } else if (k == key::DOWN && row < 24) {
                ++row;
            } else if (k == key::LEFT && column > 7) {
                --column;
            } else if (k == key::RIGHT && column < 44) {
                ++column;
            }
            continue;
        }
        if (k.isCharacter() && isHexDigit(k.character())) {
            if (con.readCell(row, column) == ' ') continue;
            app.document.snapshot.unsavedChanges = true;
            con.setColour(7, 0);
            con.writeAt(row, column, std::string(1, static_cast<char>(std::toupper(c))));
            pending = true;
            if (column < lastColumn) {
                ++column;
                if (con.readCell(row, column) == ' ') {
                    writeByteAtCursor();
                    runOn();
                }
            } else {
                writeByteAtCursor();
                runOn();
            }
            continue;
        }
        if (k != key::UP && k != key::DOWN && k != key::LEFT && k != key::RIGHT) continue;
        if (pending) writeByteAtCursor();
        if (k == key::UP && row > 4) --row;
        if (k == key::DOWN && row < 24) ++row;
        if (k == key::LEFT && column > 7) --column;
        if (k == key::RIGHT && column < lastColumn) ++column;
    }
    clearNote(con);
    con.moveCursor(1, 1);
    con.showCursor(false);
    con.setCursorShape(7, 8);
}

}  // namespace qelt

// The expanded view of key E.
#include <array>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "z80/decode.h"
#include "z80/rom_names.h"
#include "screens/disassembly_screens.h"

namespace qelt {

namespace {

constexpr int FIRST_ROW = 4;
constexpr int LAST_ROW = 24;
constexpr int LABEL_COLUMN = 7;
constexpr int TEXT_COLUMN = 18;
constexpr int TEXT_WIDTH = 62;

struct Frame {
    std::string top, titles, separator, data, bottom;
};

const Frame& frame() {
    static const Frame f{
        utf8ToCp437("┌────┬──────────┬────────────────────────────────────────┤        ├────────────┐"),
        utf8ToCp437("│Addr│Label     │Disassembly                                                   │"),
        utf8ToCp437("├────┼──────────┼──────────────────────────────────────────────────────────────┤"),
        utf8ToCp437("│    │          │                                                              │"),
        utf8ToCp437("└────┴──────────┴──────────────────────────────────────────────────────────────┘"),
    };
    return f;
}

}  // namespace

void writeMarkedText(Console& con, int row, int column, const std::string& text, int width) {
    con.moveCursor(row, column);
    int colour = 7;
    int written = 0;
    for (char ch : text) {
        if (ch == LABEL_BEGIN || ch == ROM_BEGIN) {
            colour = ch == LABEL_BEGIN ? 15 : 12;
            continue;
        }
        if (ch == LABEL_END || ch == ROM_END) {
            colour = 7;
            continue;
        }
        if (written == width) break;
        con.setColour(colour, 0);
        con.writeChar(static_cast<std::uint8_t>(ch));
        ++written;
    }
    con.setColour(7, 0);
    if (written < width) con.writeText(std::string(static_cast<std::size_t>(width - written), ' '));
}

void showExpandedView(AppState& app) {
    Console& con = app.console;
    const Frame& f = frame();
    con.setColour(7, 0);
    con.writeAt(1, 1, f.top);
    con.writeAt(2, 1, f.titles);
    con.writeAt(3, 1, f.separator);
    for (int row = FIRST_ROW; row <= LAST_ROW; ++row) con.writeAt(row, 1, f.data);
    con.writeAt(25, 1, f.bottom);
    writeSnapshotTitle(con, app.snapshot.snapshotFileName);

    std::int32_t a = app.browser.topAddress;
    for (int row = FIRST_ROW; row <= LAST_ROW; ++row) {
        DecodedInstruction d = decodeInstruction(app, a);
        if (d.endOfMemory) break;
        std::string address = hex4(d.start);
        con.setColour(7, 0);
        con.writeAt(row, 2, address);
        if (const std::string* label = findAddressLabel(app.annotations, address)) {
            // A long label (from a description file written elsewhere) runs on under the
            // disassembly, but never past the right border.
            con.writeAt(row, LABEL_COLUMN, label->substr(0, 80 - LABEL_COLUMN));
        }
        writeMarkedText(con, row, TEXT_COLUMN, nameRomOperands(d.text), TEXT_WIDTH);
        a = d.next;
        if (a > MEMORY_END) {
            for (int rest = row + 1; rest <= LAST_ROW; ++rest) con.writeAt(rest, 1, f.data);
            break;
        }
    }
    con.setColour(7, 0);

    while (con.waitKey() != key::ESC) {
    }
}

}  // namespace qelt

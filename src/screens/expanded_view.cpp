/*
 * Draws a single page of disassembly across the whole screen and holds it until Esc. Each row
 * decodes one instruction, and the decoder's next address feeds the row below, so the rows have to
 * be filled from the top down. The browser state is only read, and the former screen is not put
 * back on return.
 */
#include "screens/expanded_view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "z80/decode.h"
#include "screens/main_screen.h"

namespace qelt {

namespace {

// Rows 4 to 24 hold 21 instructions. Text from column 18, 62 cells wide, ends at column 79, just
// inside the border.
constexpr int FIRST_ROW = 4;
constexpr int LAST_ROW = 24;
constexpr int LABEL_COLUMN = 7;
constexpr int TEXT_COLUMN = 18;
constexpr int TEXT_WIDTH = 62;

const ScreenFrame& frame() {
    static const ScreenFrame f{
        utf8ToCp437("┌────┬──────────┬────────────────────────────────────────┤        ├────────────┐"),
        utf8ToCp437("│Addr│Label     │Disassembly                                                   │"),
        utf8ToCp437("├────┼──────────┼──────────────────────────────────────────────────────────────┤"),
        utf8ToCp437("│    │          │                                                              │"),
        utf8ToCp437("└────┴──────────┴──────────────────────────────────────────────────────────────┘"),
    };
    return f;
}

}  // namespace

void showExpandedView(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    frame().draw(con);
    writeSnapshotTitle(con, app.document.snapshot.snapshotFileName);

    const AddressLabels labels(app.document.annotations);
    std::string text;
    std::int32_t a = app.browser.topAddress;
    for (int row = FIRST_ROW; row <= LAST_ROW; ++row) {
        const DecodedInstruction d = decodeInstruction(app.document.memory, a, app.browser.decodeOptions());
        // The rows not reached stay as the frame drew them.
        if (d.endOfMemory) break;
        con.setColour(7, 0);
        con.writeAt(row, 2, hex4(d.start));
        // The label has to be written before the instruction text, which fills columns 18 to 79
        // and so covers whatever runs past column 17.
        if (const std::string* label = labels.find(d.start)) {
            // A long label (from a description file written elsewhere) runs on under the
            // disassembly, but never past the right border.
            con.writeAt(row, LABEL_COLUMN, printable(label->substr(0, 80 - LABEL_COLUMN)));
        }
        // appendInstructionText adds to the string, so the previous row's text must go first.
        text.clear();
        const MarkedSpan span = appendInstructionText(text, d, labels, app.browser.formatStyle(true));
        writeInstructionText(con, row, TEXT_COLUMN, text, span, TEXT_WIDTH);
        a = d.next;
        if (a > MEMORY_END) {
            for (int rest = row + 1; rest <= LAST_ROW; ++rest) con.writeAt(rest, 1, frame().data);
            break;
        }
    }
    con.setColour(7, 0);

    // Other keys are swallowed, so the page cannot be moved from here.
    while (con.waitKey() != key::ESC) {
    }
}

}  // namespace qelt

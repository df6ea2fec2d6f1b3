// The expanded view of key E, and the writer of instruction text that the pages share.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "z80/decode.h"
#include "screens/disassembly_screens.h"
#include "screens/main_screen.h"

namespace qelt {

namespace {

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

void showExpandedView(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    frame().draw(con);
    writeSnapshotTitle(con, app.snapshot.snapshotFileName);

    const AddressLabels labels(app.annotations);
    std::string text;
    std::int32_t a = app.browser.topAddress;
    for (int row = FIRST_ROW; row <= LAST_ROW; ++row) {
        const DecodedInstruction d = decodeInstruction(app.memory, a, app.browser.decodeOptions());
        if (d.endOfMemory) break;
        con.setColour(7, 0);
        con.writeAt(row, 2, hex4(d.start));
        if (const std::string* label = labels.find(d.start)) {
            // A long label (from a description file written elsewhere) runs on under the
            // disassembly, but never past the right border.
            con.writeAt(row, LABEL_COLUMN, printable(label->substr(0, 80 - LABEL_COLUMN)));
        }
        text.clear();
        const MarkedSpan span = appendInstructionText(text, d, labels, app.browser.formatOptions(true));
        writeInstructionText(con, row, TEXT_COLUMN, text, span, TEXT_WIDTH);
        a = d.next;
        if (a > MEMORY_END) {
            for (int rest = row + 1; rest <= LAST_ROW; ++rest) con.writeAt(rest, 1, frame().data);
            break;
        }
    }
    con.setColour(7, 0);

    while (con.waitKey() != key::ESC) {
    }
}

}  // namespace qelt

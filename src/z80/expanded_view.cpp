// The ROM routine names and the expanded view of key E.
#include <array>
#include <string>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/rom_labels.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "z80/decode.h"
#include "z80/screens.h"

namespace qelt {

namespace {

// Rows 1 to 3 hold the frame's top, titles and separator and row 25 its bottom, which leaves rows
// 4 to 24: 21 instructions a page.
constexpr int FIRST_ROW = 4;
constexpr int LAST_ROW = 24;
constexpr int LABEL_COLUMN = 7;
constexpr int TEXT_COLUMN = 18;
// Columns 18 to 79; 18 + 62 = 80 is the right border, which a larger width would overwrite.
constexpr int TEXT_WIDTH = 62;

struct Frame {
    std::string top, titles, separator, data, bottom;
};

const Frame& frame() {
    // Built on the first call and shared by the later ones, so callers may hold the returned
    // reference.
    static const Frame f{
        cp("┌────┬──────────┬────────────────────────────────────────┤        ├────────────┐"),
        cp("│Addr│Label     │Disassembly                                                   │"),
        cp("├────┼──────────┼──────────────────────────────────────────────────────────────┤"),
        cp("│    │          │                                                              │"),
        cp("└────┴──────────┴──────────────────────────────────────────────────────────────┘"),
    };
    return f;
}

}  // namespace

// Walks the text once. Markers change the colour without taking a cell, so `width` counts visible
// characters alone. Nesting is not tracked: an end marker goes straight back to 7.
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

std::optional<std::string_view> romRoutineName(std::string_view addressText) {
    // Every row names a ROM address as four upper-case digits, so an index by address, built
    // once and keeping the first row for each, answers as a scan in table order would: the
    // report asks for thousands of operands.
    static const auto byAddress = [] {
        std::array<std::string_view, MEMORY_START> names{};
        for (const RomLabel& row : RomLabelTable) {
            std::int32_t a = parseHex(row.address);
            // The round trip through hex4 admits just the exact upper-case four-digit form, and
            // the empty() test keeps a later row from replacing an earlier one.
            if (a < MEMORY_START && hex4(a) == row.address && names[static_cast<std::size_t>(a)].empty())
                names[static_cast<std::size_t>(a)] = row.description;
        }
        return names;
    }();
    if (addressText.size() == 4) {
        std::int32_t a = parseHex(addressText);
        if (a < MEMORY_START && hex4(a) == addressText) {
            std::string_view name = byAddress[static_cast<std::size_t>(a)];
            // A slot is empty when no row gave the address, or a row gave it with an empty
            // description; both count as unnamed.
            if (name.empty()) return std::nullopt;
            return name;
        }
    }
    // Reached by texts the index does not cover, such as a lower-case "0c35" (hex4 gives "0C35");
    // the row's text must match exactly.
    for (const RomLabel& row : RomLabelTable)
        if (row.address == addressText) return row.description;
    return std::nullopt;
}

// Handles the first marked part alone. The head ends after the opening marker and the tail starts
// at the closing one, so writeMarkedText still colours the inserted name.
std::string nameRomOperands(std::string_view text) {
    std::size_t begin = text.find(ROM_BEGIN);
    if (begin == std::string_view::npos) return std::string(text);
    std::size_t end = text.find(ROM_END, begin);
    if (end == std::string_view::npos) return std::string(text);
    auto name = romRoutineName(text.substr(begin + 1, end - begin - 1));
    if (!name) return std::string(text);
    std::string out(text.substr(0, begin + 1));
    out += *name;
    out += text.substr(end);
    return out;
}

void showExpandedView(AppState& app) {
    Console& con = app.console;
    const Frame& f = frame();
    con.setColour(7, 0);
    con.writeAt(1, 1, f.top);
    con.writeAt(2, 1, f.titles);
    con.writeAt(3, 1, f.separator);
    // Drawn blank first, so leaving the loop below early leaves empty rows.
    for (int row = FIRST_ROW; row <= LAST_ROW; ++row) con.writeAt(row, 1, f.data);
    con.writeAt(25, 1, f.bottom);
    writeSnapshotTitle(con, app.snapshot.snapshotFileName);

    // A local copy advances; topAddress keeps its value.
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
        // Comes after the label: its 62 cells, filling blanks included, cover whatever part of a
        // long label reached column 18 or beyond.
        writeMarkedText(con, row, TEXT_COLUMN, nameRomOperands(d.text), TEXT_WIDTH);
        a = d.next;
        if (a > MEMORY_END) {
            for (int rest = row + 1; rest <= LAST_ROW; ++rest) con.writeAt(rest, 1, f.data);
            break;
        }
    }
    con.setColour(7, 0);

    // Other keys are read and dropped.
    while (con.waitKey() != key::ESC) {
    }
}

}  // namespace qelt

// The opcode lookup of key Z: every documented instruction in alphabetical order.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "tables/opcodes.h"
#include "tables/text.h"
#include "z80/decode.h"
#include "screens/opcode_lookup.h"

namespace qelt {

namespace {

constexpr int FIELD = 10;         // the opcode field in front of the mnemonic
constexpr int VISIBLE = 23;       // rows 2-24
constexpr int PAGE = 22;          // PgUp and PgDn
constexpr int PLACE_OFFSET = 12;  // the selected row stands in the 13th visible row
constexpr int COLUMN = 46;
constexpr int WIDTH = 34;  // columns 46-79

std::vector<std::string> buildRows(bool indexY) {
    static constexpr const char* FIELDS[OPCODE_COLUMNS] = {"", "DD ", "CB ", "ED ", "DD CB "};
    std::vector<std::string> rows;
    auto add = [&rows](std::string_view field, int row, std::string_view text) {
        if (text.starts_with("+") || text.starts_with("*")) return;
        std::string line = padRight(std::string(field) + hex2(row), FIELD);
        line += text;
        rows.push_back(std::move(line));
    };
    for (int row = 0; row < OPCODE_ROWS; ++row) {
        for (int column = 0; column < OPCODE_COLUMNS; ++column)
            add(FIELDS[column], row, OpcodeTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
        // In full decoding the FD forms are instructions too: the DD ones with IY.
        if (indexY) {
            add("FD ", row, indexYText(COL_DD, row));
            add("FD CB ", row, indexYText(COL_DDCB, row));
        }
    }
    // The first 14 characters of the mnemonic decide; rows with equal keys keep the order
    // in which they were made (table row, then column).
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
        return std::string_view(a).substr(FIELD, 14) < std::string_view(b).substr(FIELD, 14);
    });
    return rows;
}

// The mnemonics without blanks and in upper case, for matching typed letters.
std::vector<std::string> buildMatchKeys(const std::vector<std::string>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const std::string& row : rows) {
        std::string k;
        for (char c : std::string_view(row).substr(FIELD))
            if (c != ' ') k += c;
        keys.push_back(toUpper(k));
    }
    return keys;
}

struct Lookup {
    int top = 1;       // first row shown, 1-based
    int selected = 1;  // highlighted row, 0 for none
    std::string typed;
    bool operator==(const Lookup&) const = default;
};

void place(Lookup& s, int row, int count) {
    s.selected = row;
    s.top = std::clamp(row - PLACE_OFFSET, 1, count - PAGE);
}

// The first row whose mnemonic begins with the typed letters, 1-based; 0 when none does.
int find(const std::string& typed, bool indexY) {
    static const std::vector<std::string> keys = buildMatchKeys(lookupRows(false));
    static const std::vector<std::string> keysY = buildMatchKeys(lookupRows(true));
    const std::vector<std::string>& k = indexY ? keysY : keys;
    for (std::size_t i = 0; i < k.size(); ++i)
        if (k[i].starts_with(typed)) return static_cast<int>(i) + 1;
    return 0;
}

void draw(Console& con, const Lookup& s, const std::vector<std::string>& rows) {
    for (int i = s.top; i < s.top + VISIBLE; ++i) {
        bool highlight = i == s.selected;
        con.setColour(highlight ? colour::HIGHLIGHT : colour::NORMAL);
        con.writeAt(i - s.top + 2, COLUMN, padRight(rows[static_cast<std::size_t>(i - 1)], WIDTH));
    }
    con.setColour(7, 0);
}

}  // namespace

const std::vector<std::string>& lookupRows(bool indexY) {
    static const std::vector<std::string> rows = buildRows(false);
    static const std::vector<std::string> rowsY = buildRows(true);
    return indexY ? rowsY : rows;
}

void opcodeLookup(Console& con, bool indexY) {
    const std::vector<std::string>& rows = lookupRows(indexY);
    const int last = static_cast<int>(rows.size());
    auto place = [last](Lookup& s, int row) { qelt::place(s, row, last); };
    auto find = [indexY](const std::string& typed) { return qelt::find(typed, indexY); };
    Lookup s;
    draw(con, s, rows);
    for (;;) {
        const Key k = con.waitKey();
        if (k == key::ESC) return;
        Lookup before = s;
        const int c = static_cast<unsigned char>(k.character());
        if (k == key::BACKSPACE || k.isCharacter()) {
            if (k == key::BACKSPACE) {
                if (!s.typed.empty()) {
                    s.typed.pop_back();
                    if (s.typed.empty()) {
                        s.top = 1;
                        s.selected = 0;
                    } else {
                        place(s, find(s.typed));
                    }
                }
            } else if (c >= 33 && c <= 126) {
                s.typed += toUpper(std::string(1, k.character()));
                if (int match = find(s.typed)) {
                    place(s, match);
                } else {
                    s = before;
                    con.beep();
                }
            }
        } else {
            switch (k.name()) {
                case KeyName::Up:
                    s.typed.clear();
                    place(s, s.selected > 1 ? s.selected - 1 : s.selected);
                    break;
                case KeyName::Down:
                    s.typed.clear();
                    place(s, s.selected < last ? s.selected + 1 : s.selected);
                    break;
                case KeyName::PgUp:
                    s.typed.clear();
                    place(s, std::max(s.selected - PAGE, 1));
                    break;
                case KeyName::PgDn:
                    s.typed.clear();
                    place(s, std::min(s.selected + PAGE, last));
                    break;
                default:
                    break;
            }
        }
        if (!(s == before)) draw(con, s, rows);
    }
}

}  // namespace qelt

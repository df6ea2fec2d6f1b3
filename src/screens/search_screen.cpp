/*
 * Runs the search panel beside the page: the text typed in the field becomes a term of bytes, the
 * term is looked for in memory, and a hit moves the page. The key that ends searchTermField picks
 * the mode, the view or a search. The text must pass parseSearchTerm before its bytes go into the
 * browser state, where runSearch reads them and leaves the address it stopped at. Only a hit moves
 * the position from which F8 and F10 go on.
 */
#include "screens/search_screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "screens/main_screen.h"
#include "annotations/search_term.h"
#include "screens/search_term_field.h"
#include "tables/colours.h"
#include "tables/cp437.h"
#include "tui/boxes.h"

namespace qelt {

namespace {

// A search that finds nothing says so on the free row under the field.
constexpr int NOT_FOUND_ROW = 16;
constexpr const char* NOT_FOUND = "not found";

const char* modeTitle(SearchMode mode) {
    switch (mode) {
        case SearchMode::Decimal: return "   Search Screen: Decimal Mode    ";
        case SearchMode::Character: return "    Search Screen: ASCII Mode     ";
        default: return "     Search Screen: HEX Mode      ";
    }
}

// Rows 2 to 24 are all written from column 46, empty lines as 34 blanks, to wipe what the pane
// showed. Row 16 (lines[14]) has to stay blank for the not-found words.
void drawPanel(Console& con) {
    std::array<std::string, 23> lines;
    lines.fill(std::string(34, ' '));
    lines[0] = modeTitle(SearchMode::Hex);
    lines[2] = " F10 = Search from current posn   ";
    lines[4] = " F9  = Search from top            ";
    lines[6] = " F8  = Search backwards           ";
    lines[8] = " F7  = Search from bottom         ";
    lines[10] = "           Search Term            ";
    lines[15] = "In HEX and DECIMAL modes, seperate";
    lines[16] = "numbers with a space.             ";
    lines[18] = "In CHARACTER mode type the string.";
    lines[20] = " F5  = Switch Modes               ";
    lines[22] = " F6  = Switch View Modes          ";
    for (int i = 0; i < 23; ++i) con.writeAt(2 + i, 46, lines[static_cast<std::size_t>(i)]);
    // The box the term is typed in.
    drawBox(con, 46, 13, 79, 15);
}

// The term must hold at least one byte; runSearch sees to it that the whole term fits below
// 0x10000.
bool matchesAt(const AppState& app, std::int32_t p, const std::vector<std::uint8_t>& term) {
    if (app.document.readByte(p) != term[0]) return false;
    for (std::size_t i = 1; i < term.size(); ++i)
        if (app.document.readByte(p + static_cast<std::int32_t>(i)) != term[i]) return false;
    return true;
}

}  // namespace

// Searches from `start` in one direction; true on a hit. searchMatchAddress is where the
// search stopped either way.
bool runSearch(AppState& app, std::int32_t start, bool forwards) {
    BrowserState& b = app.browser;
    const auto length = static_cast<std::int32_t>(b.searchTerm.size());
    std::int32_t p = start;
    bool hit = false;
    if (forwards) {
        // The step comes before the test, so that a repeated F10 leaves the match it stands on.
        // The last start tried is the last where the whole term fits: 0xFFFE for two bytes.
        while (p < 0x10000 - length) {
            ++p;
            if (matchesAt(app, p, b.searchTerm)) {
                hit = true;
                break;
            }
        }
    } else {
        while (p > MEMORY_START) {
            --p;
            // Starts too near the end for the whole term are passed over: with three bytes, 0xFFFE
            // is skipped and 0xFFFD compared.
            if (p > 0x10000 - length) continue;
            if (matchesAt(app, p, b.searchTerm)) {
                hit = true;
                break;
            }
        }
    }
    b.searchMatchAddress = p;
    return hit;
}

void searchScreen(AppState& app) {
    Console& con = app.console;
    BrowserState& b = app.browser;
    con.setColour(7, 0);
    drawPanel(con);
    SearchMode mode = SearchMode::Hex;
    std::string text;
    int cursor = 1;
    std::int32_t position = b.topAddress;
    bool saidNotFound = false;
    for (;;) {
        Key k = searchTermField(con, text, 14, 47, 32, 32000, cursor);
        if (saidNotFound) {
            con.setColour(7, 0);
            con.writeAt(NOT_FOUND_ROW, 46, std::string(34, ' '));
            saidNotFound = false;
        }
        if (k == key::ENTER) k = key::F10;
        if (k == key::ESC) break;
        if (k == key::F5) {
            mode = mode == SearchMode::Character ? SearchMode::Hex : static_cast<SearchMode>(static_cast<int>(mode) + 1);
            con.writeAt(2, 46, modeTitle(mode));
            continue;
        }
        if (k == key::F6) {
            // The remainder takes 1 to 2, 2 to 3 and 3 back to 1, so this relies on the views
            // being numbered from 1 to 3.
            int next = static_cast<int>(b.viewMode) % 3 + 1;
            b.viewMode = static_cast<ViewMode>(next);
            drawLeftFrame(con, b.viewMode);
            renderPage(app);
            continue;
        }
        // F7 the last match, F8 the one before, F9 the first, F10 (or Enter) the next.
        if (k != key::F7 && k != key::F8 && k != key::F9 && k != key::F10) continue;
        // A refused text can leave some bytes behind, so they go into a local first and
        // b.searchTerm keeps the last good term.
        std::vector<std::uint8_t> term;
        if (!parseSearchTerm(text, mode, term, app.document.annotations)) {
            con.beep();
            continue;
        }
        b.searchTerm = term;
        std::int32_t start = k == key::F7 ? MEMORY_END : k == key::F9 ? MEMORY_START : position;
        bool forwards = k == key::F9 || k == key::F10;
        if (runSearch(app, start, forwards)) {
            position = b.searchMatchAddress;
            int back = b.viewMode == ViewMode::Assembly ? 10 : b.viewMode == ViewMode::Hex ? 13 : 38;
            // The page starts some bytes before the match, to show what leads up to it: in the hex
            // view a hit at 8000 puts 7FF3 at the top. Near the start of memory the top stays at
            // MEMORY_START.
            b.topAddress = std::max(MEMORY_START, position - back);
            renderPage(app);
        } else {
            // Two eighth notes, the second a fourth below the first, and the words under the
            // field until the next key that ends it.
            con.playNotes({{20, 8}, {15, 8}});
            con.setColour(colour::LABEL);
            con.writeAt(NOT_FOUND_ROW, 47, NOT_FOUND);
            con.setColour(7, 0);
            saidNotFound = true;
        }
    }
    b.searchTerm.clear();
    con.moveCursor(1, 1);
    con.showCursor(false);
    con.setCursorShape(7, 8);
    con.setColour(7, 0);
}

}  // namespace qelt

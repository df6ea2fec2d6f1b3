#include "screens/multi_compare.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screens/main_screen.h"
#include "annotations/search_term.h"
#include "files/files.h"
#include "platform/keys.h"
#include "screens/search_term_field.h"
#include "snapshot/compare.h"
#include "snapshot/snapshot_io.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "tui/lists.h"

namespace qelt {

namespace {

constexpr int MAX_COMPARE_FILES = 9;
constexpr int WINDOW_ROWS = 21;

// The name shown of a file: without its extension, in 8 characters; a longer one ends in "~".
using ShownName = std::array<char, 8>;

struct CompareRow {
    ShownName name;    // the name shown
    std::string file;  // the file on disk
    std::string term;
    std::string found;
    int cursor = 1;
};

constexpr ShownName NO_NAME = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

ShownName shownName(const std::string& file) {
    // Names on disk are UTF-8; the screen shows CP437 (a name of ASCII is both).
    const bool ascii = std::all_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string converted = ascii ? std::string() : utf8ToCp437(file);
    const std::string& name = ascii ? file : converted;
    const std::size_t length = name.size() >= 4 ? name.size() - 4 : name.size();
    ShownName shown = NO_NAME;
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i) shown[i] = name[i];
    if (length > 8) shown[7] = '~';
    return shown;
}

// The keys that end a row's field: those of the search term, and a click, which takes the
// row clicked.
bool endsCompareField(Key k) { return endsSearchTerm(k) || k.mouseEvent().has_value(); }

struct CompareScreen {
    AppState& app;
    Console& con;
    std::vector<CompareRow> rows;
    std::size_t fileCount = 0;
    SearchMode mode = SearchMode::Hex;
    int current = 1;
    int first = 1;
    int last = 1;

    explicit CompareScreen(AppState& a) : app(a), con(a.console) {}

    int rowCount() const { return static_cast<int>(rows.size()); }

    void drawFrame() {
        con.setColour(7, 0);
        con.clearScreen();
        static const ScreenFrame frame{
            utf8ToCp437("┌────────┬──────────────────────────────────────────────────────────────┬────┬─┐"),
            utf8ToCp437("│Filename│Data to search for   (Current Mode = HEX)                     │ADDR│ │"),
            utf8ToCp437("├────────┼──────────────────────────────────────────────────────────────┼────┤ │"),
            utf8ToCp437("│        │                                                              │    │ │"),
            utf8ToCp437("└────────┴──────────────────────────────────────────────────────────────┴────┴─┘"),
        };
        frame.draw(con);
    }

    void drawRows() {
        con.setColour(7, 0);
        for (int i = first; i <= last; ++i) {
            const CompareRow& r = rows[static_cast<std::size_t>(i - 1)];
            int screenRow = i - first + 4;
            con.writeAt(screenRow, 2, std::string_view(r.name.data(), r.name.size()));
            con.writeAt(screenRow, 11, padRight(r.term, 62));
            con.writeAt(screenRow, 74, padRight(r.found, 4));
        }
        drawScrollBar(con, 3, 23, 79, first, last, rowCount());
    }

    void resetWindow() {
        current = 1;
        first = 1;
        last = std::min(WINDOW_ROWS, rowCount());
    }

    // The rows of the chosen files, or an empty list after telling the user why not.
    bool checkTerms(std::vector<std::size_t>& chosen, std::vector<std::vector<std::uint8_t>>& patterns) {
        for (std::size_t i = 0; i < fileCount; ++i) {
            CompareRow& r = rows[i];
            if (trim(r.term).empty()) continue;
            std::vector<std::uint8_t> pattern;
            if (!parseSearchTerm(r.term, mode, pattern, app.document.annotations)) {
                con.beep();
                current = static_cast<int>(i) + 1;
                if (current < first) {
                    first = current;
                    last = std::min(rowCount(), first + WINDOW_ROWS - 1);
                } else if (current > last) {
                    last = current;
                    first = std::max(1, last - WINDOW_ROWS + 1);
                }
                drawRows();
                return false;
            }
            chosen.push_back(i);
            patterns.push_back(std::move(pattern));
        }
        if (chosen.size() > static_cast<std::size_t>(MAX_COMPARE_FILES)) {
            con.saveScreen();
            showWaitBox(con, "You may only MultiSearch 9 files", "Press SPACE to continue");
            while (con.readKey() != Key::character(' ')) {
            }
            con.restoreScreen();
            return false;
        }
        if (chosen.empty()) {
            drawRows();  // any labels rewritten by the parser show
            return false;
        }
        return true;
    }

    // The bytes of a chosen file; nullopt, after a box that says why, when it cannot be read.
    std::optional<std::vector<std::uint8_t>> readChosen(const std::string& name) {
        std::string error;
        auto data = readFile(name, &error, MAX_INPUT_FILE);
        if (!data) {
            con.restoreScreen();
            showMessageBox(con, "Cannot read " + screenName(name), error);
        }
        return data;
    }

    // .Z80 files: each file's memory rebuilt by the snapshot reader, compared page by page.
    bool scanZ80(const std::vector<std::string>& names, const std::vector<std::vector<std::uint8_t>>& patterns,
                 std::vector<std::string>& found) {
        std::vector<std::array<std::uint8_t, MEMORY_SIZE>> images;
        for (const auto& name : names) {
            auto data = readChosen(name);
            if (!data) return true;
            // Bytes that no block supplies read as blanks, as a fresh page buffer holds them.
            MemoryImage memory;
            for (std::int32_t a = MEMORY_START; a <= MEMORY_END; ++a) memory.writeByte(a, 0x20);
            const SnapshotReading r = decodeSnapshot(*data, SnapshotFormat::Z80, memory);
            if (r.outcome == LoadOutcome::Refused) {
                showWaitBox(con, "Information", "One or more of the files is not a 48K version 2 file");
                con.flush();
                con.pause(3);
                return false;
            }
            if (r.outcome == LoadOutcome::Failed) {
                con.restoreScreen();
                showMessageBox(con, "Cannot read " + screenName(name), r.error);
                return true;
            }
            images.push_back(memory.bytes());
        }
        for (std::int32_t address : compareImages(images, patterns)) found.push_back(hex4(address));
        return true;
    }

    // Returns false when the whole screen is to be left.
    bool scan() {
        std::vector<std::size_t> chosen;
        std::vector<std::vector<std::uint8_t>> patterns;
        if (!checkTerms(chosen, patterns)) return true;
        con.saveScreen();
        showWaitBox(con, "Scanning files", "Please Wait");
        con.flush();
        std::vector<std::string> names;
        for (std::size_t i : chosen) names.push_back(rows[i].file);
        std::vector<std::string> found;
        bool z80 = toUpper(app.document.snapshot.snapshotExtension) == ".Z80";
        if (z80) {
            if (!scanZ80(names, patterns, found)) return false;
        } else {
            std::vector<std::vector<std::uint8_t>> files;
            for (const auto& name : names) {
                auto data = readChosen(name);
                if (!data) return true;
                files.push_back(std::move(*data));
            }
            const auto stop = [&] { return con.checkKey() == key::ESC; };
            for (std::int32_t address : compareSnaFiles(files, patterns, stop)) found.push_back(hex4(address));
        }
        for (auto& r : rows) r.found.clear();
        while (rows.size() < found.size()) rows.push_back(CompareRow{NO_NAME, "", "", "", 1});
        for (std::size_t i = 0; i < found.size(); ++i) rows[i].found = found[i];
        resetWindow();
        con.restoreScreen();
        drawRows();
        return true;
    }

    // A key that would end the term field, on a row that has no field: the cursor stands in
    // the row's ADDR cell, and keys that would edit a term are ignored.
    Key keyWithoutField() {
        for (;;) {
            con.moveCursor(current - first + 4, 74);
            con.showCursor(true);
            const Key k = con.waitKey();
            if (!endsCompareField(k)) continue;
            con.moveCursor(1, 1);
            con.showCursor(false);
            return k;
        }
    }

    void run() {
        // Sorted by the names shown: each is eight characters, compared as one number, with the
        // folder's order between equal ones.
        std::vector<std::string> files = listFilesWithExtension(".", app.document.snapshot.snapshotExtension);
        struct Order {
            std::uint64_t key;
            std::uint32_t index;
            ShownName name;
            bool operator<(const Order& o) const { return key != o.key ? key < o.key : index < o.index; }
        };
        std::vector<Order> order;
        order.reserve(files.size());
        for (const std::string& f : files) {
            const ShownName name = shownName(f);
            std::uint64_t key = 0;
            for (char c : name) key = key << 8 | static_cast<unsigned char>(c);
            order.push_back({key, static_cast<std::uint32_t>(order.size()), name});
        }
        std::sort(order.begin(), order.end());
        rows.reserve(files.size());
        for (const Order& o : order) rows.push_back(CompareRow{o.name, std::move(files[o.index]), "", "", 1});
        fileCount = rows.size();
        drawFrame();
        resetWindow();
        drawRows();
        for (;;) {
            Key k = key::ESC;
            if (current <= static_cast<int>(fileCount)) {
                CompareRow& r = rows[static_cast<std::size_t>(current - 1)];
                k = searchTermField(con, r.term, current - first + 4, 11, 62, 0, r.cursor, endsCompareField);
            } else {
                // A row below the last file (or an empty folder) has no term to edit; the
                // keys that move, switch the mode, scan and leave still work, so that every
                // found address can be scrolled into view.
                k = keyWithoutField();
            }
            if (k == key::ESC) break;
            if (auto m = k.mouseEvent()) {
                // A click on a row shown makes it the current row.
                const int i = first + m->row - 4;
                if (m->row >= 4 && i <= last && m->column > 1 && m->column < 79) current = i;
                continue;
            }
            if (k == key::F5) {
                mode = mode == SearchMode::Character ? SearchMode::Hex
                                                     : static_cast<SearchMode>(static_cast<int>(mode) + 1);
                const char* word = mode == SearchMode::Hex       ? "HEX)          "
                                   : mode == SearchMode::Decimal ? "DECIMAL)      "
                                                                 : "ASCII)        ";
                con.writeAt(2, 48, word);
            } else if (k == key::ENTER || k == key::DOWN) {
                if (current < rowCount()) {
                    ++current;
                    if (current > last) {
                        ++first;
                        ++last;
                        drawRows();
                    }
                }
            } else if (k == key::UP) {
                if (current > 1) {
                    --current;
                    if (current < first) {
                        --first;
                        --last;
                        drawRows();
                    }
                }
            } else if (k == key::F10) {
                if (!scan()) break;
            }
        }
        drawMainFrame(app);
        renderPage(app);
    }
};

}  // namespace

void multiCompareScreen(AppState& app) {
    CompareScreen screen(app);
    screen.run();
}

}  // namespace qelt

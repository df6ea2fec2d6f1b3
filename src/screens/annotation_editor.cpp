// The annotation editor of key D: an overview of the three tables in the left pane, and
// pickers and entry forms to add, edit and delete entries.
#include <algorithm>

#include "annotations/tables.h"
#include "screens/annotation_editor.h"
#include "screens/trace_screen.h"
#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "tui/input_field.h"
#include "tui/lists.h"

namespace qelt {

namespace {

constexpr int OVERVIEW_WIDTH = 40;
constexpr int OVERVIEW_ROWS = 23;  // rows 2-24

struct Overview : ScrollWindow {
    std::vector<std::string> lines;
    int count() const { return static_cast<int>(lines.size()); }
};

// The overview rebuilt from the tables and shown from its first line. `atLeastOneLine` keeps
// an empty listing as one empty line (as on entry), so that the scroll bar has a line to show.
void resetOverview(Overview& ov, const AnnotationTables& tables, bool atLeastOneLine) {
    ov.lines = buildAnnotationListing(tables, OVERVIEW_WIDTH);
    if (ov.lines.empty() && atLeastOneLine) ov.lines.emplace_back();
    ov.rows = OVERVIEW_ROWS;
    ov.reset(ov.count());
}

void drawOverview(Console& con, const Overview& ov) {
    con.setColour(7, 0);
    for (int i = ov.top; i <= ov.bottom; ++i)
        con.writeAt(i - ov.top + 2, 2, padRight(ov.lines[static_cast<std::size_t>(i - 1)], 41));
    drawScrollBar(con, 3, 23, 44, ov.top, ov.bottom, ov.count());
}

void drawFrame(Console& con, bool traced) {
    con.setColour(7, 0);
    drawNarrowListFrame(con);
    // The key lines stand over the main screen's help: its rows 21-24 (and 20 for a trace's
    // key) are blanked first, so that no end of a longer help line is left beside them.
    for (int row = traced ? 20 : 21; row <= 24; ++row) con.writeAt(row, 46, std::string(34, ' '));
    con.setColour(colour::KEY_LETTER);
    if (traced) con.writeAt(20, 48, "T : Descriptions from the trace");
    con.writeAt(21, 48, "A : Add Address Label");
    con.writeAt(22, 48, "C : Add Code Description");
    con.writeAt(23, 48, "D : Add Data Description");
    con.writeAt(24, 48, "Del : Delete    E : Edit");
    con.setColour(7, 0);
}

// Moves the overview for a scrolling key; true when it moved.
bool scrollOverview(Overview& ov, Key k) { return ov.scroll(k, ov.count()) != ScrollWindow::Moved::No; }

// The form for an address label. `address` and `label` hold the texts to start with and,
// when it returns true, the accepted entry.
bool labelForm(Console& con, std::string& address, std::string& label, bool editing) {
    drawBox(con, 1, 18, 80, 25, 1, 7, 0);
    con.writeAt(20, 3, "Address : ");
    con.writeAt(23, 3, "Label   : ");
    drawBox(con, 13, 19, 18, 21, 1, 7, 0);
    drawBox(con, 13, 22, 24, 24, 1, 7, 0);
    // A label read from a file may be longer than the field; only what fits is shown.
    if (editing) con.writeAt(23, 14, label.substr(0, 10));
    for (;;) {
        inputField(con, address, 20, 14, 4, 4, false, false, false, 7, 0);
        if (address.empty()) return false;
        inputField(con, label, 23, 14, 10, 10, false, false, false, 7, 0);
        if (label.empty()) return false;
        address = toUpper(address);
        if (auto stored = normaliseLabelAddress(address)) {
            address = *stored;
            return true;
        }
        con.beep();
    }
}

// The form for a code or data description, as labelForm.
bool descriptionForm(Console& con, AnnotationKind kind, std::string& range, std::string& description,
                     bool editing) {
    drawBox(con, 1, 18, 80, 25, 1, 7, 0);
    con.writeAt(20, 3, "Address Range : ");
    con.writeAt(20, 31,
                kind == AnnotationKind::Code ? "for Code block description" : "for Data block description");
    con.writeAt(23, 3, "Description   : ");
    drawBox(con, 19, 19, 29, 21, 1, 7, 0);
    drawBox(con, 19, 22, 79, 24, 1, 7, 0);
    if (editing) con.writeAt(23, 20, description.substr(0, 24));
    for (;;) {
        inputField(con, range, 20, 20, 9, 9, false, false, false, 7, 0);
        if (range.empty()) return false;
        // The file keeps a text's length in one byte, so the field takes no more than that.
        inputField(con, description, 23, 20, 59, static_cast<int>(MAX_ANNOTATION_TEXT), false, false, false,
                   7, 0);
        if (description.empty()) return false;
        range = toUpper(range);
        if (auto stored = normaliseDescriptionRange(range)) {
            range = *stored;
            return true;
        }
        con.beep();
    }
}

// The entry form for a table, started with (first, second); true when it was accepted.
bool entryForm(Console& con, AnnotationKind kind, std::string& first, std::string& second, bool editing) {
    if (kind == AnnotationKind::Label) return labelForm(con, first, second, editing);
    return descriptionForm(con, kind, first, second, editing);
}

// The text of an entry (its label or description).
std::string* entryText(AnnotationTables& t, const PickerEntry& e) {
    const auto i = static_cast<std::size_t>(e.index);
    switch (e.kind) {
        case AnnotationKind::Label: return &t.addressLabels[i].label;
        case AnnotationKind::Code: return &t.codeDescriptions[i].description;
        case AnnotationKind::Data: return &t.dataDescriptions[i].description;
    }
    return nullptr;
}

// Offers the picker until Esc; `act` handles each chosen entry. The picker is rebuilt from
// the tables before every offer, so after a deletion each row still stands for its own
// entry. An empty picker ends it as Esc does.
template <typename Act>
void pickEntries(Console& con, AnnotationTables& tables, Act act) {
    for (;;) {
        std::vector<PickerEntry> entries;
        std::vector<std::string> rows = buildPickerRows(tables, &entries);
        if (rows.empty()) return;
        const int chosen = chooseFromList(con, rows);
        if (chosen < 1 || chosen > static_cast<int>(rows.size())) return;
        act(entries[static_cast<std::size_t>(chosen - 1)]);
    }
}

// After the pickers: the overview from its first line, and the rows below it blank.
void redrawAfterPicker(Console& con, Overview& ov, const AnnotationTables& tables) {
    resetOverview(ov, tables, false);
    con.setColour(7, 0);
    for (int i = ov.top; i <= ov.bottom; ++i)
        con.writeAt(i - ov.top + 2, 2, padRight(ov.lines[static_cast<std::size_t>(i - 1)], 41));
    for (int row = ov.bottom + 2; row <= 24; ++row) con.writeAt(row, 2, std::string(41, ' '));
    drawScrollBar(con, 3, 23, 44, ov.top, ov.bottom, ov.count());
}

void deleteEntries(Console& con, AnnotationTables& tables, Overview& ov) {
    con.saveScreen();
    pickEntries(con, tables, [&](const PickerEntry& entry) {
        drawBox(con, 25, 10, 55, 16, 2, 12, colour::MESSAGE_BOX);
        con.setColour(14, colour::MESSAGE_BOX);
        con.writeAt(12, 31, "Delete this item ?");
        con.setColour(15, colour::MESSAGE_BOX);
        con.writeAt(14, 31, "Press Y to confirm");
        con.setColour(7, 0);
        if (con.waitKey().isLetter('Y')) deleteAnnotation(tables, entry.kind, entry.index);
    });
    con.restoreScreen();
    redrawAfterPicker(con, ov, tables);
}

void editEntries(Console& con, AnnotationTables& tables, Overview& ov) {
    con.saveScreen();
    pickEntries(con, tables, [&](const PickerEntry& entry) {
        std::string place = entryPlace(tables, entry.kind, entry.index);
        std::string text = *entryText(tables, entry);
        if (entryForm(con, entry.kind, place, text, true)) {
            setEntryPlace(tables, entry.kind, entry.index, place);
            *entryText(tables, entry) = std::move(text);
        }
    });
    con.restoreScreen();
    redrawAfterPicker(con, ov, tables);
}

void addEntry(Console& con, AnnotationTables& tables, Overview& ov, AnnotationKind kind) {
    if (annotationCount(tables, kind) >= MAX_ANNOTATIONS) {
        con.beep();
        return;
    }
    std::string first;
    std::string second;
    con.saveScreen();
    const bool accepted = entryForm(con, kind, first, second, false);
    con.restoreScreen();
    if (!accepted) return;
    addAnnotation(tables, kind, std::move(first), std::move(second));
    resetOverview(ov, tables, true);
    drawOverview(con, ov);
}

}  // namespace

void annotationEditor(AppState& app) {
    Console& con = app.console;
    AnnotationTables& tables = app.document.annotations;
    // The editor saves the screen for its own boxes, which replaces the caller's copy; the
    // screen it found is put back, and saved again, before it returns.
    const Console::ScreenCopy entryScreen = con.copyScreen();

    drawFrame(con, app.trace != nullptr);
    Overview ov;
    resetOverview(ov, tables, true);
    drawOverview(con, ov);

    for (;;) {
        const Key k = con.readKey();
        if (k.empty()) continue;
        if (k == key::ESC) break;
        if (k == key::DEL || k == key::BACKSPACE) {
            if (annotationTotal(tables) > 0) deleteEntries(con, tables, ov);
        } else if (k.isLetter('E')) {
            if (annotationTotal(tables) > 0) editEntries(con, tables, ov);
        } else if (k.isLetter('A')) {
            addEntry(con, tables, ov, AnnotationKind::Label);
        } else if (k.isLetter('C')) {
            addEntry(con, tables, ov, AnnotationKind::Code);
        } else if (k.isLetter('D')) {
            addEntry(con, tables, ov, AnnotationKind::Data);
        } else if (k.isLetter('T') && app.trace) {
            if (proposeFromTrace(app)) {
                resetOverview(ov, tables, true);
                drawOverview(con, ov);
            }
        } else if (scrollOverview(ov, k)) {
            drawOverview(con, ov);
        }
    }

    con.putScreen(entryScreen);
    con.setColour(7, 0);
    con.saveScreen();
}

}  // namespace qelt

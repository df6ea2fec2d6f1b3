/*
 * Moves the page to an address that an instruction, a memory word or a chosen reference gives, and
 * remembers the places left so that they can be returned to. The follow and the reference list
 * both end in goToAddress, which pushes the current place on the history, and goBack pops it. The
 * functions change the browser state and leave drawing the page to the caller, who has to act on
 * the returned Redraw value. A ROM address never becomes the top address here; it gets a note
 * instead.
 */
#include "screens/follow.h"

#include <algorithm>

#include "screens/main_screen.h"
#include "annotations/address_labels.h"
#include "tables/rom_labels.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "tui/input_field.h"
#include "tui/lists.h"
#include "z80/format.h"

namespace qelt {

namespace {

constexpr int PANEL_COLUMN = 46;
constexpr std::size_t LIST_WIDTH = 76;

// A ROM target: its routine's name (or its address) in the note rows, the name in the ROM
// colour and broken at a blank where it is longer than one row.
void showRomTarget(Console& con, std::int32_t address) {
    // Without a name the heading row stands alone, because the loop below then has nothing to
    // split.
    const auto name = romRoutineName(address);
    std::vector<NoteLine> lines{{"ROM " + hex4(address) + (name ? ":" : ", not in the snapshot"), 7}};
    std::string_view rest = name.value_or("");
    // Whatever is left of the name when the note rows are full is dropped.
    while (!rest.empty() && lines.size() < static_cast<std::size_t>(NOTE_ROWS)) {
        std::size_t cut = rest.size();
        if (cut > static_cast<std::size_t>(NOTE_WIDTH)) {
            // The search includes index NOTE_WIDTH itself, so a word that ends exactly at the
            // row's edge stays whole. With no usable blank the word is cut at the full width; a
            // cut of 0 would add an empty row and take nothing off the name.
            cut = rest.rfind(' ', NOTE_WIDTH);
            if (cut == std::string_view::npos || cut == 0) cut = NOTE_WIDTH;
        }
        lines.push_back({std::string(rest.substr(0, cut)), colour::ROM.foreground});
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    showNote(con, lines);
}

// The description of the first data range that holds `address`, if any.
const RangeDescription* dataRangeOf(const AnnotationTables& tables, std::int32_t address) {
    // Both ends of a range belong to it, and where ranges overlap the earlier entry in the table
    // wins.
    for (const RangeDescription& entry : tables.dataDescriptions) {
        if (address >= entry.start && address <= entry.end) return &entry;
    }
    return nullptr;
}

}  // namespace

Redraw goToAddress(AppState& app, std::int32_t address) {
    // A ROM address returns before the history is touched, so a later Backspace is not spent on a
    // move that never happened.
    if (address < MEMORY_START) {
        app.console.beep();
        showRomTarget(app.console, address);
        return Redraw::Nothing;
    }
    BrowserState& b = app.browser;
    // A full history gives up its oldest place, so Backspace can undo at most the last
    // HISTORY_LIMIT moves.
    if (b.history.size() == BrowserState::HISTORY_LIMIT) b.history.erase(b.history.begin());
    // The place must be stored before topAddress is overwritten.
    b.history.push_back({b.topAddress, b.viewMode});
    b.topAddress = address;
    return Redraw::Page;
}

Redraw toggleFullDecoding(AppState& app) {
    app.browser.fullDecoding = !app.browser.fullDecoding;
    // The frame is drawn again too, because the help panel shows the setting as On or Off.
    return Redraw::FrameAndPage;
}

Redraw followTopRow(AppState& app) {
    Console& con = app.console;
    const BrowserState& b = app.browser;
    std::optional<std::int32_t> target;
    if (b.viewMode == ViewMode::Assembly) {
        // Decoding with the page's own options makes the target that of the instruction the top
        // row shows.
        target = followTarget(decodeInstruction(app.document.memory, b.topAddress, b.decodeOptions()));
    } else {
        target = app.document.readWord(b.topAddress);
    }
    if (!target) {
        con.beep();
        return Redraw::Nothing;
    }
    return goToAddress(app, *target);
}

Redraw goBack(AppState& app) {
    BrowserState& b = app.browser;
    if (b.history.empty()) {
        app.console.beep();
        return Redraw::Nothing;
    }
    // Copied, not referenced, because pop_back destroys the element.
    const BrowserState::Place place = b.history.back();
    b.history.pop_back();
    b.topAddress = place.topAddress;
    // The frame differs between view modes, so it needs drawing again only when the mode changes.
    if (place.viewMode == b.viewMode) return Redraw::Page;
    b.viewMode = place.viewMode;
    return Redraw::FrameAndPage;
}

// Row 0 is the heading and references[i] becomes row i + 1; crossReferences relies on this order
// to turn a chosen row back into an address.
std::vector<std::string> referenceRows(const AppState& app, std::int32_t target,
                                       const std::vector<CrossReference>& references) {
    const AddressLabels labels(app.document.annotations);
    std::string heading = "References to " + hex4(target);
    if (const std::string* label = labels.find(target)) heading += " " + printable(*label);
    if (target < MEMORY_START) {
        if (auto name = romRoutineName(target)) heading += " " + std::string(*name);
    }
    heading += ": " + std::to_string(references.size());
    std::vector<std::string> rows;
    rows.reserve(references.size() + 1);
    rows.push_back(heading.substr(0, LIST_WIDTH));
    std::string text;
    for (const CrossReference& r : references) {
        const DecodedInstruction d =
            decodeInstruction(app.document.memory, r.from, app.browser.decodeOptions());
        text.clear();
        appendInstructionText(text, d, labels, app.browser.formatStyle(true));
        // The fixed columns take 4 + 2 + 40 + 2 + 13 = 61 cells, which leaves 15 for the notes
        // that follow before the row is cut.
        std::string row =
            hex4(r.from) + "  " + padRight(text, 40) + "  " + padRight(referenceKindName(r), 13);
        if (r.inside) row += "  inside " + hex4(*r.inside);
        if (const RangeDescription* data = dataRangeOf(app.document.annotations, r.from))
            row += "  data: " + printable(data->description);
        rows.push_back(row.size() > LIST_WIDTH ? row.substr(0, LIST_WIDTH) : row);
    }
    return rows;
}

std::vector<std::string> runtimeReferenceRows(const AppState& app, const std::vector<RuntimeReference>& references) {
    // Indexed by the numeric value of r.kind, so the order must match that enumeration.
    static constexpr const char* KINDS[] = {"read", "write", "jump", "call", "return"};
    const AddressLabels labels(app.document.annotations);
    std::vector<std::string> rows;
    std::string text;
    for (const RuntimeReference& r : references) {
        std::string row;
        // This value marks a source without an address, so it must be tested before anything is
        // decoded. "INT" and its blanks fill the six cells that an address and its gap take in the
        // other rows.
        if (r.from == FROM_INTERRUPT) {
            row = "INT   " + padRight("the interrupt", 40);
        } else {
            const DecodedInstruction d = decodeInstruction(
                app.document.memory, static_cast<std::int32_t>(r.from), app.browser.decodeOptions());
            text.clear();
            appendInstructionText(text, d, labels, app.browser.formatStyle(true));
            row = hex4(static_cast<std::int32_t>(r.from)) + "  " + padRight(text, 40);
        }
        row += "  " + padRight(std::string("ran: ") + KINDS[static_cast<std::size_t>(r.kind)], 13) + "  " +
               std::to_string(r.count) + (r.count == 1 ? " time" : " times");
        rows.push_back(row.substr(0, LIST_WIDTH));
    }
    return rows;
}

// The static references come from scanning memory and the run-time ones from the trace's counters;
// both are joined in one list and told apart again by index.
Redraw crossReferences(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    con.writeAt(22, PANEL_COLUMN, "Refs to :         (0000 -> FFFF)");
    std::string text;
    const bool entered = promptField(con, text, 22, 57, 4, 4, true, 7, 0);
    con.setColour(7, 0);
    con.writeAt(21, PANEL_COLUMN, std::string(17, ' '));
    // The prompt is 32 characters long, and it is cleared before the result is tested so that
    // leaving the field also removes it.
    con.writeAt(22, PANEL_COLUMN, std::string(32, ' '));
    con.writeAt(23, PANEL_COLUMN, std::string(17, ' '));
    if (!entered) return Redraw::Nothing;
    std::int32_t target = app.browser.topAddress;
    if (!trim(text).empty()) {
        target = parseHex(text);
        // A negative result is read as a 16-bit value: -1 becomes 65535.
        if (target < 0) target += 65536;
        target = std::clamp(target, 0, MEMORY_END);
    }
    const std::vector<CrossReference> references =
        findReferences(app.document.memory, target, app.browser.decodeOptions());
    const std::vector<RuntimeReference> ran =
        app.trace ? app.trace->counters->referencesTo(static_cast<std::uint16_t>(target)) : std::vector<RuntimeReference>{};
    if (references.empty() && ran.empty()) {
        std::string what = hex4(target);
        if (auto name = romRoutineName(target)) what += " (" + std::string(*name) + ")";
        showMessageBox(con, "Cross-references", "No references to " + what);
        return Redraw::Nothing;
    }
    std::vector<std::string> rows = referenceRows(app, target, references);
    if (app.trace) {
        // The heading may already fill the row, so it is cut again after the addition.
        rows[0] = (rows[0] + ", at run time " + std::to_string(ran.size())).substr(0, LIST_WIDTH);
        for (std::string& row : runtimeReferenceRows(app, ran)) rows.push_back(std::move(row));
    }
    con.saveScreen();
    // The highlight starts on the first reference, below the heading.
    const int chosen = chooseFromList(con, rows, 2);
    con.setColour(7, 0);
    // The screen comes back before goToAddress runs, since restoring it later would wipe the note
    // for a ROM address.
    con.restoreScreen();
    // Row 1 is the heading; the run-time references follow the others.
    if (chosen < 2) return Redraw::Nothing;
    // With 3 static references, row 2 gives index 0, and row 5 gives index 3, which is ran[0].
    const std::size_t index = static_cast<std::size_t>(chosen - 2);
    std::int32_t from = 0;
    if (index < references.size()) {
        from = references[index].from;
    } else {
        const RuntimeReference& r = ran[index - references.size()];
        // An interrupt has no instruction address to go to.
        if (r.from == FROM_INTERRUPT) {
            con.beep();
            return Redraw::Nothing;
        }
        from = static_cast<std::int32_t>(r.from);
    }
    return goToAddress(app, from);
}

}  // namespace qelt

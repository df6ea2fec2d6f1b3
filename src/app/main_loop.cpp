#include "app/main_loop.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "annotations/annotations.h"
#include "screens/main_screen.h"
#include "files/files.h"
#include "platform/keys.h"
#include "report/report.h"
#include "screens/search.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "tui/file_picker.h"
#include "tui/hex_dec.h"
#include "tui/input_field.h"
#include "screens/disassembly_screens.h"
#include "screens/follow.h"
#include "screens/annotation_editor.h"
#include "screens/output_options.h"
#include "screens/spectrum_screens.h"

namespace qelt {

namespace {

int stepFor(ViewMode mode) {
    switch (mode) {
        case ViewMode::Hex: return 13;
        case ViewMode::Dump: return 38;
        default: return 1;
    }
}

// The snapshot's name in upper case, without its folder: a path would run over the boxes.
std::string upperName(const AppState& app) { return screenName(app.snapshot.snapshotFileName); }

// Runs a feature that draws over the main screen, between a save and a restore.
template <typename Feature>
void overMainScreen(AppState& app, Feature feature) {
    app.console.saveScreen();
    feature();
    app.console.setColour(7, 0);
    app.console.restoreScreen();
}

}  // namespace

LoadSequenceResult loadSequence(AppState& app) {
    Console& con = app.console;
    LoadResult result = loadFromSnapshot(app);
    if (result.outcome == LoadOutcome::Refused) {
        showWaitBox(con, "Information", "Sorry, QELT will currently only read 48K version 2 files");
        con.flush();
        con.pause(3);
        return LoadSequenceResult::Refused;
    }
    if (result.outcome == LoadOutcome::Failed) {
        showMessageBox(con, "Cannot read " + upperName(app), result.error);
        return LoadSequenceResult::Refused;
    }
    std::string dscProblem =
        loadDescriptionFile(app.annotations, descriptionFileName(app.snapshot.snapshotFileName));
    BrowserState& b = app.browser;
    b.viewMode = ViewMode::Assembly;
    b.dumpFilter = false;
    b.searchTerm.clear();
    drawMainFrame(app);
    b.topAddress = MEMORY_START;
    renderPage(app);
    if (!dscProblem.empty()) showMessageBox(con, "Description file", dscProblem);
    return LoadSequenceResult::Loaded;
}

std::vector<NoteLine> saveSequence(AppState& app) {
    Console& con = app.console;
    const bool annotated = annotationTotal(app.annotations) > 0;
    con.saveScreen();
    showWaitBox(con, "Saving " + upperName(app), "Please Wait");
    con.flush();
    const std::string snapshotError = saveSnapshot(app);
    if (snapshotError.empty()) app.snapshot.unsavedChanges = false;
    // The annotations have a file of their own, written even when the snapshot could not be
    // (a read-only snapshot): F2 is the only way they are kept.
    const std::string error =
        saveDescriptionFile(app.annotations, descriptionFileName(app.snapshot.snapshotFileName));
    con.restoreScreen();
    if (!snapshotError.empty()) showMessageBox(con, "Not saved: " + upperName(app), snapshotError);
    const std::string dscName = screenName(descriptionFileName(app.snapshot.snapshotFileName));
    // "Saved without ..." means the file was written but an entry could not go in it.
    if (error.rfind("Saved without", 0) == 0)
        showMessageBox(con, "Description file " + dscName, error);
    else if (!error.empty())
        showMessageBox(con, "Description file not saved: " + dscName, error);

    // What was written, for the note under the key help.
    const bool dscWritten = annotated && (error.empty() || error.rfind("Saved without", 0) == 0);
    const std::string snaName = upperName(app);
    if (snapshotError.empty() && dscWritten) return noteLines("Saved " + snaName, "and " + dscName, NOTE_DONE);
    std::vector<NoteLine> note;
    if (snapshotError.empty())
        note.push_back({"Saved " + snaName, NOTE_DONE});
    else
        note.push_back({"Not saved: " + snaName, NOTE_FAILED});
    if (dscWritten)
        note.push_back({"Saved " + dscName, NOTE_DONE});
    else if (annotated)
        note.push_back({"Not saved: " + dscName, NOTE_FAILED});
    return note;
}

std::vector<NoteLine> reportNote(const ReportOutcome& outcome) {
    const std::string name = screenName(outcome.path);
    if (!outcome.error.empty()) return noteLines("Report not written:", name, NOTE_FAILED);
    return noteLines("Wrote " + name, "(" + std::to_string(outcome.bytes) + " bytes)", NOTE_DONE);
}

void jumpPrompt(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    con.writeAt(22, 46, "Jump to :         (4000 -> FFFF)");
    std::string text;
    inputField(con, text, 22, 57, 4, 4, false, false, true, 7, 0);
    con.setColour(7, 0);
    con.writeAt(21, 46, std::string(17, ' '));
    con.writeAt(22, 46, std::string(32, ' '));
    con.writeAt(23, 46, std::string(17, ' '));
    if (trim(text).empty()) return;
    std::int32_t value = parseHex(text);
    if (value < 0) value += 65536;
    app.browser.topAddress = std::clamp(value, MEMORY_START, MEMORY_END);
    renderPage(app);
}

MainLoopEnd mainLoop(AppState& app) {
    Console& con = app.console;
    BrowserState& b = app.browser;
    for (;;) {
        std::string k = con.readKey();
        if (k.empty()) continue;
        // A note of what F2 or the report wrote stays until this key.
        if (noteShown(con)) clearNote(con);
        if (auto m = key::mouseEvent(k)) {
            // A click on a data row makes it the top row; on the help panel it is the key of
            // the command clicked.
            if (m->row >= 4 && m->row <= 24 && m->column < 46) {
                if (rowShowsAddress(con, m->row) && m->row != 4) {
                    b.topAddress = rowAddress(con, m->row);
                    renderPage(app);
                }
                continue;
            }
            k = helpKeyAt(app, m->row, m->column);
            if (k.empty()) continue;
        }
        if (k == key::ENTER) {
            followTopRow(app);
            continue;
        }
        if (k == key::BACKSPACE) {
            goBack(app);
            continue;
        }
        const int scan = key::scanCode(k);
        const int step = stepFor(b.viewMode);
        switch (scan) {
            case 62:  // F4: revert to the file on disk
                if (app.snapshot.unsavedChanges && askYesNo(con, "Are you sure?", "Any changes will be lost")) {
                    if (loadSequence(app) == LoadSequenceResult::Refused) return MainLoopEnd::Restart;
                }
                continue;
            case 61: {  // F3: another file
                if (app.snapshot.unsavedChanges &&
                    !askYesNo(con, "Unsaved changes", "Do you really want to load?"))
                    continue;
                con.saveScreen();
                std::string chosen = pickFile(con, app.snapshot.snapshotExtension);
                con.restoreScreen();
                if (chosen == "ESC") continue;
                app.snapshot.snapshotFileName = chosen;
                if (loadSequence(app) == LoadSequenceResult::Refused) return MainLoopEnd::Restart;
                continue;
            }
            case 60:
            case 68:
                showNote(con, saveSequence(app));
                continue;
            case 113:
            case 45:
                if (app.snapshot.unsavedChanges &&
                    !askYesNo(con, "Unsaved changes", "Do you really want to exit?"))
                    continue;
                con.setColour(7, 0);
                con.clearScreen();
                return MainLoopEnd::Quit;
            case 72:
            case 75:
                if (b.topAddress > MEMORY_START) {
                    b.topAddress = std::max(MEMORY_START, rowAddress(con, 4) - step);
                    renderPage(app);
                }
                continue;
            case 77:
                if (b.topAddress < MEMORY_END) {
                    b.topAddress = std::min(MEMORY_END, rowAddress(con, 4) + step);
                    renderPage(app);
                }
                continue;
            case 80:
                if (b.topAddress < MEMORY_END && rowShowsAddress(con, 5)) {
                    b.topAddress = rowAddress(con, 5);
                    renderPage(app);
                }
                continue;
            case 81:
                if (b.topAddress < MEMORY_END && rowShowsAddress(con, 24)) {
                    b.topAddress = rowAddress(con, 24);
                    renderPage(app);
                }
                continue;
            case 73:
                if (b.topAddress > MEMORY_START) {
                    if (b.viewMode == ViewMode::Assembly)
                        b.topAddress = std::max(MEMORY_START, b.topAddress - 21);
                    else
                        b.topAddress = std::max(MEMORY_START, rowAddress(con, 4) - 20 * step);
                    renderPage(app);
                }
                continue;
            default: break;
        }
        if (scan >= 0 || k.size() != 1) continue;
        switch (std::toupper(static_cast<unsigned char>(k[0]))) {
            case 'J': jumpPrompt(app); break;
            case 'I': toggleFullDecoding(app); break;
            case 'R': crossReferences(app); break;
            case 'S':
                searchScreen(app);
                drawMainFrame(app);
                renderPage(app);
                break;
            case 'P':
                pokeEditor(app);
                renderPage(app);
                break;
            case 'C': multiCompareScreen(app); break;
            case 'V': {
                ViewMode before = b.viewMode;
                chooseViewMode(app);
                if (b.viewMode != before) {
                    drawMainFrame(app);
                    renderPage(app);
                }
                break;
            }
            case 'F':
                if (b.viewMode == ViewMode::Dump) {
                    b.dumpFilter = !b.dumpFilter;
                    renderPage(app);
                }
                break;
            case 'Z': overMainScreen(app, [&] { opcodeLookup(con, b.fullDecoding); }); break;
            case 'Y': overMainScreen(app, [&] { showSystemVariables(app); }); break;
            case 'B': overMainScreen(app, [&] { showBasicProgram(app); }); break;
            case 'M': overMainScreen(app, [&] { showMemoryMap(app); }); break;
            case 'L': overMainScreen(app, [&] { showBasicVariables(app); }); break;
            case 'O': {
                std::optional<ReportOutcome> report;
                overMainScreen(app, [&] { report = showOutputOptions(app); });
                if (report) showNote(con, reportNote(*report));
                break;
            }
            case 'G': overMainScreen(app, [&] { showUserGraphics(app); }); break;
            case 'H': overMainScreen(app, [&] { hexDecConverter(con); }); break;
            case 'D':
                overMainScreen(app, [&] { annotationEditor(app); });
                renderPage(app);
                break;
            case 'E': overMainScreen(app, [&] { showExpandedView(app); }); break;
            case 'X': overMainScreen(app, [&] { showScreen(app); }); break;
            default: break;
        }
    }
}

}  // namespace qelt

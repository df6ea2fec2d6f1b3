#include "app/main_loop.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "files/beside_snapshot.h"
#include "screens/main_screen.h"
#include "files/files.h"
#include "platform/keys.h"
#include "report/report.h"
#include "screens/search_screen.h"
#include "screens/poke.h"
#include "screens/multi_compare.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tables/text.h"
#include "tui/boxes.h"
#include "tui/file_picker.h"
#include "tui/hex_dec.h"
#include "tui/input_field.h"
#include "screens/expanded_view.h"
#include "screens/opcode_lookup.h"
#include "screens/follow.h"
#include "screens/annotation_editor.h"
#include "screens/output_options.h"
#include "screens/spectrum_screens.h"
#include "screens/trace_screen.h"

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
std::string upperName(const AppState& app) { return screenName(app.document.snapshot.snapshotFileName); }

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
    LoadResult result = loadFromSnapshot(app.document.memory, app.document.snapshot);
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
    std::string dscProblem = loadDescriptionFile(app.document.annotations,
                                                 descriptionFileName(app.document.snapshot.snapshotFileName),
                                                 &app.descriptionAsRead);
    BrowserState& b = app.browser;
    app.trace.reset();  // it ran the snapshot that was here
    b.viewMode = ViewMode::Assembly;
    b.dumpFilter = false;
    b.searchTerm.clear();
    b.history.clear();  // the places Backspace goes back to were in the snapshot before
    drawMainFrame(app);
    b.topAddress = MEMORY_START;
    renderPage(app);
    if (!dscProblem.empty()) showMessageBox(con, "Description file", dscProblem);
    return LoadSequenceResult::Loaded;
}

namespace {

// The description file's bytes now (nullopt when there is none, or it cannot be read).
std::optional<std::vector<std::uint8_t>> descriptionBytesNow(const std::string& fileName) {
    const std::optional<std::string> found = findFileAnyCase(fileName);
    return found ? readFile(*found, nullptr, MAX_INPUT_FILE) : std::nullopt;
}

enum class OnDisk { Merge, Overwrite, Keep };

// Another program wrote the description file after it was read here: what to do with it.
OnDisk askAboutChangedFile(Console& con, const std::string& dscName) {
    static constexpr Answer ANSWERS[] = {{'M', "Merge", 24}, {'O', "Overwrite", 36}, {'K', "Keep", 52}};
    const std::size_t answer = askChoice(con, dscName + " was changed on disk",
                                         "by another program after it was read here",
                                         "Merge adds its new entries to yours", ANSWERS, 2);
    return answer == 0 ? OnDisk::Merge : answer == 1 ? OnDisk::Overwrite : OnDisk::Keep;
}

// Writes the description file under the lock of its folder, unless another program changed it
// since it was last read or written here: then the user chooses to merge what it added into
// the tables (which then go on with it), to write over it, or to keep it as it is.
struct DescriptionSave {
    std::string error;  // "" or what saveDescriptionFile returned
    bool kept = false;
    bool merged = false;
};

DescriptionSave saveDescription(AppState& app) {
    DescriptionSave outcome;
    const std::string fileName = descriptionFileName(app.document.snapshot.snapshotFileName);
    for (;;) {
        {
            const FolderLock lock(fileName);
            if (!lock.held()) {
                outcome.error = lock.error();
                return outcome;
            }
            const auto now = descriptionBytesNow(fileName);
            if (now == app.descriptionAsRead) {
                outcome.error = saveDescriptionFile(app.document.annotations, fileName);
                if (outcome.error.empty() || outcome.error.rfind("Saved without", 0) == 0)
                    app.descriptionAsRead = encodeDescriptionRecords(app.document.annotations);
                return outcome;
            }
        }
        // Asked without the lock, which other programs may need meanwhile; the file is looked
        // at again afterwards.
        const auto now = descriptionBytesNow(fileName);
        switch (askAboutChangedFile(app.console, screenName(fileName))) {
            case OnDisk::Keep:
                outcome.kept = true;
                return outcome;
            case OnDisk::Merge: {
                AnnotationTables base, onDisk;
                if (app.descriptionAsRead) decodeDescriptionRecords(*app.descriptionAsRead, base);
                if (now) decodeDescriptionRecords(*now, onDisk);
                mergeAddedEntries(app.document.annotations, base, onDisk);
                outcome.merged = true;
                break;
            }
            case OnDisk::Overwrite:
                break;
        }
        app.descriptionAsRead = now;
    }
}

}  // namespace

std::vector<NoteLine> saveSequence(AppState& app) {
    Console& con = app.console;
    const bool annotated = annotationTotal(app.document.annotations) > 0;
    con.saveScreen();
    showWaitBox(con, "Saving " + upperName(app), "Please Wait");
    con.flush();
    const std::string snapshotError = saveSnapshot(app.document.memory, app.document.snapshot);
    if (snapshotError.empty()) app.document.snapshot.unsavedChanges = false;
    // The annotations have a file of their own, written even when the snapshot could not be
    // (a read-only snapshot): F2 is the only way they are kept.
    const DescriptionSave dsc = annotated ? saveDescription(app) : DescriptionSave{};
    const std::string& error = dsc.error;
    con.restoreScreen();
    // Merged entries may hold labels the page shows.
    if (dsc.merged) renderPage(app);
    if (!snapshotError.empty()) showMessageBox(con, "Not saved: " + upperName(app), snapshotError);
    const std::string dscName = screenName(descriptionFileName(app.document.snapshot.snapshotFileName));
    // "Saved without ..." means the file was written but an entry could not go in it.
    if (error.rfind("Saved without", 0) == 0)
        showMessageBox(con, "Description file " + dscName, error);
    else if (!error.empty())
        showMessageBox(con, "Description file not saved: " + dscName, error);

    // What was written, for the note under the key help.
    const bool dscWritten = annotated && !dsc.kept && (error.empty() || error.rfind("Saved without", 0) == 0);
    // The note names the files as they stand on disk, where the boxes name them in capitals.
    const std::string snaName = diskName(app.document.snapshot.snapshotFileName);
    const std::string dscFile = descriptionFileName(app.document.snapshot.snapshotFileName);
    const std::string dscOnDisk = diskName(findFileAnyCase(dscFile).value_or(dscFile));
    if (snapshotError.empty() && dscWritten) return noteLines("Saved " + snaName, "and " + dscOnDisk, NOTE_DONE);
    std::vector<NoteLine> note;
    if (snapshotError.empty())
        note.push_back({"Saved " + snaName, NOTE_DONE});
    else
        note.push_back({"Not saved: " + snaName, NOTE_FAILED});
    if (dscWritten)
        note.push_back({"Saved " + dscOnDisk, NOTE_DONE});
    else if (annotated)
        note.push_back({"Not saved: " + dscOnDisk, NOTE_FAILED});
    return note;
}

std::vector<NoteLine> reportNote(const ReportOutcome& outcome) {
    const std::string name = diskName(outcome.path);
    if (!outcome.error.empty()) return noteLines("Report not written:", name, NOTE_FAILED);
    return noteLines("Wrote " + name, "(" + std::to_string(outcome.bytes) + " bytes)", NOTE_DONE);
}

void jumpPrompt(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    con.writeAt(22, 46, "Jump to :         (4000 -> FFFF)");
    std::string text;
    promptField(con, text, 22, 57, 4, 4, true, 7, 0);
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

namespace {

// What a key of the main screen leaves behind: the loop goes on, or it ends.
enum class After { Continue, Quit, Restart };

// Runs the load sequence for snapshotFileName; a refused file starts the program again.
After load(AppState& app) {
    return loadSequence(app) == LoadSequenceResult::Refused ? After::Restart : After::Continue;
}

// F4: the file on disk again, only after a poke and a Yes.
After revert(AppState& app) {
    if (app.document.snapshot.unsavedChanges &&
        askYesNo(app.console, "Are you sure?", "Any changes will be lost"))
        return load(app);
    return After::Continue;
}

// F3: another file, from the picker.
After openAnother(AppState& app) {
    Console& con = app.console;
    if (app.document.snapshot.unsavedChanges &&
        !askYesNo(con, "Unsaved changes", "Do you really want to load?"))
        return After::Continue;
    con.saveScreen();
    std::optional<std::string> chosen = pickFile(con, app.document.snapshot.snapshotExtension);
    con.restoreScreen();
    if (!chosen) return After::Continue;
    app.document.snapshot.snapshotFileName = *chosen;
    return load(app);
}

After save(AppState& app) {
    showNote(app.console, saveSequence(app));
    return After::Continue;
}

// O: the options screen; a report it wrote is noted under the key help.
After outputOptions(AppState& app) {
    std::optional<ReportOutcome> report;
    overMainScreen(app, [&] { report = showOutputOptions(app); });
    if (report) showNote(app.console, reportNote(*report));
    return After::Continue;
}

After quit(AppState& app) {
    Console& con = app.console;
    if (app.document.snapshot.unsavedChanges &&
        !askYesNo(con, "Unsaved changes", "Do you really want to exit?"))
        return After::Continue;
    con.setColour(7, 0);
    con.clearScreen();
    return After::Quit;
}

// The moves keep topAddress in 4000h-FFFFh and do nothing at the ends of memory.
After lineUp(AppState& app) {
    BrowserState& b = app.browser;
    if (b.topAddress > MEMORY_START) {
        b.topAddress = std::max(MEMORY_START, rowAddress(app.console, 4) - stepFor(b.viewMode));
        renderPage(app);
    }
    return After::Continue;
}

After stepRight(AppState& app) {
    BrowserState& b = app.browser;
    if (b.topAddress < MEMORY_END) {
        b.topAddress = std::min(MEMORY_END, rowAddress(app.console, 4) + stepFor(b.viewMode));
        renderPage(app);
    }
    return After::Continue;
}

// Down and PgDn: the address shown on `row` comes to the top, when the row shows one.
After moveToRow(AppState& app, int row) {
    BrowserState& b = app.browser;
    if (b.topAddress < MEMORY_END && rowShowsAddress(app.console, row)) {
        b.topAddress = rowAddress(app.console, row);
        renderPage(app);
    }
    return After::Continue;
}

After pageUp(AppState& app) {
    BrowserState& b = app.browser;
    if (b.topAddress > MEMORY_START) {
        if (b.viewMode == ViewMode::Assembly)
            b.topAddress = std::max(MEMORY_START, b.topAddress - 21);
        else
            b.topAddress = std::max(MEMORY_START, rowAddress(app.console, 4) - 20 * stepFor(b.viewMode));
        renderPage(app);
    }
    return After::Continue;
}

After search(AppState& app) {
    searchScreen(app);
    drawMainFrame(app);
    renderPage(app);
    return After::Continue;
}

After poke(AppState& app) {
    pokeEditor(app);
    renderPage(app);
    return After::Continue;
}

After chooseView(AppState& app) {
    ViewMode before = app.browser.viewMode;
    chooseViewMode(app);
    if (app.browser.viewMode != before) {
        drawMainFrame(app);
        renderPage(app);
    }
    return After::Continue;
}

After switchDumpFilter(AppState& app) {
    BrowserState& b = app.browser;
    if (b.viewMode == ViewMode::Dump) {
        b.dumpFilter = !b.dumpFilter;
        renderPage(app);
    }
    return After::Continue;
}

// A command that leaves the loop going on.
template <void (*Command)(AppState&)>
After continuing(AppState& app) {
    Command(app);
    return After::Continue;
}

// A feature that draws over the main screen, which comes back as it was.
template <void (*Feature)(AppState&)>
After over(AppState& app) {
    overMainScreen(app, [&] { Feature(app); });
    return After::Continue;
}

template <void (*Feature)(Console&)>
After overWithConsole(AppState& app) {
    overMainScreen(app, [&] { Feature(app.console); });
    return After::Continue;
}

// Z: the lookup lists the FD (IY) forms too while the page decodes them.
After lookUpOpcodes(AppState& app) {
    overMainScreen(app, [&] { opcodeLookup(app.console, app.browser.fullDecoding); });
    return After::Continue;
}

After annotate(AppState& app) {
    overMainScreen(app, [&] { annotationEditor(app); });
    renderPage(app);  // labels may have changed
    return After::Continue;
}

struct MainKey {
    Key key;  // letters in upper case: either case is taken
    After (*action)(AppState&);
};

// The keys of the main screen; any other key is ignored.
const MainKey MAIN_KEYS[] = {
    {key::F4, revert},
    {key::F3, openAnother},
    {key::F2, save},
    {key::F10, save},
    {key::ALT_F10, quit},
    {key::ALT_X, quit},
    {key::UP, lineUp},
    {key::LEFT, lineUp},
    {key::RIGHT, stepRight},
    {key::DOWN, [](AppState& app) { return moveToRow(app, 5); }},   // the next row (instruction)
    {key::PGDN, [](AppState& app) { return moveToRow(app, 24); }},  // the last row becomes the first
    {key::PGUP, pageUp},
    {key::ENTER, continuing<followTopRow>},  // the address of the top row
    {key::BACKSPACE, continuing<goBack>},    // to where the last Enter came from
    {Key::character('I'), continuing<toggleFullDecoding>},
    {Key::character('R'), continuing<crossReferences>},
    {Key::character('J'), continuing<jumpPrompt>},
    {Key::character('S'), search},
    {Key::character('P'), poke},
    {Key::character('C'), continuing<multiCompareScreen>},
    {Key::character('V'), chooseView},
    {Key::character('F'), switchDumpFilter},
    {Key::character('Z'), lookUpOpcodes},
    {Key::character('Y'), over<showSystemVariables>},
    {Key::character('B'), over<showBasicProgram>},
    {Key::character('M'), over<showMemoryMap>},
    {Key::character('L'), over<showBasicVariables>},
    {Key::character('O'), outputOptions},
    {Key::character('G'), over<showUserGraphics>},
    {Key::character('H'), overWithConsole<hexDecConverter>},
    {Key::character('D'), annotate},
    {Key::character('E'), over<showExpandedView>},
    {Key::character('X'), over<showScreen>},
    {Key::character('T'), continuing<toggleTrace>},
    {Key::character('K'), continuing<registersScreen>},
};

// The key as the table holds it: a letter in upper case.
Key tableKey(Key k) {
    if (!k.isCharacter()) return k;
    return Key::character(static_cast<char>(std::toupper(static_cast<unsigned char>(k.character()))));
}

// A click on a data row makes it the top row; on the help panel it is the key of the
// command clicked (key::NONE elsewhere).
Key clicked(AppState& app, const MouseEvent& m) {
    if (m.row >= 4 && m.row <= 24 && m.column < 46) {
        if (rowShowsAddress(app.console, m.row) && m.row != 4) {
            app.browser.topAddress = rowAddress(app.console, m.row);
            renderPage(app);
        }
        return key::NONE;
    }
    return helpKeyAt(app, m.row, m.column);
}

}  // namespace

MainLoopEnd mainLoop(AppState& app) {
    Console& con = app.console;
    for (;;) {
        Key k = con.readKey();
        if (k.empty()) continue;
        // A note of what F2 or the report wrote stays until this key.
        if (noteShown(con)) clearNote(con);
        if (auto m = k.mouseEvent()) k = clicked(app, *m);
        k = tableKey(k);
        for (const MainKey& entry : MAIN_KEYS) {
            if (entry.key != k) continue;
            switch (entry.action(app)) {
                case After::Continue:
                    break;
                case After::Quit:
                    return MainLoopEnd::Quit;
                case After::Restart:
                    return MainLoopEnd::Restart;
            }
            break;
        }
    }
}

}  // namespace qelt

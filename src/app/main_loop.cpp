#include "app/main_loop.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "annotations/description_file.h"
#include "app/command_line.h"
#include "app/import_command.h"
#include "app/tape_import.h"
#include "machine/rom.h"
#include "screens/tape_loading.h"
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

// A name in upper case, without its folder: a path would run over the boxes.
std::string upperNameOf(const std::string& file) { return screenName(file); }
std::string upperName(const AppState& app) { return upperNameOf(app.document.snapshot.snapshotFileName); }

// Runs a feature that draws over the main screen, between a save and a restore.
template <typename Feature>
void overMainScreen(AppState& app, Feature feature) {
    app.console.saveScreen();
    feature();
    app.console.setColour(7, 0);
    app.console.restoreScreen();
}

// The command that reads a refused .Z80 file through the import, for the refusal box. The
// import's own output would be the file itself, so the command names another beside it.
std::string importHint(const std::string& file) {
    const std::string name = diskName(file);
    const std::size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? ".Z80" : name.substr(dot);
    const bool lower = std::none_of(extension.begin(), extension.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    std::string hint = "qelt --import " + name + " -o " + stem + (lower ? "-48k" : "-48K") + extension + " reads it";
    if (hint.size() > 58) hint = "qelt --import FILE -o NEW.Z80 reads it";
    return hint;
}

}  // namespace

LoadSequenceResult loadSequence(AppState& app) {
    Console& con = app.console;
    LoadResult result = loadFromSnapshot(app.document.memory, app.document.snapshot);
    if (result.outcome == LoadOutcome::Refused) {
        showWaitBox(con, "Information", "Sorry, QELT will currently only read 48K version 2 files",
                    importHint(app.document.snapshot.snapshotFileName));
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

PickedOpening openPickedFile(AppState& app, const std::string& name) {
    SnapshotState& snapshot = app.document.snapshot;
    if (!pickedForImport(name)) {
        snapshot.snapshotExtension = toUpper(name.substr(name.size() - 4));
        snapshot.snapshotFileName = name;
        return loadSequence(app) == LoadSequenceResult::Loaded ? PickedOpening::Loaded : PickedOpening::Refused;
    }
    Console& con = app.console;
    con.saveScreen();
    showWaitBox(con, "Importing " + upperNameOf(name), "Please Wait");
    con.flush();
    StringOutput out, err;
    // A tape loads under a box of its progress, which Esc stops (and nothing is said).
    const TapeLoader onScreen = [&con](Tape& tape, const CommandLine&, const std::string& file, Output& why) {
        TapeImport loading;
        loading.status = 1;
        const RomLoading rom = loadRomImage(std::nullopt);
        if (!rom.rom) {
            why << "qelt: " << rom.error << '\n';
            return loading;
        }
        loading.loaded = loadTapeOnScreen(con, tape, *rom.rom, file);
        if (loading.loaded) loading.status = 0;
        return loading;
    };
    const ImportCommandResult imported =
        runImportCommand(parseCommandLine({"--import", name}), out, err, false, onScreen);
    con.restoreScreen();
    if (imported.status != 0 && err.str().empty()) return PickedOpening::NotOpened;
    if (imported.status != 0) {
        // The import's one line, without the program's name before it.
        std::string reason = err.str().substr(0, err.str().find('\n'));
        if (reason.rfind("qelt: ", 0) == 0) reason.erase(0, 6);
        showMessageBox(con, "Cannot import " + upperNameOf(name), reason);
        return PickedOpening::NotOpened;
    }
    snapshot.snapshotExtension = ".Z80";
    snapshot.snapshotFileName = imported.output;
    if (loadSequence(app) != LoadSequenceResult::Loaded) return PickedOpening::Refused;
    showNote(con, imported.browserNote);
    return PickedOpening::Loaded;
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

Redraw jumpPrompt(AppState& app) {
    Console& con = app.console;
    con.setColour(7, 0);
    con.writeAt(22, 46, "Jump to :         (4000 -> FFFF)");
    std::string text;
    promptField(con, text, 22, 57, 4, 4, true, 7, 0);
    con.setColour(7, 0);
    con.writeAt(21, 46, std::string(17, ' '));
    con.writeAt(22, 46, std::string(32, ' '));
    con.writeAt(23, 46, std::string(17, ' '));
    if (trim(text).empty()) return Redraw::Nothing;
    std::int32_t value = parseHex(text);
    if (value < 0) value += 65536;
    app.browser.topAddress = std::clamp(value, MEMORY_START, MEMORY_END);
    return Redraw::Page;
}

namespace {

// Runs the load sequence for snapshotFileName, which draws the new snapshot's screen; a
// refused file starts the program again.
Redraw load(AppState& app) {
    return loadSequence(app) == LoadSequenceResult::Refused ? Redraw::Restart : Redraw::Nothing;
}

// F4: the file on disk again, only after a poke and a Yes.
Redraw revert(AppState& app) {
    if (app.document.snapshot.unsavedChanges && askYesNo(app.console, "Are you sure?", "Any changes will be lost"))
        return load(app);
    return Redraw::Nothing;
}

// F3: another file, from the picker.
Redraw openAnother(AppState& app) {
    Console& con = app.console;
    if (app.document.snapshot.unsavedChanges && !askYesNo(con, "Unsaved changes", "Do you really want to load?"))
        return Redraw::Nothing;
    con.saveScreen();
    std::optional<std::string> chosen = pickFile(con, pickedExtensions(app.document.snapshot.snapshotExtension));
    con.restoreScreen();
    if (!chosen) return Redraw::Nothing;
    switch (openPickedFile(app, *chosen)) {
        case PickedOpening::Loaded: return Redraw::Nothing;
        case PickedOpening::Refused: return Redraw::Restart;
        case PickedOpening::NotOpened: return Redraw::Nothing;
    }
    return Redraw::Nothing;
}

Redraw save(AppState& app) {
    showNote(app.console, saveSequence(app));
    return Redraw::Nothing;
}

// O: the options screen; a report it wrote is noted under the key help.
Redraw outputOptions(AppState& app) {
    std::optional<ReportOutcome> report;
    overMainScreen(app, [&] { report = showOutputOptions(app); });
    if (report) showNote(app.console, reportNote(*report));
    return Redraw::Nothing;
}

Redraw quit(AppState& app) {
    Console& con = app.console;
    if (app.document.snapshot.unsavedChanges && !askYesNo(con, "Unsaved changes", "Do you really want to exit?"))
        return Redraw::Nothing;
    con.setColour(7, 0);
    con.clearScreen();
    return Redraw::Quit;
}

// The moves keep topAddress in 4000h-FFFFh and do nothing at the ends of memory. The page's
// first row shows topAddress.
Redraw lineUp(AppState& app) {
    BrowserState& b = app.browser;
    if (b.topAddress <= MEMORY_START) return Redraw::Nothing;
    b.topAddress = std::max(MEMORY_START, b.topAddress - stepFor(b.viewMode));
    return Redraw::Page;
}

Redraw stepRight(AppState& app) {
    BrowserState& b = app.browser;
    if (b.topAddress >= MEMORY_END) return Redraw::Nothing;
    b.topAddress = std::min(MEMORY_END, b.topAddress + stepFor(b.viewMode));
    return Redraw::Page;
}

// Down and PgDn: the address shown on `row` comes to the top, when the row shows one.
template <int Row>
Redraw moveToRow(AppState& app) {
    BrowserState& b = app.browser;
    const std::optional<std::int32_t> shown = b.rowAddress(Row);
    if (b.topAddress >= MEMORY_END || !shown) return Redraw::Nothing;
    b.topAddress = *shown;
    return Redraw::Page;
}

Redraw pageUp(AppState& app) {
    BrowserState& b = app.browser;
    if (b.topAddress <= MEMORY_START) return Redraw::Nothing;
    const int back = b.viewMode == ViewMode::Assembly ? 21 : 20 * stepFor(b.viewMode);
    b.topAddress = std::max(MEMORY_START, b.topAddress - back);
    return Redraw::Page;
}

Redraw search(AppState& app) {
    searchScreen(app);
    return Redraw::FrameAndPage;
}

Redraw poke(AppState& app) {
    pokeEditor(app);
    return Redraw::Page;
}

Redraw chooseView(AppState& app) {
    ViewMode before = app.browser.viewMode;
    chooseViewMode(app);
    return app.browser.viewMode != before ? Redraw::FrameAndPage : Redraw::Nothing;
}

Redraw switchDumpFilter(AppState& app) {
    BrowserState& b = app.browser;
    if (b.viewMode != ViewMode::Dump) return Redraw::Nothing;
    b.dumpFilter = !b.dumpFilter;
    return Redraw::Page;
}

// A command that leaves everything drawn.
template <void (*Command)(AppState&)>
Redraw drawsItself(AppState& app) {
    Command(app);
    return Redraw::Nothing;
}

// A feature that draws over the main screen, which comes back as it was.
template <void (*Feature)(AppState&)>
Redraw over(AppState& app) {
    overMainScreen(app, [&] { Feature(app); });
    return Redraw::Nothing;
}

template <void (*Feature)(Console&)>
Redraw overWithConsole(AppState& app) {
    overMainScreen(app, [&] { Feature(app.console); });
    return Redraw::Nothing;
}

// Z: the lookup lists the FD (IY) forms too while the page decodes them.
Redraw lookUpOpcodes(AppState& app) {
    overMainScreen(app, [&] { opcodeLookup(app.console, app.browser.fullDecoding); });
    return Redraw::Nothing;
}

Redraw annotate(AppState& app) {
    overMainScreen(app, [&] { annotationEditor(app); });
    return Redraw::Page;  // labels may have changed
}

// The keys of the main screen, each with its text in the help panel and where it stands
// there (row, column); any other key is ignored.
constexpr MainKey MAIN_KEYS[] = {
    {Key::character('B'), over<showBasicProgram>, "B : View BASIC area", 2},
    {Key::character('C'), drawsItself<multiCompareScreen>, "C : Multi-Compare", 3},
    {Key::character('D'), annotate, "D : View/Edit descriptions", 4},
    {Key::character('E'), over<showExpandedView>, "E : Expanded view (inc ROM calls)", 5},
    {Key::character('G'), over<showUserGraphics>, "G : View User Defined Graphics", 6},
    {Key::character('H'), overWithConsole<hexDecConverter>, "H : Hex-Dec, Dec-Hex converter", 7},
    {Key::character('J'), jumpPrompt, "J : Jump to address", 8},
    {Key::character('L'), over<showBasicVariables>, "L : List BASIC variables", 9},
    {Key::character('M'), over<showMemoryMap>, "M : View Memory Map", 10},
    {Key::character('O'), outputOptions, "O : Output to file", 11},
    {Key::character('P'), poke, "P : Poke Address(es)", 12},
    {Key::character('S'), search, "S : Search for numbers(s)/char(s)", 13},
    {Key::character('V'), chooseView, "V : View Mode (Assembly/Hex/Dump)", 14},
    {Key::character('Y'), over<showSystemVariables>, "Y : Show System Variables", 15},
    {Key::character('Z'), lookUpOpcodes, "Z : Z80 Lookup", 16},
    {Key::character('X'), over<showScreen>, "X : View Screen", 16, 64},
    {Key::character('F'), switchDumpFilter, {}, FILTER_ROW, 46, filterHelp},
    {Key::character('T'), toggleTrace, {}, TRACE_ROW, 46, traceHelp},
    {key::F2, save, "F2 : Save", 18},
    {key::F3, openAnother, "F3 : Load", 18, 57},
    {key::F4, revert, "F4 : Reload", 18, 68},
    {key::ALT_F10, quit, "Alt F10 : End Program (also Alt X)", 19},
    {Key::character('I'), toggleFullDecoding, {}, FULL_DECODING_ROW, 46, fullDecodingHelp},
    {Key::character('R'), crossReferences, "R : Refs", 24},
    {key::ENTER, followTopRow, "Enter : Go", 24, 56},  // the address of the top row
    {key::BACKSPACE, goBack, "Bksp : Back", 24, 68},   // to where the last Enter came from
    {Key::character('K'), registersScreen},
    {key::F10, save},
    {key::ALT_X, quit},
    {key::UP, lineUp},
    {key::LEFT, lineUp},
    {key::RIGHT, stepRight},
    {key::DOWN, moveToRow<FIRST_DATA_ROW + 1>},  // the next row (instruction)
    {key::PGDN, moveToRow<LAST_DATA_ROW>},       // the last row becomes the first
    {key::PGUP, pageUp},
};

// The key as the table holds it: a letter in upper case.
Key tableKey(Key k) {
    if (!k.isCharacter()) return k;
    return Key::character(static_cast<char>(std::toupper(static_cast<unsigned char>(k.character()))));
}

// A click on a data row makes it the top row; on the help panel it is the key of the
// command clicked (key::NONE elsewhere).
Key clicked(AppState& app, const MouseEvent& m, Redraw& redraw) {
    if (m.row >= FIRST_DATA_ROW && m.row <= LAST_DATA_ROW && m.column < 46) {
        if (const std::optional<std::int32_t> shown = app.browser.rowAddress(m.row);
            shown && m.row != FIRST_DATA_ROW) {
            app.browser.topAddress = *shown;
            redraw = Redraw::Page;
        }
        return key::NONE;
    }
    return helpKeyAt(app, m.row, m.column);
}

// What a key does on the main screen, and what it leaves to be drawn again.
Redraw handle(AppState& app, Key k) {
    Redraw redraw = Redraw::Nothing;
    if (auto m = k.mouseEvent()) k = clicked(app, *m, redraw);
    k = tableKey(k);
    for (const MainKey& entry : MAIN_KEYS)
        if (entry.key == k) return entry.action(app);
    return redraw;
}

}  // namespace

std::span<const MainKey> mainKeys() { return MAIN_KEYS; }

MainLoopEnd mainLoop(AppState& app) {
    Console& con = app.console;
    for (;;) {
        const Key k = con.readKey();
        if (k.empty()) continue;
        // A note of what F2 or the report wrote stays until this key.
        if (noteShown(con)) clearNote(con);
        switch (handle(app, k)) {
            case Redraw::Nothing:
                break;
            case Redraw::FrameAndPage:
                drawMainFrame(app);
                renderPage(app);
                break;
            case Redraw::Page:
                renderPage(app);
                break;
            case Redraw::Quit:
                return MainLoopEnd::Quit;
            case Redraw::Restart:
                return MainLoopEnd::Restart;
        }
    }
}

}  // namespace qelt

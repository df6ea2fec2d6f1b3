/*
 * Runs the machine on the open snapshot and shows what came of it. toggleTrace leaves its run in
 * app.trace, which is what proposeFromTrace later reads its counters from, so a trace has to be
 * run before descriptions can be proposed. registersScreen needs no trace and shows the registers
 * the snapshot was saved with. The wait box and the lists go over a saved screen that is put back
 * before anything else is drawn.
 */
#include "screens/trace_screen.h"

#include "annotations/tables.h"
#include "files/files.h"
#include "machine/proposals.h"
#include "screens/follow.h"
#include "screens/main_screen.h"
#include "spectrum/listings.h"
#include "tables/hex.h"
#include "tui/boxes.h"
#include "tui/lists.h"

namespace qelt {

namespace {

// Esc is looked for, and the progress shown, every so many frames.
constexpr std::uint64_t KEY_FRAMES = 10;
// Out of 500 frames this moves the count on in steps of a twentieth.
constexpr std::uint64_t PROGRESS_FRAMES = 25;

// The user has been told of a failure by the time nullopt comes back, so the caller just leaves. A
// file named by the user gets the reader's own error; without one the message says how to get an
// image.
std::optional<RomImage> romFor(AppState& app) {
    const RomLoading rom = loadRomImage(app.romFile);
    if (rom.rom) return rom.rom;
    if (app.romFile)
        showMessageBox(app.console, "ROM image not read", rom.error);
    else
        showMessageBox(app.console, "No 48K ROM image",
                       "Install spectrum-roms (or opense-basic), or start with --rom FILE");
    return std::nullopt;
}

}  // namespace

Redraw toggleTrace(AppState& app) {
    Console& con = app.console;
    if (app.trace) {
        // Dropping the run leaves its marks on the screen, so the caller is asked to draw both the
        // frame and the page again.
        app.trace.reset();
        return Redraw::FrameAndPage;
    }
    // Both this test and the ROM come before saveScreen, so that an early return leaves no saved
    // screen behind; the run below also takes the registers without testing again.
    if (!app.document.snapshot.registers) {
        showMessageBox(con, "No trace", "The snapshot holds no registers to start from");
        return Redraw::Nothing;
    }
    const std::optional<RomImage> rom = romFor(app);
    if (!rom) return Redraw::Nothing;
    const std::string title =
        "Tracing " + screenName(app.document.snapshot.snapshotFileName) + " (Esc stops)";
    con.saveScreen();
    auto progress = [&](std::uint64_t frame) {
        showWaitBox(con, title, "frame " + std::to_string(frame) + " of " + std::to_string(BROWSER_TRACE_FRAMES));
        con.flush();
    };
    progress(0);
    TraceRun run = traceSnapshot(*rom, app.document.memory, *app.document.snapshot.registers,
                                 {.frames = BROWSER_TRACE_FRAMES}, {}, [&](const Machine& m) {
                                     if (m.frame() % PROGRESS_FRAMES == 0) progress(m.frame());
                                     // False stops the run. The keyboard is looked at only on
                                     // frames that divide by KEY_FRAMES, as the first half settles
                                     // the others.
                                     return m.frame() % KEY_FRAMES != 0 || con.checkKey() != key::ESC;
                                 });
    con.restoreScreen();
    // The run is kept even when Esc cut it short, and has to be in place before the drawing below,
    // which shows its marks and its entry in the key help.
    app.trace = std::make_unique<TraceRun>(std::move(run));
    // Drawn here, before the note that goes over the help panel.
    drawMainFrame(app);
    renderPage(app);
    const CounterTotals totals = counterTotals(*app.trace->counters);
    showNote(con, {{"Traced " + std::to_string(app.trace->result.frames) + " frames: " +
                        std::to_string(totals.codeAddresses) + " ran",
                    NOTE_DONE},
                   {stopReasonText(app.trace->result, app.trace->limits), 7}});
    // A redraw by the caller would put the key help back over the note.
    return Redraw::Nothing;
}

Redraw registersScreen(AppState& app) {
    Console& con = app.console;
    std::vector<std::string> lines = {"Registers of " + screenName(app.document.snapshot.snapshotFileName),
                                      ""};
    for (std::string& l : formatRegisters(app.document.snapshot.registers)) lines.push_back(std::move(l));
    // Enter is offered only when there are registers and their PC does not have to come from the
    // ROM stack.
    const bool havePc = app.document.snapshot.registers && !pcFromRomStack(*app.document.snapshot.registers);
    if (havePc) lines.insert(lines.end(), {"", "Enter : PC at the top of the page"});
    static constexpr Key ENDS[] = {key::ESC, key::ENTER};
    con.saveScreen();
    Key k;
    // Enter without a usable PC opens the list again, so the goToAddress below is reached only
    // with registers present.
    do {
        k = showListUntil(con, lines, ENDS);
    } while (k == key::ENTER && !havePc);
    con.setColour(7, 0);
    con.restoreScreen();
    if (k != key::ENTER) return Redraw::Nothing;
    return goToAddress(app, app.document.snapshot.registers->pc);
}

bool proposeFromTrace(AppState& app) {
    Console& con = app.console;
    if (!app.trace) {
        showMessageBox(con, "No trace", "Key T of the main screen runs one");
        return false;
    }
    // The descriptions already there go in as well, so that only what is not yet described is
    // proposed.
    const std::vector<ProposedDescription> proposals =
        proposeDescriptions(app.document.memory, *app.trace->counters, app.document.annotations);
    if (proposals.empty()) {
        showMessageBox(con, "Nothing to propose", "The trace finds no code or data that is not described");
        return false;
    }
    int code = 0;
    // The comparison adds 1 for each piece of code; the rest count as data, so five proposals with
    // three of code read "3 code, 2 data".
    for (const ProposedDescription& p : proposals) code += p.kind == AnnotationKind::Code;
    std::vector<std::string> lines = {"From the trace: " + std::to_string(code) + " code, " +
                                          std::to_string(static_cast<int>(proposals.size()) - code) + " data",
                                      ""};
    for (const ProposedDescription& p : proposals)
        lines.push_back(std::string(p.kind == AnnotationKind::Code ? "Code " : "Data ") + hex4(p.range.start) + "-" +
                        hex4(p.range.end) + "  " + std::to_string(p.count) +
                        (p.kind == AnnotationKind::Code ? " instructions run" : " reads"));
    // Saved before the key rows are wiped, so that restoring brings the editor's keys back along
    // with what the list covered.
    con.saveScreen();
    // The editor's keys make way for the list's.
    con.setColour(7, 0);
    for (int row = 20; row <= 24; ++row) con.writeAt(row, 46, std::string(34, ' '));
    con.setColour(colour::KEY_LETTER);
    con.writeAt(22, 48, "Y : Add these descriptions");
    con.writeAt(23, 48, "N : Leave them");
    con.setColour(7, 0);
    static constexpr Key ENDS[] = {key::ESC, Key::character('Y'), Key::character('N')};
    const Key k = showListUntil(con, lines, ENDS);
    con.restoreScreen();
    // Esc counts as N. Y adds the whole list at once, and true tells the caller that the
    // annotations have changed.
    if (!k.isLetter('Y')) return false;
    addProposals(app.document.annotations, proposals);
    return true;
}

}  // namespace qelt

/*
 * Loads a tape under the command line's options and words the outcome for the user.
 * loadTapeForCommand checks the options, gets the ROM, then runs the load while polling for a
 * stop; its status starts at 1 and becomes 0 only once there is a result to hand over. The other
 * two functions turn such a result into text, with all the notes for the tools and only the first
 * for the browser.
 */
#include "app/tape_import.h"

#include "app/say.h"
#include "app/stop_keys.h"
#include "files/files.h"
#include "machine/rom.h"
#include "tables/hex.h"

namespace qelt {

TapeImport loadTapeForCommand(Tape& tape, const CommandLine& line, const std::string& file, Output& err,
                              bool errIsTerminal) {
    TapeImport out;
    out.status = 1;
    if (line.bank) {
        say(err) << "qelt: " << file
                 << ": --bank is for snapshots of machines with paged memory; this is a tape";
        // A usage error ends with 2, as in runProgram; a missing ROM or a stop keeps the 1.
        out.status = 2;
        return out;
    }
    const RomLoading rom = loadRomImage(line.romFile);
    if (!rom.rom) {
        say(err) << "qelt: " << rom.error;
        return out;
    }
    TapeLoadOptions options;
    options.frames = line.frames;
    options.until = line.until;
    options.presses = line.presses;

    StopKeys keys;
    ProgressLine progress(err, errIsTerminal);
    // The progress line does not go through Say, so the file name's control codes are escaped
    // here.
    const std::string shown = "qelt: loading " + escapeControls(file) + ": ";
    TapeLoadResult loaded = loadTape(tape, *rom.rom, options, [&](const TapeLoadProgress& p) {
        progress.show(shown + tapeProgressText(p) + " (Esc stops)");
        return !keys.stopRequested();
    });
    // Wiped first, so that the message below starts on an empty line.
    progress.clear();
    if (loaded.end == TapeLoadEnd::Stopped) {
        say(err) << "qelt: " << file << ": loading stopped; nothing written";
        return out;
    }
    out.status = 0;
    out.loaded = std::move(loaded);
    return out;
}

std::vector<std::string> tapeImportLines(const Tape& tape, const TapeLoadResult& loaded) {
    std::vector<std::string> lines;
    for (const std::string& l : tapeLoadReport(tape, loaded)) lines.push_back("qelt: " + l);
    for (const std::string& n : loaded.notes) lines.push_back("qelt: " + n);
    return lines;
}

std::vector<NoteLine> tapeBrowserNote(const std::string& file, const TapeLoadResult& loaded) {
    std::vector<NoteLine> note = {
        {"Loaded tape " + diskName(file), NOTE_DONE},
        {"PC " + hex4(loaded.registers.pc) + "h at frame " + std::to_string(loaded.frames), NOTE_DONE}};
    if (loaded.notes.empty()) return note;
    // The first thing loading could not do, in words that fit the note's 34 columns.
    const std::string& first = loaded.notes.front();
    std::string shortly = first;
    // The two constants are compared whole, the other notes by their opening words. The longest
    // text here takes 32 columns; a note that matches none is shown as it is.
    if (first == TAPE_ENDED_WHILE_LOADING)
        shortly = "Tape ended, the loader waiting";
    else if (first == TAPE_FOR_128K)
        shortly = "A 128K tape, a 48K machine";
    else if (first.starts_with("the tape stopped"))
        shortly = "The tape stopped for good";
    else if (first.starts_with("the tape was still playing"))
        shortly = "Still playing at the frame bound";
    else if (first.starts_with("the program halted"))
        shortly = "Halted with interrupts off";
    note.push_back({shortly, NOTE_FAILED});
    return note;
}

}  // namespace qelt

// The browser's key loop and the load, save and quit sequences around it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "screens/main_screen.h"
#include "screens/output_options.h"

namespace qelt {

enum class LoadSequenceResult {
    Loaded,   // the page of the new snapshot is on the screen
    Refused,  // the file was refused or could not be read; the user has been told
};

// Loads snapshotFileName with its description file and resets the browser onto its page.
LoadSequenceResult loadSequence(AppState& app);

// Opens a file chosen in the picker: a .SNA or .Z80 in the format its name gives, any other
// through the import (written beside it as `qelt --import` writes it, an earlier import of
// the same bytes opened as it is), with the import's note. NotOpened: the import could not
// make it, the user has been told, and nothing was loaded.
enum class PickedOpening { Loaded, Refused, NotOpened };
PickedOpening openPickedFile(AppState& app, const std::string& name);

// Writes the snapshot and then its description file, with the wait box meanwhile. A snapshot
// that cannot be written is shown in a box and leaves unsavedChanges set; the description
// file is written all the same. Returns the note of what was written ("Saved GAME.SNA and
// GAME.DSC") that the main loop shows until the next key.
std::vector<NoteLine> saveSequence(AppState& app);

// The note after a report: its file name and size, or that it was not written.
std::vector<NoteLine> reportNote(const ReportOutcome& outcome);

enum class MainLoopEnd {
    Quit,     // the user ended the program
    Restart,  // a file chosen with F3 was refused: start-up runs again
};

// Handles keys on the main screen until the user quits. The snapshot is loaded and its page
// drawn before it is called.
MainLoopEnd mainLoop(AppState& app);

// The jump prompt of key J.
Redraw jumpPrompt(AppState& app);

// The keys of the main screen, the table AppState::mainKeys holds for the program.
std::span<const MainKey> mainKeys();

}  // namespace qelt

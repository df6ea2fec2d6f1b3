// The interactive program once the command line has been understood: choose the file (the
// one named, or one from the picker), load it, and browse until the user quits.
#pragma once

#include <string>
#include <vector>

#include "screens/app_state.h"
#include "screens/main_screen.h"

namespace qelt {

// `commandLineFile` is the snapshot named on the command line, found on disk, or "" for the
// picker. snapshotExtension must already be set. Returns the exit status when the program
// should end: 1 when the file named could not be opened and no other file was, else 0.
// `firstNote` is shown under the key help when that file opens, until the next key.
int startUp(AppState& app, const std::string& commandLineFile, const std::vector<NoteLine>& firstNote = {});

}  // namespace qelt

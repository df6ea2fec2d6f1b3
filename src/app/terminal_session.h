// The program's two ways of running: interactively in the terminal, or as a command-line
// tool that prints or writes a file and ends.
#pragma once

#include <functional>

#include "snapshot/command_line.h"
#include "snapshot/state.h"

namespace qelt {

// Opens the terminal, runs `body` on a fresh AppState over it, and puts the terminal back
// whatever happens. An internal error (FatalStop) ends the program with its message after
// the terminal is restored. Returns the exit status (body's, or 1 after an error).
int runInTerminal(const std::function<int(AppState&)>& body);

// Handles the options of the command-line tools (--report, --list, --screen, --udg).
// Returns false when `start.rest` holds none of them.
bool runCommandLineTool(const StartupArguments& start, int& status);

}  // namespace qelt

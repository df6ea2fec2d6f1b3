// The interactive program's terminal session.
#pragma once

#include <functional>

#include "screens/app_state.h"

namespace qelt {

// Opens the terminal, runs `body` on a fresh AppState over it, and puts the terminal back
// whatever happens. An internal error (FatalStop) ends the program with its message after
// the terminal is restored. Returns the exit status (body's, or 1 after an error).
int runInTerminal(const std::function<int(AppState&)>& body);

}  // namespace qelt

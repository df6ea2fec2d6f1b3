// The tape of --import, loaded on the machine as the command line asks (--frames, --until,
// --press, --rom), for the import that writes it as a .Z80 and for the tools that --import
// stands in for.
#pragma once

#include <functional>
#include <optional>
#include "app/output.h"
#include <string>
#include <vector>

#include "app/command_line.h"
#include "machine/tape.h"
#include "machine/tape_load.h"
#include "screens/main_screen.h"

namespace qelt {

struct TapeImport {
    int status = 0;  // 0: `loaded` holds what loading made; else the exit status
    std::optional<TapeLoadResult> loaded;
};

// Loads `tape` (read from `file`). A progress line goes to `err` when `errIsTerminal`, and
// Esc or Ctrl-C stops loading (status 1: nothing was made). A ROM that cannot be had, an
// option the tape cannot take (--bank) and a stop are said on `err`.
TapeImport loadTapeForCommand(Tape& tape, const CommandLine& line, const std::string& file, Output& err,
                              bool errIsTerminal);

// How the import loads a tape: loadTapeForCommand, or the browser's way under its wait box.
using TapeLoader =
    std::function<TapeImport(Tape& tape, const CommandLine& line, const std::string& file, Output& err)>;

// What loading did, for the user: every line of tapeLoadReport and the notes, each after
// "qelt: ".
std::vector<std::string> tapeImportLines(const Tape& tape, const TapeLoadResult& loaded);

// Three short lines for the note area of the main screen: the tape, where the program was,
// and the first thing loading could not do.
std::vector<NoteLine> tapeBrowserNote(const std::string& file, const TapeLoadResult& loaded);

}  // namespace qelt

// qelt --import FILE [--bank N] [-o OUT]: a snapshot the program does not read itself, read
// through libspectrum and written as a 48K .Z80 version 3 file, which the browser then opens.
#pragma once

#include "app/output.h"
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/tape_import.h"
#include "screens/main_screen.h"

namespace qelt {

struct ImportCommandResult {
    int status = 0;      // 0: `output` was written and is to be opened; else the exit status
    std::string output;  // the .Z80 file written
    // What the browser says under its key help when it opens `output`: where it came from
    // and, for a larger or smaller machine, what its 48K holds.
    std::vector<NoteLine> browserNote;
};

// `line` is a command line of the import mode (--import FILE [--bank N] [-o OUT]). Writes
// the .Z80 file beside FILE (or to OUT) and says on `out` what it wrote and what the 48K
// view leaves out. The file imported is never changed; an existing output is kept (status 1)
// unless -o names it. Failures are one line on `err`: status 1 for files, 2 for arguments.
// A tape is loaded on the machine first (a progress line on `err` when `errIsTerminal`), and
// what loading did is said on `out`.
// What the file picker offers in a run of `extension` (".SNA" or ".Z80"): that, and every
// kind of file --import reads. One table holds the import's kinds.
std::vector<std::string_view> pickedExtensions(const std::string& extension);
// Whether a name picked is one for the import rather than a snapshot of either of the
// program's own formats.
bool pickedForImport(const std::string& name);

// `loadTape` loads a tape in place of loadTapeForCommand (the browser's, under its box).
ImportCommandResult runImportCommand(const CommandLine& line, Output& out, Output& err,
                                     bool errIsTerminal = false, const TapeLoader& loadTape = {});

}  // namespace qelt

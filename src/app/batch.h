// The report, the listings and the pictures from the command line, without opening the screen:
//   qelt --report FILE [--code FROM-TO|desc] [--data FROM-TO|desc] [--no-SECTION...] [-o PATH|-]
//   qelt --list basic|variables|sysvars|memmap|labels FILE
//   qelt [--screen SCREEN.png] [--udg UDG.png] FILE
#pragma once

#include "app/output.h"
#include <string>
#include <vector>

#include "app/command_line.h"

namespace qelt {

// Does what a command line of one of the tool modes asks and returns the exit status: 0 on
// success, 1 when a file is missing, refused, unreadable or cannot be written, 2 when the
// command line cannot be followed and for an output that would overwrite a file the command
// reads. Every failure is one line on `err`. Listings and "-o -" go to `out`; `outFd` is the
// file descriptor behind `out` (-1 when there is none), so that an output sent into the
// snapshot being read is refused like a named one (status 2, nothing written).
int runBatch(const CommandLine& line, Output& out, Output& err, int outFd = -1);

// The same from the arguments (the program name left out), which must ask for a tool or
// for the usage or the version.
int runBatch(const std::vector<std::string>& args, Output& out, Output& err, int outFd = -1);

// Flushes what went to `out`: 0, or 1 with "qelt: standard output: write failed" on `err`
// when any of it could not be written (a full disk, a closed pipe).
int finishStandardOutput(Output& out, Output& err);

}  // namespace qelt

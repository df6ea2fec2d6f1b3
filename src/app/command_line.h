// The command line: the optional snapshot name and the switch that selects .Z80 files.
//
//   qelt [NAME] [/Z80 | --z80] [--help] [--version] [other options]
//
// The switch is "/Z80" in any case as an argument of its own, or glued to the front or the
// end of the name ("/z80game", "game/Z80") when no file of that literal name exists; "--z80"
// does the same. Without it the program works on .SNA files. The name keeps its case; the
// extension is added when the name does not already end in it (in any case), and the file
// is then found whatever the case of its name (folder parts are taken as they stand).
// Options this module does not know are passed on untouched in `rest`.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qelt {

struct CommandLineSyntax {
    // Options of other parts of the program that take the next argument as their value
    // (for example "-o"), so that the value is not taken for the snapshot name.
    std::vector<std::string> optionsWithValue;
};

struct StartupArguments {
    bool showHelp = false;                   // --help or -h: print usageText() and end
    bool showVersion = false;                // --version: print versionText() and end
    std::string snapshotExtension = ".SNA";  // ".Z80" when the switch was given
    // The name to look for, with the extension appended when it did not end in it; empty
    // when the command line names no file (the file picker is offered instead).
    std::string candidateName;
    // Options (and their values) this module does not handle, in the order given.
    std::vector<std::string> rest;
};

// Whether a file of the given name exists, whatever the case of its last part.
using FileExists = std::function<bool(const std::string&)>;
bool fileExistsAnyCase(const std::string& name);

// `args` are the arguments after the program name. Arguments that are not options are the
// name; several are joined with blanks, as one name, and blanks around it are removed.
// "--" ends the options: everything after it is part of the name, taken as it stands.
StartupArguments parseCommandLine(const std::vector<std::string>& args, const CommandLineSyntax& syntax = {},
                                  const FileExists& exists = fileExistsAnyCase);

struct SnapshotLookup {
    bool found = false;
    std::string path;     // the file as it stands on disk, when found
    std::string message;  // when not found: the name looked for in upper case + " not found"
};

// Finds the file named `candidateName` whatever the case of its name.
SnapshotLookup findSnapshot(const std::string& candidateName);

// "No .SNA files in the current directory" (or .Z80).
std::string noFilesMessage(const std::string& extension);

std::string usageText();
std::string versionText();

}  // namespace qelt

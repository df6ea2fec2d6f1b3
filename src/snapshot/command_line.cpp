/*
 * Sorts the program's arguments into switches, options passed on to the caller and the words of a
 * snapshot name, and looks that name up on disk without regard to case. Parsing asks about files
 * only through the `exists` function it is given. The extension is added to the name last, after
 * the loop and the check for a glued switch, so the switch works before or after the name.
 */
#include "snapshot/command_line.h"

#include <strings.h>

#include <algorithm>

#include "platform/files.h"
#include "tables/text.h"

#ifndef QELT_VERSION
// Used only when the build does not define a version itself.
#define QELT_VERSION "0.1.0"
#endif

namespace qelt {

namespace {

constexpr std::string_view SWITCH = "/Z80";

bool equalNoCase(std::string_view a, std::string_view b) { return toUpper(a) == toUpper(b); }

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    // The length is compared first, because otherwise the subtraction would wrap around for a text
    // shorter than the tail.
    return text.size() >= tail.size() && equalNoCase(text.substr(text.size() - tail.size()), tail);
}

bool startsWithNoCase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && equalNoCase(text.substr(0, head.size()), head);
}

// The name as it is looked for: the extension added unless the name already ends in it.
std::string withExtension(const std::string& name, const std::string& extension) {
    return endsWithNoCase(name, extension) ? name : name + extension;
}

}  // namespace

bool fileExistsAnyCase(const std::string& name) { return findFileAnyCase(name).has_value(); }

StartupArguments parseCommandLine(const std::vector<std::string>& args, const CommandLineSyntax& syntax,
                                  const FileExists& exists) {
    StartupArguments out;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" each argument is part of the name, even one that starts with a dash or equals
        // the switch.
        if (optionsEnded) {
            names.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (equalNoCase(arg, SWITCH) || equalNoCase(arg, "--z80")) {
            out.snapshotExtension = ".Z80";
        } else if (arg == "--help" || arg == "-h") {
            out.showHelp = true;
        } else if (arg == "--version") {
            // A lone "-" is not an option and falls through to the name.
            out.showVersion = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            out.rest.push_back(arg);
            bool takesValue = std::find(syntax.optionsWithValue.begin(), syntax.optionsWithValue.end(),
                                        arg) != syntax.optionsWithValue.end();
            // The value is taken along with its option; otherwise the next round would read it as
            // part of the name. An option that comes last is passed on without one.
            if (takesValue && i + 1 < args.size()) out.rest.push_back(args[++i]);
        } else {
            names.push_back(arg);
        }
    }

    std::string name;
    // Words are joined by single blanks, so a name with blanks can be typed without quotes.
    for (const auto& n : names) name += (name.empty() ? "" : " ") + n;
    name = trim(name);

    // The switch glued to the name, at its front or end, counts only when the name as
    // typed does not name a file (a folder called z80 stays a folder), and not after "--".
    if (!name.empty() && !optionsEnded && (startsWithNoCase(name, SWITCH) || endsWithNoCase(name, SWITCH)) &&
        !exists(name) && !exists(withExtension(name, out.snapshotExtension))) {
        // Both ends are tried, the second on what the first has left: "/z80game" becomes "game"
        // and is then looked for as "game.Z80". If nothing remains, the name counts as not given.
        if (startsWithNoCase(name, SWITCH)) name.erase(0, SWITCH.size());
        if (endsWithNoCase(name, SWITCH)) name.erase(name.size() - SWITCH.size());
        name = trim(name);
        out.snapshotExtension = ".Z80";
    }

    // With no name, `candidateName` is left as it was constructed, without a bare extension in it.
    if (!name.empty()) out.candidateName = withExtension(name, out.snapshotExtension);
    return out;
}

// Fills `path` with the name as found on disk, which can differ in case from the one asked for; on
// failure only `message` is set.
SnapshotLookup findSnapshot(const std::string& candidateName) {
    SnapshotLookup out;
    if (auto path = findFileAnyCase(candidateName)) {
        out.found = true;
        out.path = *path;
    } else {
        out.message = toUpper(candidateName) + " not found";
    }
    return out;
}

std::string noFilesMessage(const std::string& extension) {
    return "No " + extension + " files in the current directory";
}

std::string usageText() {
    return "Usage: qelt [NAME] [/Z80 | --z80]\n"
           "Examines a 48K ZX Spectrum snapshot. NAME is a .SNA file (.Z80 with the /Z80 switch);\n"
           "the extension may be left out and the name's case does not matter. Without NAME the\n"
           "snapshot files of the current directory are offered.\n"
           "  /Z80, --z80   work on .Z80 files instead of .SNA\n"
           "  -h, --help    show this text and end\n"
           "  --version     show the version and end\n";
}

std::string versionText() { return std::string("qelt ") + QELT_VERSION + "\n"; }

}  // namespace qelt

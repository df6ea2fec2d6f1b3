#include "app/command_line.h"

#include <strings.h>

#include <algorithm>

#include "files/files.h"
#include "tables/text.h"

#ifndef QELT_VERSION
#define QELT_VERSION "0.1.0"
#endif

namespace qelt {

namespace {

constexpr std::string_view SWITCH = "/Z80";

bool equalNoCase(std::string_view a, std::string_view b) { return toUpper(a) == toUpper(b); }

bool endsWithNoCase(std::string_view text, std::string_view tail) {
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
        if (optionsEnded) {
            names.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (equalNoCase(arg, SWITCH) || equalNoCase(arg, "--z80")) {
            out.snapshotExtension = ".Z80";
        } else if (arg == "--help" || arg == "-h") {
            out.showHelp = true;
        } else if (arg == "--version") {
            out.showVersion = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            out.rest.push_back(arg);
            bool takesValue = std::find(syntax.optionsWithValue.begin(), syntax.optionsWithValue.end(),
                                        arg) != syntax.optionsWithValue.end();
            if (takesValue && i + 1 < args.size()) out.rest.push_back(args[++i]);
        } else {
            names.push_back(arg);
        }
    }

    std::string name;
    for (const auto& n : names) name += (name.empty() ? "" : " ") + n;
    name = trim(name);

    // The switch glued to the name, at its front or end, counts only when the name as
    // typed does not name a file (a folder called z80 stays a folder), and not after "--".
    if (!name.empty() && !optionsEnded && (startsWithNoCase(name, SWITCH) || endsWithNoCase(name, SWITCH)) &&
        !exists(name) && !exists(withExtension(name, out.snapshotExtension))) {
        if (startsWithNoCase(name, SWITCH)) name.erase(0, SWITCH.size());
        if (endsWithNoCase(name, SWITCH)) name.erase(name.size() - SWITCH.size());
        name = trim(name);
        out.snapshotExtension = ".Z80";
    }

    if (!name.empty()) out.candidateName = withExtension(name, out.snapshotExtension);
    return out;
}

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
    return "Usage: qelt [/Z80 | --z80] [NAME]\n"
           "       qelt --import FILE [--bank N] [-o OUT.Z80]\n"
           "       qelt --report NAME [--code FROM-TO|desc] [--data FROM-TO|desc] [--no-SECTION...]\n"
           "                          [-o PATH|-]\n"
           "       qelt --list basic|variables|sysvars|memmap|labels NAME\n"
           "       qelt --asm NAME [--code FROM-TO|desc]... [-o PATH|-]\n"
           "       qelt --ctl NAME [-o PATH|-]\n"
           "       qelt --import-ctl FILE.ctl NAME\n"
           "       qelt {--screen FILE.png | --udg FILE.png}... NAME\n"
           "       qelt --help | --version\n"
           "\n"
           "Examines a 48K ZX Spectrum snapshot in a full-screen 80x25 text interface. NAME is a\n"
           ".SNA file (.Z80 with the /Z80 switch); the extension may be left out and the case of\n"
           "the name does not matter. Without NAME the snapshot files of the current directory\n"
           "are offered. Annotations are kept in NAME.dsc beside the snapshot.\n"
           "\n"
           "  /Z80, --z80           work on .Z80 files (48K, version 2 or 3) instead of .SNA\n"
           "  --import FILE         read any snapshot libspectrum reads (.szx, .z80 of any version\n"
           "                        or machine, 128K .sna, .sp, .snp, .zxs, ...), write its 48K\n"
           "                        view as FILE.Z80 (version 3) beside it and open that; an\n"
           "                        existing file is kept. With --report, --list, --screen and\n"
           "                        --udg it stands in place of NAME and writes no .Z80\n"
           "    --bank N              128K machines: page N at C000h instead of the one paged in\n"
           "    -o OUT.Z80            write the .Z80 to OUT.Z80 instead (replacing it)\n"
           "  --report NAME         write the disassembly report NAME.dis beside the snapshot, end\n"
           "    --code FROM-TO|desc   disassemble FROM-TO (hexadecimal, such as 8000-9FFF), or\n"
           "                          the ranges of the code descriptions (desc)\n"
           "    --data FROM-TO|desc   dump FROM-TO, or the ranges of the data descriptions (desc)\n"
           "    --no-SECTION          leave a section out: --no-memmap, --no-sysvars,\n"
           "                          --no-basic, --no-format-lines, --no-show-codes,\n"
           "                          --no-variables, --no-code, --no-data, --no-graphics,\n"
           "                          --no-labels\n"
           "    -o PATH               write the report to PATH instead (-o - for standard output)\n"
           "  --list KIND NAME      print the snapshot's basic, variables, sysvars, memmap or\n"
           "                        labels lines to standard output, end\n"
           "  --asm NAME            write assembler source NAME.asm beside the snapshot, for pasmo,\n"
           "                        that assembles back to its 48 KiB, end; code is what --code\n"
           "                        names (may be repeated), else the code descriptions' ranges;\n"
           "                        the rest is data (-o PATH or -o - elsewhere)\n"
           "                          example: qelt --asm game --code 8000-9FFF\n"
           "                                   pasmo --bin game.asm game.bin\n"
           "  --ctl NAME            write the labels and descriptions as a SkoolKit control file,\n"
           "                        NAME.ctl beside the snapshot (-o PATH or -o - elsewhere), end\n"
           "                          example: qelt --ctl game -o - > game.ctl\n"
           "  --import-ctl FILE.ctl NAME\n"
           "                        add the c and b blocks and the labels of a SkoolKit control\n"
           "                        file to NAME.dsc, end\n"
           "                          example: qelt --import-ctl game.ctl game\n"
           "  --screen FILE.png     write the Spectrum screen as a PNG picture, end\n"
           "  --udg FILE.png        write the user-defined graphics as a PNG picture, end\n"
           "  -h, --help            show this text, end\n"
           "  --version             show the version, end\n"
           "\n"
           "QELT_PICTURES=sixel|kitty|blocks forces the way pictures are shown in the terminal.\n"
           "Exit status: 0 done; 1 a file missing, refused, unreadable or not writable; 2 bad\n"
           "arguments. The keys of every screen are in the manual page, qelt(1).\n";
}

std::string versionText() { return std::string("qelt ") + QELT_VERSION + "\n"; }

}  // namespace qelt

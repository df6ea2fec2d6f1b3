// The command line. One table holds every option once: its spelling, its argument, the
// modes it belongs to and its lines in the usage text. The parser of every mode and
// usageText() are made from it, so adding an option is one row in command_line.cpp.
//
//   qelt [/Z80 | --z80] [NAME]                        browse NAME on the screen
//   qelt --report NAME ... | --html NAME ... | --list KIND NAME
//   qelt {--screen FILE.png | --udg FILE.png}... NAME
//
// One rule finds the snapshot in every mode (chooseSnapshot): a name that ends in .SNA or
// .Z80 (any case) and names an existing file is that file, in that format; any other name
// gets the extension of the run (.SNA, or .Z80 with the switch) unless it already ends in
// it, and is then found whatever the case of its name (folder parts are taken as they
// stand). The switch "/Z80" may also be glued to the front or the end of the name
// ("/z80game", "game/Z80") when no file of that literal name exists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/keyboard.h"
#include "report/report.h"

namespace qelt {

// What the program does for a command line.
enum class Mode { Screen, Import, Report, Html, List, Asm, Ctl, ImportCtl, Pictures, Trace, Help, Version };

constexpr unsigned modeBit(Mode mode) { return 1u << static_cast<unsigned>(mode); }

// A range of the report as the options screen's fields hold it: four hex digits on each
// side, or "DESC" and four blanks for the ranges of the descriptions.
struct ReportRange {
    std::string from;
    std::string to;
};

// What the command line asks for.
struct CommandLine {
    Mode mode = Mode::Screen;
    bool z80Switch = false;    // "/Z80" or "--z80" (any case), wherever it stands
    std::string name;          // the snapshot named, blanks around it removed; "" for the picker
    bool nameAsTyped = false;  // named after "--": no switch is looked for inside it
    bool fullDecoding = false;  // --iy: FD prefixes as IY instructions, displacements signed
    // When not empty the command line cannot be followed; this says why, and nothing
    // else here is meaningful.
    std::string error;
    // What the tool says on standard error before it runs ("--code 0000-FFFF: ...").
    std::vector<std::string> warnings;

    std::string listKind;                                       // --list
    std::string controlFile;                                    // --import-ctl: the control file read
    std::vector<std::pair<std::string, std::string>> pictures;  // "--screen"/"--udg" and its .png
    int pictureScale = 1;                                       // --scale N (1-4)
    bool pictureBorder = false;                                 // --border
    std::optional<ReportRange> code;                            // --code (the last one)
    std::vector<ReportRange> codeRanges;                        // every --code, for --asm
    std::optional<ReportRange> data;                            // --data
    std::vector<bool OutputOptions::*> switchedOff;             // the --no- switches
    std::optional<std::string> outputPath;                      // -o
    // --import FILE: a snapshot read through libspectrum, which stands in place of the name
    // (on its own: written as a .Z80 file that the screen then opens).
    std::optional<std::string> importFile;
    std::optional<int> bank;  // --bank N, with --import

    std::optional<std::string> mapFile;  // --map FILE: a code execution map (--ctl, --html)
    // The --code and --data ranges of the report and the web page that reach below 4000h,
    // which are read from a ROM image.
    struct RomRange {
        std::string named;    // the option and its range: "--code 0000-3FFF"
        std::string from;     // four digits
        bool wholly = false;  // it ends below 4000h
    };
    std::vector<RomRange> romRanges;

    // --trace, and --import of a tape (loaded on the machine) but --tstates and --snapshot
    std::optional<std::uint64_t> frames;   // --frames N
    std::optional<std::uint64_t> tstates;  // --tstates N
    std::optional<std::uint16_t> until;    // --until ADDR
    std::vector<KeyPress> presses;         // every --press
    std::optional<std::string> romFile;    // --rom FILE
    std::optional<std::string> snapshotOut;  // --snapshot OUT.Z80
    // Whether a tape's options were given.
    bool tapeOptions() const { return frames || until || !presses.empty() || romFile; }
};

struct CommandLineOption {
    std::string_view name;      // as typed: "--report"
    std::string_view alias = "";  // a second spelling shown before it ("-h" of "--help"), or ""
    bool anyCase = false;         // also taken with other cases of its letters
    std::string_view argument = "";  // its argument as the usage shows it: "NAME", "KIND NAME", or ""
    // What each value it takes is, in the words of "--list basic needs a snapshot file";
    // the first empty entry ends the list.
    std::string_view values[2] = {};
    unsigned modes = 0;  // modeBit of every mode it may be given in
    // The mode it chooses (Screen: it chooses none, the modes it may be given in do).
    Mode selects = Mode::Screen;
    // A family of options that the usage shows in one entry ("--no-SECTION"), or "".
    std::string_view group = "";
    // The modes whose line in the synopsis shows it (the mode it chooses, or some of those it
    // may be given in), and its part of those lines ("[--code FROM-TO|desc]").
    unsigned synopsisIn = 0;
    std::string_view synopsis = "";
    // What it does, for the usage; lines after the first are indented under the first. A
    // family's entry shows this text of its first member, followed by every member's name.
    // An option without it (and without a family) is left out of the usage.
    std::string_view help = "";
    // Takes the option into the command line; throws CommandLineUsage when a value is bad.
    void (*take)(CommandLine& line, std::string_view option, const std::vector<std::string>& values) = nullptr;
};

struct CommandLineUsage {
    std::string message;
};

std::span<const CommandLineOption> commandLineOptions();

// What the report and the web page say of romRanges when no ROM image can be had: the first
// range wholly in the ROM is refused (`error`), one that reaches into it is taken with a
// warning that that part reads as zeros.
struct RomRangeMessages {
    std::string error;
    std::vector<std::string> warnings;
};
RomRangeMessages romRangeMessages(const CommandLine& line);

// `args` are the arguments after the program name. "--" ends the options: what follows is
// the snapshot's name, taken as it stands. --help (or -h) and --version win over anything
// else on the line, mistakes included. --import chooses its own mode only when no tool is
// asked for; with one it stands in place of the snapshot's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// Whether a file of the given name exists, whatever the case of its last part.
using FileExists = std::function<bool(const std::string&)>;
bool fileExistsAnyCase(const std::string& name);

struct SnapshotChoice {
    std::string extension = ".SNA";  // the format the file is read in: ".SNA" or ".Z80"
    // The name to look for, with the extension appended when it did not end in it; empty
    // when the command line names no file (the file picker is offered instead).
    std::string candidateName;
    // Not empty when the name names a file that is no snapshot the program can tell: what to
    // say instead of "not found" (the file, what it is not, and the name looked for).
    std::string problem;
};

// The format of an existing file from what it holds (".SNA" or ".Z80"), or "" when it is
// neither; the file is found whatever the case of its name.
using FormatByContent = std::function<std::string(const std::string&)>;
std::string snapshotExtensionByContent(const std::string& name);

// The one rule that turns the name and the switch of a command line into a file and its
// format, for the screen and for the command-line tools alike. A name without an extension
// that names a file, where that name with the extension names none, is that file, in the
// format its content tells (game, beside game.dsc).
SnapshotChoice chooseSnapshot(const CommandLine& line, const FileExists& exists = fileExistsAnyCase,
                              const FormatByContent& byContent = snapshotExtensionByContent);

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

/*
 * Turns the program's arguments into a CommandLine, finds the snapshot a name means, and builds
 * the usage text, with one constant table of option rows behind both parsing and usage. A first
 * pass over the arguments settles the mode; a second judges the options against that mode and lets
 * the handler in the matching row store the values in the CommandLine. Handlers and checks report
 * a mistake by throwing, and parseCommandLine turns that into the line's error text. Choosing the
 * snapshot file is a separate later step, which asks its questions about the disk through the
 * functions its caller passes in.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "files/files.h"
#include "snapshot/import.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

#ifndef QELT_VERSION
// The fallback for a build that does not define the version itself; versionText prints whichever
// value holds.
#define QELT_VERSION "0.1.0"
#endif

namespace qelt {

namespace {

// The switch as chooseSnapshot looks for it when it is glued to a snapshot name. The table row
// spells the standing switch itself, so a changed spelling has to be made in both places.
constexpr std::string_view SWITCH = "/Z80";

// Each of these is a mode as a bit, so that a row can name several modes in one number and a test
// for one of them is a single &.
constexpr unsigned REPORT = modeBit(Mode::Report);
constexpr unsigned HTML = modeBit(Mode::Html);
// The modes that write the report's sections: the text report and the web page.
constexpr unsigned PAGES = REPORT | HTML;
constexpr unsigned ASM = modeBit(Mode::Asm);
constexpr unsigned CTL = modeBit(Mode::Ctl);
constexpr unsigned PICTURES = modeBit(Mode::Pictures);
constexpr unsigned TRACE = modeBit(Mode::Trace);
constexpr unsigned HELP = modeBit(Mode::Help);
constexpr unsigned IMPORT = modeBit(Mode::Import);
// The modes that work from the command line without the screen. Import is not among them, since it
// opens what it wrote; rows that suit both name IMPORT | TOOLS.
constexpr unsigned TOOLS = PAGES | modeBit(Mode::List) | ASM | CTL | modeBit(Mode::ImportCtl) | PICTURES | TRACE;
// The modes an option chooses (the screen is what is left when none does).
constexpr unsigned CHOSEN = IMPORT | TOOLS;

using Values = std::vector<std::string>;

bool equalNoCase(std::string_view a, std::string_view b) { return toUpper(a) == toUpper(b); }

// The size test has to come first: with a text shorter than the tail the subtraction would wrap
// round and substr would throw.
bool endsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && equalNoCase(text.substr(text.size() - tail.size()), tail);
}

bool startsWithNoCase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && equalNoCase(text.substr(0, head.size()), head);
}

// The name as it is looked for: the extension added unless the name already ends in it.
std::string nameToLookFor(const std::string& name, const std::string& extension) {
    // With the extension .SNA, "game" becomes "game.SNA" while "GAME.sna" stays as it is, because
    // the ending is compared without regard to case.
    return endsWithNoCase(name, extension) ? name : name + extension;
}

// The one way out for a command line that cannot be followed: parseCommandLine catches the
// exception and keeps its text. Being noreturn, it may stand last in a function that has to return
// a value, as in parseRange.
[[noreturn]] void refuse(std::string message) { throw CommandLineUsage{std::move(message)}; }

// "desc" in any case, or FROM-TO with one to four hex digits on each side, as the range
// fields of the options screen take them. Unlike those fields, a range that ends before it
// starts is refused: no tool can show it.
ReportRange parseRange(std::string_view option, const std::string& text) {
    // Upper case first, so that "desc" is matched in any case and the digits come out in the one
    // form the later text comparisons rely on.
    std::string upper = toUpper(text);
    if (upper == RANGE_DESC) return {std::string(RANGE_DESC), "    "};
    // One side of the range as exactly four upper-case digits, or nothing when it is empty, longer
    // than four or not hexadecimal. "80" becomes "0080".
    auto digits = [](std::string part) -> std::optional<std::string> {
        if (part.empty() || part.size() > 4) return std::nullopt;
        for (char c : part)
            if (!isUpperHexDigit(c)) return std::nullopt;
        // The zeros in front make the order of the texts the order of the numbers: unpadded, "80"
        // would sort after "4000", while "0080" sorts before it. The range check here and the ROM
        // checks below compare texts on that ground.
        part.insert(0, 4 - part.size(), '0');
        return part;
    };
    // The split is at the first dash. A second dash lands in the right-hand part and fails the
    // digit test, so "8000-9000-A000" is refused, and so is "-9FFF" for its empty left side.
    auto dash = upper.find('-');
    if (dash != std::string::npos) {
        auto from = digits(upper.substr(0, dash)), to = digits(upper.substr(dash + 1));
        // This has its own message because both sides are well formed: "9FFF-8000" would otherwise
        // be told that it is not a range. Equal ends pass and mean a single address.
        if (from && to && *to < *from)
            refuse(std::string(option) + " " + text + ": the range ends before it starts (FROM-TO, FROM not above TO)");
        if (from && to) return {*from, *to};
    }
    refuse(std::string(option) + " takes FROM-TO (hexadecimal, such as 8000-9FFF) or desc, not '" + text +
           "'");
}

// What the tools do with the part of a range that lies in the ROM, 0000-3FFF, which a
// snapshot does not hold. The assembler source covers 4000-FFFF only: a range wholly in the
// ROM is refused, one that reaches into it is taken and that part left out. The report and
// the web page read that part from a ROM image where one can be had (romRangeMessages says
// what they do without).
void checkRomPart(CommandLine& line, std::string_view option, const ReportRange& range, bool leftOut) {
    // Both ends are compared as text with this. The descriptions' ranges are not known yet when
    // the line is read, so desc passes without a check.
    constexpr std::string_view RAM_START = "4000";  // the range texts are four upper-case digits
    if (range.from == RANGE_DESC || range.from >= RAM_START) return;
    const std::string named = std::string(option) + " " + range.from + "-" + range.to;
    // For the report and the web page nothing is decided here, since whether a ROM image can be
    // had is not known yet. The range is noted with whether it lies wholly in the ROM: 0000-1FFF
    // does, 3000-4FFF does not.
    if (!leftOut) {
        line.romRanges.push_back({named, range.from, range.to < RAM_START});
        return;
    }
    // For assembler source 0000-3FFF is refused here, while 3000-4FFF goes on to the warning
    // below, which says that 3000-3FFF is left out.
    if (range.to < RAM_START) refuse(named + ": a snapshot holds no ROM, only the RAM at 4000-FFFF");
    line.warnings.push_back(named + ": a snapshot holds no ROM; " + range.from + "-3FFF is left out");
}

// The handler of --help and --version. The first pass acts on those two, and parseCommandLine
// returns before any handler runs once one of them has set the mode.
void takeNothing(CommandLine&, std::string_view, const Values&) {}

void takeZ80(CommandLine& line, std::string_view, const Values&) { line.z80Switch = true; }

void takeFullDecoding(CommandLine& line, std::string_view, const Values&) { line.fullDecoding = true; }

// Stores the snapshot's name for the options that carry it. An empty text is a placeholder put in
// by readArguments, either for --import or for a name that comes after further options, and must
// not count as a name. A second real name is refused rather than replacing the first.
void takeSnapshotName(CommandLine& line, const std::string& name) {
    if (name.empty()) return;  // --import stands in its place
    if (!line.name.empty()) refuse("more than one snapshot name: '" + line.name + "', '" + name + "'");
    line.name = trim(name);
}

void takeSnapshot(CommandLine& line, std::string_view, const Values& v) { takeSnapshotName(line, v[0]); }

// The values arrive in the order the table row lists them: the control file, then the snapshot.
// The second may be the empty placeholder, which takeSnapshotName passes over.
void takeControlFile(CommandLine& line, std::string_view, const Values& v) {
    line.controlFile = v[0];
    takeSnapshotName(line, v[1]);
}

void takeList(CommandLine& line, std::string_view, const Values& v) {
    // The kinds are matched exactly as written, so "BASIC" is refused. A new kind has to be added
    // here, in the message below and in the texts of the --list row.
    static constexpr std::string_view KINDS[] = {"basic", "variables", "sysvars", "memmap", "labels", "registers"};
    if (std::find(std::begin(KINDS), std::end(KINDS), v[0]) == std::end(KINDS))
        refuse("--list takes basic, variables, sysvars, memmap, labels or registers, not '" + v[0] + "'");
    line.listKind = v[0];
    takeSnapshotName(line, v[1]);
}

// --screen and --udg share this handler, so the option is kept beside the file name to tell later
// which picture goes where. The pairs stay in the order given, and an option may come more than
// once.
void takePicture(CommandLine& line, std::string_view option, const Values& v) {
    line.pictures.emplace_back(std::string(option), v[0]);
}

void takeScale(CommandLine& line, std::string_view, const Values& v) {
    // The length is tested before the character is read, which refuses an empty value and "10"
    // alike. What passes is one digit from '1' to '4', and '3' - '0' gives 3.
    if (v[0].size() != 1 || v[0][0] < '1' || v[0][0] > '4') refuse("--scale takes 1, 2, 3 or 4, not '" + v[0] + "'");
    line.pictureScale = v[0][0] - '0';
}

void takeBorder(CommandLine& line, std::string_view, const Values&) { line.pictureBorder = true; }

void takeCode(CommandLine& line, std::string_view option, const Values& v) {
    // The web page shares this handler with the report, so the message names the tool that was
    // asked for. The test works because line.code stays empty until a range has been read.
    if (line.code) refuse(std::string(line.mode == Mode::Html ? "--html" : "--report") + " takes one --code");
    line.code = parseRange(option, v[0]);
    checkRomPart(line, option, *line.code, false);
    line.codeRanges.push_back(*line.code);
}

// For --asm, where --code may be repeated. The ranges gather in codeRanges in the order given,
// while line.code holds the latest one. Unlike takeCode it has the ROM part left out, with a
// warning.
void takeMoreCode(CommandLine& line, std::string_view option, const Values& v) {
    line.code = parseRange(option, v[0]);
    checkRomPart(line, option, *line.code, true);
    line.codeRanges.push_back(*line.code);
}

void takeData(CommandLine& line, std::string_view option, const Values& v) {
    line.data = parseRange(option, v[0]);
    checkRomPart(line, option, *line.data, false);
}

void takeOutput(CommandLine& line, std::string_view, const Values& v) { line.outputPath = v[0]; }

void takeImport(CommandLine& line, std::string_view, const Values& v) {
    // A second --import is refused and not taken as a replacement, and the message shows both
    // names.
    if (line.importFile) refuse("more than one --import: '" + *line.importFile + "', '" + v[0] + "'");
    line.importFile = v[0];
}

void takeBank(CommandLine& line, std::string_view, const Values& v) {
    line.bank = parseBankNumber(v[0]);
    if (!line.bank) refuse("--bank takes a page number from 0 to 63, not '" + v[0] + "'");
}

// A whole number from 1 on, in decimal.
std::uint64_t count(std::string_view option, const std::string& text, std::string_view what) {
    std::uint64_t n = 0;
    // from_chars takes no sign and no leading blank for an unsigned number and reports one too
    // large for 64 bits, so "-5", "+5" and 20 nines are refused. It stops quietly at the first
    // character that is no digit; comparing `end` with the end of the text is what refuses "12x".
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || n == 0)
        refuse(std::string(option) + " takes a number of " + std::string(what) + " from 1 on, not '" + text + "'");
    return n;
}

void takeFrames(CommandLine& line, std::string_view option, const Values& v) {
    line.frames = count(option, v[0], "frames");
}

void takeTStates(CommandLine& line, std::string_view option, const Values& v) {
    line.tstates = count(option, v[0], "T-states");
}

void takeUntil(CommandLine& line, std::string_view, const Values& v) {
    const std::string& text = v[0];
    // The length is bounded before the conversion: four hexadecimal digits give at most FFFF, so
    // the narrowing to 16 bits below loses nothing. "0x8000" is refused for its length.
    const bool hex = !text.empty() && text.size() <= 4 &&
                     std::all_of(text.begin(), text.end(), isHexDigit);
    if (!hex) refuse("--until takes an address of 1 to 4 hexadecimal digits (such as 8000), not '" + text + "'");
    line.until = static_cast<std::uint16_t>(parseHex(toUpper(text)));
}

void takePress(CommandLine& line, std::string_view, const Values& v) {
    // The syntax is judged by parseKeyPress; here an empty result becomes the message. Presses add
    // up in the order given, so the option may be repeated.
    auto press = parseKeyPress(v[0]);
    if (!press)
        refuse("--press takes FRAME:KEY or FRAME:KEY+KEY... (a frame number from 0, keys A-Z, 0-9, SPACE, "
               "ENTER, CS, SS), not '" + v[0] + "'");
    line.presses.push_back(*press);
}

void takeRom(CommandLine& line, std::string_view, const Values& v) { line.romFile = v[0]; }

void takeMap(CommandLine& line, std::string_view, const Values& v) { line.mapFile = v[0]; }

void takeSnapshotOut(CommandLine& line, std::string_view, const Values& v) {
    // A dash is refused here, unlike with the -o of the trace, which takes it for standard output:
    // this option needs the name of a file.
    if (v[0].empty() || v[0] == "-") refuse("--snapshot names the .Z80 file to write");
    line.snapshotOut = v[0];
}

// The member to switch off is a template argument, so each --no-SECTION row gets a plain function
// with the signature the table asks for. Nothing is cleared here: the member pointers are
// collected in the line, to be applied to an OutputOptions later.
template <bool OutputOptions::*Section>
void switchOff(CommandLine& line, std::string_view, const Values&) {
    line.switchedOff.push_back(Section);
}

constexpr unsigned SCREEN_AND_TOOLS = modeBit(Mode::Screen) | CHOSEN;
// The --no-SECTION options are taken by --list as well as by the two report tools, so the same
// rows can shape a listing, as in --list basic --no-format-lines GAME.
constexpr unsigned REPORT_AND_LIST = PAGES | modeBit(Mode::List);
constexpr unsigned ANY = SCREEN_AND_TOOLS | modeBit(Mode::Help) | modeBit(Mode::Version);
// This text is printed in "needs a snapshot file" and is also the mark by which namesTheSnapshot
// knows a value as the snapshot's name. A row whose value is the snapshot must use this constant,
// or --import could not stand in for it.
constexpr std::string_view SNAPSHOT = "a snapshot file";
constexpr std::string_view RANGE_VALUE = "FROM-TO or desc";

// Every option of the program, in the order of the usage text, one row each; the fields a row
// leaves out keep the defaults of CommandLineOption.
// clang-format off
constexpr CommandLineOption OPTIONS[] = {
    {.name = "--z80",
     .alias = "/Z80",
     .anyCase = true,
     .modes = SCREEN_AND_TOOLS,
     .synopsisIn = modeBit(Mode::Screen),
     .synopsis = "[/Z80 | --z80]",
     .help = "work on .Z80 files (48K, version 2 or 3) instead of .SNA",
     .take = takeZ80},
    {.name = "--iy",
     .modes = SCREEN_AND_TOOLS,
     .synopsisIn = modeBit(Mode::Screen) | PAGES,
     .synopsis = "[--iy]",
     .help = "full decoding: FD prefixes as IY instructions, index\n"
             "displacements signed (on the screen key I switches it)",
     .take = takeFullDecoding},
    {.name = "--rom",
     .argument = "FILE",
     .values = {"a ROM image file"},
     .modes = modeBit(Mode::Screen),
     .synopsisIn = modeBit(Mode::Screen),
     .synopsis = "[--rom FILE]",
     .help = "the 48K ROM image that key T runs (16,384 bytes); else the one\n"
             "of the package spectrum-roms, or of opense-basic",
     .take = takeRom},
    {.name = "--import",
     .argument = "FILE",
     .values = {"a file name"},
     .modes = IMPORT | TOOLS,
     .selects = Mode::Import,
     .synopsisIn = IMPORT,
     .synopsis = "--import FILE",
     .help = "read any snapshot libspectrum reads (.szx, .z80 of any version\n"
             "or machine, 128K .sna, .sp, .snp, .zxs, ...), write its 48K\n"
             "view as FILE.Z80 (version 3) beside it and open that; an\n"
             "existing file is kept. A tape (.tap, .tzx, .pzx, ...) is\n"
             "loaded on a 48K Spectrum from its reset: LOAD \"\" typed, the\n"
             "tape played (Esc or Ctrl-C stops it), the machine written.\n"
             "With --report, --html, --list, --screen and --udg it stands in\n"
             "place of NAME and writes no .Z80",
     .take = takeImport},
    {.name = "--bank",
     .argument = "N",
     .values = {"a page number"},
     .modes = IMPORT | TOOLS,
     .synopsisIn = IMPORT,
     .synopsis = "[--bank N]",
     .help = "128K machines: page N at C000h instead of the one paged in",
     .take = takeBank},
    {.name = "-o",
     .argument = "OUT.Z80",
     .values = {"a file name"},
     .modes = IMPORT,
     .synopsisIn = IMPORT,
     .synopsis = "[-o OUT.Z80]",
     .help = "write the .Z80 to OUT.Z80 instead (replacing it)",
     .take = takeOutput},
    {.name = "--frames",
     .argument = "N",
     .values = {"a number of frames"},
     .modes = IMPORT | TOOLS,
     .synopsisIn = IMPORT,
     .synopsis = "[--frames N]",
     .help = "tapes: load for N frames (50 a second) from the reset at most;\n"
             "by default the tape's time, a minute more",
     .take = takeFrames},
    {.name = "--until",
     .argument = "ADDR",
     .values = {"an address"},
     .modes = IMPORT | TOOLS,
     .synopsisIn = IMPORT,
     .synopsis = "[--until ADDR]",
     .help = "tapes: end loading when the program gets to ADDR (hexadecimal)",
     .take = takeUntil},
    {.name = "--press",
     .argument = "FRAME:KEY[+KEY]",
     .values = {"FRAME:KEY[+KEY]"},
     .modes = IMPORT | TOOLS,
     .synopsisIn = IMPORT,
     .synopsis = "[--press FRAME:KEY[+KEY]]...",
     .help = "tapes: hold the keys for five frames from FRAME (counted from\n"
             "the reset); keys A-Z, 0-9, SPACE, ENTER, CS, SS",
     .take = takePress},
    {.name = "--rom",
     .argument = "FILE",
     .values = {"a ROM image file"},
     .modes = IMPORT | TOOLS,
     .synopsisIn = IMPORT,
     .synopsis = "[--rom FILE]",
     .help = "tapes: the 48K ROM image to run (16,384 bytes)",
     .take = takeRom},
    {.name = "--report",
     .argument = "NAME",
     .values = {SNAPSHOT},
     .modes = REPORT,
     .selects = Mode::Report,
     .synopsisIn = REPORT,
     .synopsis = "--report NAME",
     .help = "write the disassembly report NAME.dis beside the snapshot, end",
     .take = takeSnapshot},
    {.name = "--code",
     .argument = "FROM-TO|desc",
     .values = {RANGE_VALUE},
     .modes = PAGES,
     .synopsisIn = PAGES,
     .synopsis = "[--code FROM-TO|desc]",
     .help = "disassemble FROM-TO (hexadecimal, such as 8000-9FFF), or\nthe ranges of the code descriptions (desc)",
     .take = takeCode},
    // --code of --asm may be repeated; the usage describes it with --report's.
    {.name = "--code",
     .argument = "FROM-TO|desc",
     .values = {RANGE_VALUE},
     .modes = ASM,
     .synopsisIn = ASM,
     .synopsis = "[--code FROM-TO|desc]...",
     .take = takeMoreCode},
    {.name = "--data",
     .argument = "FROM-TO|desc",
     .values = {RANGE_VALUE},
     .modes = PAGES,
     .synopsisIn = PAGES,
     .synopsis = "[--data FROM-TO|desc]",
     .help = "dump FROM-TO, or the ranges of the data descriptions (desc)",
     .take = takeData},
    {.name = "--rom",
     .argument = "FILE",
     .values = {"a ROM image file"},
     .modes = PAGES,
     .synopsisIn = PAGES,
     .synopsis = "[--rom FILE]",
     .help = "the 48K ROM image --code and --data read 0000-3FFF from\n"
             "(16,384 bytes); else the one of spectrum-roms or opense-basic",
     .take = takeRom},
    {.name = "--no-memmap",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .synopsisIn = PAGES,
     .synopsis = "[--no-SECTION...]",
     .help = "leave a section out:",
     .take = switchOff<&OutputOptions::includeMemoryMap>},
    {.name = "--no-sysvars",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeSystemVariables>},
    {.name = "--no-basic",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeBasicProgram>},
    {.name = "--no-format-lines",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::formatLines>},
    {.name = "--no-show-codes",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::showCodes>},
    {.name = "--no-variables",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeBasicVariables>},
    {.name = "--no-code",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeAssembly>},
    {.name = "--no-data",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeDataDumps>},
    {.name = "--no-graphics",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeUserGraphics>},
    {.name = "--no-labels",
     .modes = REPORT_AND_LIST,
     .group = "--no-SECTION",
     .take = switchOff<&OutputOptions::includeAddressLabels>},
    {.name = "-o",
     .argument = "PATH",
     .values = {"a file name, or - for standard output"},
     .modes = PAGES | ASM | CTL,
     .synopsisIn = PAGES | ASM | CTL,
     .synopsis = "[-o PATH|-]",
     .help = "write the report to PATH instead (-o - for standard output)",
     .take = takeOutput},
    {.name = "--html",
     .argument = "NAME",
     .values = {SNAPSHOT},
     .modes = HTML,
     .selects = Mode::Html,
     .synopsisIn = HTML,
     .synopsis = "--html NAME",
     .help = "write the disassembly as one web page, NAME.html beside the\n"
             "snapshot, with links, \"used by\" lines and the pictures inside it,\n"
             "end; it takes the options of --report\n"
             "  example: qelt --html game --code 8000-9FFF",
     .take = takeSnapshot},
    {.name = "--map",
     .argument = "FILE",
     .values = {"a code execution map"},
     .modes = HTML,
     .synopsisIn = HTML,
     .synopsis = "[--map FILE]",
     .help = "mark the rows where a code execution map shows code ran (the\n"
             "maps --ctl --map reads)",
     .take = takeMap},
    {.name = "--list",
     .argument = "KIND NAME",
     .values = {"basic, variables, sysvars, memmap, labels or registers", SNAPSHOT},
     .modes = modeBit(Mode::List),
     .selects = Mode::List,
     .synopsisIn = modeBit(Mode::List),
     .synopsis = "--list basic|variables|sysvars|memmap|labels|registers NAME",
     .help = "print the snapshot's basic, variables, sysvars, memmap, labels\nor registers lines to standard output, end",
     .take = takeList},
    {.name = "--asm",
     .argument = "NAME",
     .values = {SNAPSHOT},
     .modes = ASM,
     .selects = Mode::Asm,
     .synopsisIn = ASM,
     .synopsis = "--asm NAME",
     .help = "write assembler source NAME.asm beside the snapshot, for pasmo,\n"
             "that assembles back to its 48 KiB, end; code is what --code\n"
             "names (may be repeated), else the code descriptions' ranges;\n"
             "the rest is data (-o PATH or -o - elsewhere)\n"
             "  example: qelt --asm game --code 8000-9FFF\n"
             "           pasmo --bin game.asm game.bin",
     .take = takeSnapshot},
    {.name = "--ctl",
     .argument = "NAME",
     .values = {SNAPSHOT},
     .modes = CTL,
     .selects = Mode::Ctl,
     .synopsisIn = CTL,
     .synopsis = "--ctl NAME",
     .help = "write the labels and descriptions as a SkoolKit control file,\n"
             "NAME.ctl beside the snapshot (-o PATH or -o - elsewhere), end\n"
             "  example: qelt --ctl game -o - > game.ctl",
     .take = takeSnapshot},
    {.name = "--map",
     .argument = "FILE",
     .values = {"a code execution map"},
     .modes = CTL,
     .synopsisIn = CTL,
     .synopsis = "[--map FILE]",
     .help = "blocks from a code execution map, not the descriptions: c\n"
             "blocks of whole instructions where code ran, b blocks of the\n"
             "rest; a trace's map, a Fuse profile, $ADDR lines, or a map of\n"
             "one bit or one byte an address (8 or 64 KB)",
     .take = takeMap},
    {.name = "--import-ctl",
     .argument = "FILE.ctl NAME",
     .values = {"a control file and a snapshot file", SNAPSHOT},
     .modes = modeBit(Mode::ImportCtl),
     .selects = Mode::ImportCtl,
     .synopsisIn = modeBit(Mode::ImportCtl),
     .synopsis = "--import-ctl FILE.ctl NAME",
     .help = "add the c and b blocks and the labels of a SkoolKit control\nfile to NAME.dsc, end\n"
             "  example: qelt --import-ctl game.ctl game",
     .take = takeControlFile},
    {.name = "--trace",
     .argument = "NAME",
     .values = {SNAPSHOT},
     .modes = TRACE,
     .selects = Mode::Trace,
     .synopsisIn = TRACE,
     .synopsis = "--trace NAME",
     .help = "run the snapshot on a 48K Spectrum inside (libz80ex; memory\n"
             "contention and the floating bus are not emulated) and write the\n"
             "code execution map NAME.map beside it, one line 0xADDR,COUNT\n"
             "for each address where an instruction started, as the Fuse\n"
             "profiler writes it and SkoolKit's sna2ctl.py --map reads it; what\n"
             "ran and why it stopped go to standard error, end\n"
             "  example: qelt --trace game --press 100:ENTER --snapshot a.z80",
     .take = takeSnapshot},
    {.name = "--frames",
     .argument = "N",
     .values = {"a number of frames"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[--frames N]",
     .help = "stop after N frames (default 500: ten seconds)",
     .take = takeFrames},
    {.name = "--tstates",
     .argument = "N",
     .values = {"a number of T-states"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[--tstates N]",
     .help = "stop after N T-states (with no bound of frames unless --frames)",
     .take = takeTStates},
    {.name = "--until",
     .argument = "ADDR",
     .values = {"an address"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[--until ADDR]",
     .help = "stop when PC gets to ADDR (hexadecimal, such as 8000)",
     .take = takeUntil},
    {.name = "--press",
     .argument = "FRAME:KEY[+KEY]",
     .values = {"FRAME:KEY[+KEY]"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[--press FRAME:KEY[+KEY]]...",
     .help = "hold the keys for five frames from frame FRAME (the first is 0);\n"
             "keys A-Z, 0-9, SPACE, ENTER, CS, SS; may be repeated",
     .take = takePress},
    {.name = "--rom",
     .argument = "FILE",
     .values = {"a ROM image file"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[--rom FILE]",
     .help = "the 48K ROM image to run (16,384 bytes); else the one of the\n"
             "package spectrum-roms, or of opense-basic",
     .take = takeRom},
    {.name = "-o",
     .argument = "PATH",
     .values = {"a file name, or - for standard output"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[-o PATH|-]",
     .help = "write the map to PATH instead (-o - for standard output)",
     .take = takeOutput},
    {.name = "--snapshot",
     .argument = "OUT.Z80",
     .values = {"a file name"},
     .modes = TRACE,
     .synopsisIn = TRACE,
     .synopsis = "[--snapshot OUT.Z80]",
     .help = "also write the machine as it ended as a 48K .Z80 (version 3)",
     .take = takeSnapshotOut},
    {.name = "--screen",
     .argument = "FILE.png",
     .values = {"the name of a .png file"},
     .modes = PICTURES,
     .selects = Mode::Pictures,
     .synopsisIn = PICTURES,
     .synopsis = "{--screen FILE.png |",
     .help = "write the Spectrum screen as a PNG picture, end: all 24\n"
             "rows, 256x192, in the Spectrum's colours",
     .take = takePicture},
    {.name = "--udg",
     .argument = "FILE.png",
     .values = {"the name of a .png file"},
     .modes = PICTURES,
     .selects = Mode::Pictures,
     .synopsisIn = PICTURES,
     .synopsis = "--udg FILE.png}...",
     .help = "write the user-defined graphics as a PNG picture, end",
     .take = takePicture},
    {.name = "--scale",
     .argument = "N",
     .values = {"a scale from 1 to 4"},
     .modes = PICTURES,
     .synopsisIn = PICTURES,
     .synopsis = "[--scale N]",
     .help = "draw the pictures N times as large (1-4)",
     .take = takeScale},
    {.name = "--border",
     .modes = PICTURES,
     .synopsisIn = PICTURES,
     .synopsis = "[--border]",
     .help = "draw the screen's border around it, in the snapshot's colour",
     .take = takeBorder},
    {.name = "--help",
     .alias = "-h",
     .modes = ANY,
     .selects = Mode::Help,
     .synopsisIn = HELP,
     .synopsis = "--help |",
     .help = "show this text, end",
     .take = takeNothing},
    {.name = "--version",
     .modes = ANY,
     .selects = Mode::Version,
     .synopsisIn = HELP,
     .synopsis = "--version",
     .help = "show the version, end",
     .take = takeNothing},
};
// clang-format on

// The modes in the order of the synopsis, with what follows their options there.
struct ModeLine {
    Mode mode;
    std::string_view tail;
};
// Version has no line of its own: the row of --version names Help as its synopsis line, so the two
// options appear together as "qelt --help | --version".
constexpr ModeLine MODE_LINES[] = {
    {Mode::Screen, "[NAME]"}, {Mode::Import, ""}, {Mode::Report, ""}, {Mode::Html, ""},
    {Mode::List, ""},         {Mode::Asm, ""},    {Mode::Ctl, ""},    {Mode::ImportCtl, ""},
    {Mode::Pictures, "NAME"}, {Mode::Trace, ""}, {Mode::Help, ""},
};

constexpr std::string_view ABOUT =
    "Examines a 48K ZX Spectrum snapshot in a full-screen 80x25 text interface. NAME is a\n"
    ".SNA file (.Z80 with the /Z80 switch); the extension may be left out and the case of\n"
    "the name does not matter. Without NAME the snapshot files of the current directory\n"
    "are offered. Annotations are kept in NAME.dsc beside the snapshot.\n";

constexpr std::string_view CLOSING =
    "Environment:\n"
    "  QELT_PICTURES=sixel|kitty|blocks  the way pictures are shown in the terminal\n"
    "  COLORTERM=truecolor|24bit         send the sixteen colours as exact 24-bit values\n"
    "  ESCDELAY=MS                       the wait after a lone Esc (300; at most 10000)\n"
    "  QELT_MOUSE=0                      leave the mouse to the terminal\n"
    "Exit status: 0 done; 1 a file missing, refused, unreadable or not writable; 2 bad\n"
    "arguments. The keys of every screen are in the manual page, qelt(1).\n";

constexpr std::size_t SYNOPSIS_WIDTH = 90;  // a synopsis line is broken before it gets wider
constexpr std::size_t FAMILY_WIDTH = 80;    // the width of a family's list of names
constexpr std::size_t NAME_COLUMN = 22;     // the width of an entry's names, after its indent

bool matches(const CommandLineOption& o, std::string_view arg) {
    for (std::string_view spelling : {o.name, o.alias}) {
        if (spelling.empty()) continue;
        if (o.anyCase ? equalNoCase(arg, spelling) : arg == spelling) return true;
    }
    return false;
}

// The row of `arg`: the one for `mode` where one spelling has a row per use (-o).
const CommandLineOption* findOption(std::string_view arg, Mode mode = Mode::Screen) {
    // When no row suits the mode the first row with that spelling is returned, not null. That lets
    // the caller tell an option that belongs elsewhere from one that does not exist. For -o in
    // trace mode the rows of the import and the report are passed over and the trace's row is
    // found.
    const CommandLineOption* found = nullptr;
    for (const CommandLineOption& o : OPTIONS) {
        if (!matches(o, arg)) continue;
        if (o.modes & modeBit(mode)) return &o;
        if (!found) found = &o;
    }
    return found;
}

// Every mode any row of `arg` may be given in.
unsigned allowedModes(std::string_view arg) {
    // For -o this gathers the import, the report, the web page, the assembler source, the control
    // file and the trace. It serves the message that says where an option belongs.
    unsigned modes = 0;
    for (const CommandLineOption& o : OPTIONS)
        if (matches(o, arg)) modes |= o.modes;
    return modes;
}

// The modes whose usage lines show the option: what it is for (--bank may follow any tool
// that --import stands in for, but it is an option of --import).
unsigned usageModes(std::string_view arg) {
    unsigned modes = 0;
    for (const CommandLineOption& o : OPTIONS)
        if (matches(o, arg)) modes |= o.synopsisIn;
    return modes;
}

// The row is known by its handler and not by a spelling, so "/z80" and "--Z80" both count without
// being listed here.
bool isZ80Switch(std::string_view arg) {
    const CommandLineOption* o = findOption(arg);
    return o && o->take == takeZ80;
}

// The values of a row fill the array from the front, so the count ends at the first empty text or
// at the end of the array. An empty text in the middle would hide the values after it.
std::size_t valueCount(const CommandLineOption& o) {
    std::size_t n = 0;
    while (n < std::size(o.values) && !o.values[n].empty()) ++n;
    return n;
}

// A lone "-" is not an option: it stands for standard output where a value is wanted. The test
// also says nothing about "/Z80", which findOption recognises before this is asked.
bool looksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// Options of a command-line tool that do not choose the tool are shown under it.
bool shownUnderItsTool(const CommandLineOption& o) {
    // Mode::Screen in `selects` marks a row that chooses no tool. Thus --scale is set in under
    // --screen, while the screen's own --rom and the tool options themselves stay at the outer
    // indent.
    return o.selects == Mode::Screen && !(o.modes & modeBit(Mode::Screen));
}

// The option that chose the mode of the line, found before the line is read for real, so
// that every option can be judged against it. --help and --version come first.
struct FirstLook {
    Mode mode = Mode::Screen;
    // A view into the constant table, not into the arguments, so it stays valid for as long as the
    // program runs. Empty means that no option has chosen a mode yet.
    std::string_view chosenBy;
    bool importing = false;  // --import stands in place of the snapshot's name
};

// A value that is the snapshot's name, which --import stands in for.
bool namesTheSnapshot(std::string_view value) { return value == SNAPSHOT; }

// Reads no values and refuses nothing; it steps over the values so that a file name spelled like
// an option is not taken for one, as in "-o --asm". The handlers run in readArguments, once the
// mode is known.
FirstLook firstLook(const std::vector<std::string>& args) {
    FirstLook look;
    const auto end = std::find(args.begin(), args.end(), "--");
    // This has to be known before the walk starts, because it decides how many arguments an option
    // takes, and --import may come after the option whose snapshot name it replaces.
    look.importing = std::find(args.begin(), end, "--import") != end;
    bool help = false, version = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        const CommandLineOption* o = findOption(args[i]);
        if (!o) continue;
        // Help and version are noted and the walk goes on, so --report game --help still ends in
        // help. When both are given, help wins below.
        if (o->selects == Mode::Help) help = true;
        if (o->selects == Mode::Version) version = true;
        // --import chooses its mode only when nothing else chooses one.
        const bool chooses =
            (modeBit(o->selects) & CHOSEN) &&
            (look.chosenBy.empty() || (look.mode == Mode::Import && o->selects != Mode::Import));
        // The first tool named keeps the mode, except that a tool after --import takes it over:
        // "--import a.tap --report" is a report. In "--report game --asm" the report stays, and
        // readArguments then refuses --asm by its name.
        if (chooses) {
            look.mode = o->selects;
            look.chosenBy = o->name;
        }
        for (std::size_t n = 0; n < valueCount(*o) && i + 1 < args.size(); ++n) {
            // The value is supplied by --import, so no argument is used up for it; stepping over
            // one here could swallow the next option.
            if (look.importing && namesTheSnapshot(o->values[n])) continue;
            ++i;
            // The count is unsigned, so at n = 0 this wraps round and the loop's ++n brings it
            // back to 0, which is well defined. In "--report /Z80 game" the switch is passed over
            // first and "game" is then taken as value 0.
            if (isZ80Switch(args[i])) --n;  // the switch is no value, wherever it stands
        }
    }
    if (help) return {Mode::Help, "--help", look.importing};
    if (version) return {Mode::Version, "--version", look.importing};
    return look;
}

// The options that choose the tools of `modes`: "--report, --asm and --ctl".
std::string toolNames(unsigned modes) {
    // Collects the choosing options in table order. Rows that choose no tool carry the screen's
    // bit, which CHOSEN does not hold, so they fall out.
    std::vector<std::string_view> names;
    unsigned named = 0;
    for (const CommandLineOption& o : OPTIONS) {
        const unsigned bit = modeBit(o.selects);
        // `named` lets a mode appear once even when two options choose it: for the pictures
        // --screen is named and --udg is not.
        if (!(bit & CHOSEN & modes & ~named)) continue;
        names.push_back(o.name);
        named |= bit;
    }
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += std::string(k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + std::string(names[k]);
    return text;
}

// Walks the arguments a second time with the mode fixed, running the handler of one option after
// another, while words that are neither options nor values gather in `names`. Rules that involve
// two options, and the use of the gathered names, wait until after the loop, because the options
// may come in different orders. The first mistake ends the walk through refuse, leaving `line`
// partly filled.
void readArguments(const std::vector<std::string>& args, const FirstLook& look, CommandLine& line) {
    std::vector<std::string> names;
    // An option's snapshot name given after other options (--list basic --no-format-lines
    // GAME): the option that needs it, and what it needs, for when none comes.
    std::string nameAskedBy;
    std::size_t namesBeforeEnd = 0;  // how many names stood before "--"
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            // After "--" nothing is looked up, so a snapshot whose name starts with a dash can be
            // given. Arguments of blanks alone are dropped here as they are before the "--".
            if (!trim(arg).empty()) names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            // Remembered so that a name given after "--" can be told from one given before it;
            // chooseSnapshot treats the two differently.
            namesBeforeEnd = names.size();
            continue;
        }
        const CommandLineOption* o = findOption(arg, look.mode);
        if (!o) {
            if (!looksLikeOption(arg)) {
                if (!trim(arg).empty()) names.push_back(arg);
            } else {
                refuse("unknown option " + arg);
            }
            continue;
        }
        // The row found may be one for another mode, and from here the option is known but out of
        // place. The branches differ in what helps the user most: the tool to add, the clash of
        // two tools, or the tool the option goes with.
        if (!(o->modes & modeBit(look.mode))) {
            if (look.mode == Mode::Screen) {
                // The usage lines are the better answer: --bank is accepted after many tools but
                // is said to belong to --import. Rows without a synopsis line, such as
                // --no-sysvars, give 0 there, and the modes they are allowed in are named instead.
                const unsigned shown = usageModes(arg);
                refuse(arg + " belongs to " + toolNames(shown ? shown : allowedModes(arg)));
            }
            // An option that chooses a tool of its own gets this message, such as "--asm cannot be
            // combined with --report".
            if (o->selects != Mode::Screen)
                refuse(arg + " cannot be combined with " + std::string(look.chosenBy));
            refuse(arg + " belongs to " + toolNames(allowedModes(arg)));
        }
        Values values;
        // It grows with the values, so a missing one is reported with what was already understood:
        // "--list basic needs a snapshot file".
        std::string asked = arg;  // the option and its values so far, for "needs ..."
        for (std::size_t n = 0; n < valueCount(*o); ++n) {
            if (look.importing && namesTheSnapshot(o->values[n])) {
                // The empty text holds the position, because the handlers pick their values by
                // index: takeList looks for the name in v[1] even when --import supplies the
                // snapshot.
                values.emplace_back();
                continue;
            }
            // The snapshot's name may follow the options that come next: they are read as
            // options, each of which names itself when it belongs elsewhere.
            if (namesTheSnapshot(o->values[n]) && i + 1 < args.size() && looksLikeOption(args[i + 1]) &&
                findOption(args[i + 1], look.mode) && !isZ80Switch(args[i + 1])) {
                values.emplace_back();
                // The handler is run now with an empty name. The text kept here makes the end of
                // the function take the name from the loose words, or say which option lacks it.
                nameAskedBy = asked;
                continue;
            }
            // The .Z80 switch counts wherever it stands, also between an option and its value.
            while (i + 1 < args.size() && isZ80Switch(args[i + 1])) {
                line.z80Switch = true;
                ++i;
            }
            // This comes after the .Z80 switch has been passed over, so "--report /Z80" is told
            // that a snapshot file is needed instead of taking the switch for its name.
            if (i + 1 >= args.size()) refuse(asked + " needs " + std::string(o->values[n]));
            // The value is taken whatever it looks like, which is what makes "-o -" work.
            values.push_back(args[++i]);
            asked += " " + values.back();
        }
        // The handler gets the option as the user typed it, so that its messages and the pictures
        // list show that spelling.
        o->take(line, arg, values);
    }

    // Without a "--" the names all count as given before the end of the options, so the glued .Z80
    // switch is still looked for in them.
    if (!optionsEnded) namesBeforeEnd = names.size();
    // Both would name the snapshot. The test waits until here because --import may stand before or
    // after the loose name.
    if (line.importFile && !names.empty()) refuse("name the snapshot or --import FILE, not both");
    if (line.bank && !line.importFile) refuse("--bank belongs to --import");
    // The tools take the machine's options only for a tape that --import loads for them.
    if (!line.importFile && look.mode != Mode::Import && look.mode != Mode::Trace) {
        // The table lets these options follow any tool, since --import may supply a tape to it;
        // this is where a plain snapshot is refused. One option is named even if several were
        // given. --tstates needs no test, as its row admits the trace alone.
        const char* machineOption = line.frames  ? "--frames"
                                    : line.until ? "--until"
                                    : !line.presses.empty() ? "--press"
                                                            : nullptr;
        if (machineOption) refuse(std::string(machineOption) + " belongs to --trace, or to --import of a tape");
    }
    // The import opens the file it wrote, so the output must have a name; standard output will not
    // do here.
    if (look.mode == Mode::Import && line.outputPath && (line.outputPath->empty() || *line.outputPath == "-"))
        refuse("-o names the .Z80 file that --import writes and opens");
    // In these two modes the snapshot is a loose word and not the value of an option. The screen
    // may go without one, while the pictures need either a name or --import.
    if (look.mode == Mode::Screen || look.mode == Mode::Pictures) {
        if (names.size() > 1) refuse("more than one snapshot name: '" + names[0] + "', '" + names[1] + "'");
        if (names.empty() && look.mode == Mode::Pictures && !line.importFile)
            refuse("name the snapshot to draw");
        if (!names.empty()) {
            line.name = trim(names[0]);
            // True when the name came after "--". It is then taken letter by letter, and a "/Z80"
            // at its front or end is part of the name.
            line.nameAsTyped = namesBeforeEnd == 0;
        }
    } else if (!nameAskedBy.empty()) {
        // The option was read with an empty name, so the first loose word becomes the snapshot. In
        // "--list basic --no-format-lines GAME" that is GAME; a second word would be left over and
        // is refused.
        if (names.empty()) refuse(nameAskedBy + " needs " + std::string(SNAPSHOT));
        takeSnapshotName(line, names.front());
        if (names.size() > 1) refuse("unknown argument '" + names[1] + "'");
    } else if (!names.empty()) {
        // The tool has its snapshot already, as the value of its option, so a further word has no
        // meaning.
        refuse("unknown argument '" + names.front() + "'");
    }
}

// Words filled into lines of at most `width` characters, each starting with `indent`.
std::string fill(const std::vector<std::string>& words, std::string line, std::size_t indent,
                 std::size_t width) {
    // `line` is the line being built and comes in holding its start. The words are not split: one
    // wider than the width gets a line to itself, and the first word stays beside the start
    // however long it is.
    std::string out;
    bool first = true;
    for (const std::string& w : words) {
        // The 1 is the blank before the word, so a line that comes to exactly `width` characters
        // is still kept whole.
        if (!first && line.size() + 1 + w.size() > width) {
            out += line + "\n";
            line = std::string(indent, ' ') + w;
        } else {
            // The first word gets no blank when the start already ends in one, as an entry padded
            // to its text column does. The synopsis starts with a bare "qelt" and so needs the
            // blank.
            line += (first && (line.empty() || line.back() == ' ') ? "" : " ") + w;
        }
        first = false;
    }
    return out + line + "\n";
}

// Builds one usage line per mode by picking the table rows that name the mode in synopsisIn, so an
// option added to the table with a synopsis appears here without further work.
std::string synopsis() {
    std::string out;
    for (const ModeLine& m : MODE_LINES) {
        std::vector<std::string> words;
        // The option that chooses the mode comes first.
        for (bool chooser : {true, false})
            for (const CommandLineOption& o : OPTIONS)
                if ((o.synopsisIn & modeBit(m.mode)) && chooser == (o.selects == m.mode))
                    words.emplace_back(o.synopsis);
        if (words.empty()) continue;  // a mode the usage does not show yet
        if (!m.tail.empty()) words.emplace_back(m.tail);
        // "Usage: " and the seven blanks are equally wide, so the program's name stands in one
        // column from the first line to the last.
        const std::string head = std::string(out.empty() ? "Usage: " : "       ") + "qelt";
        // Broken lines go on under the first option's arguments.
        const std::size_t indent = head.size() + 1 + (words.empty() ? 0 : words[0].size() + 1);
        // For the report the indent is 11 for the start, 1 for the blank and 13 + 1 for "--report
        // NAME", so the broken lines go on at column 26, level with its second option.
        out += fill(words, head, indent, SYNOPSIS_WIDTH);
    }
    return out;
}

// Describes the table's options in table order. A row without help text, such as the second
// --code, is passed over, and the rows of a group become one entry at the place of the first,
// which must therefore carry the group's help text.
std::string optionEntries() {
    std::string out;
    std::vector<std::string_view> groupsShown;
    for (const CommandLineOption& o : OPTIONS) {
        const bool shown =
            o.group.empty() ? !o.help.empty()
                            : std::find(groupsShown.begin(), groupsShown.end(), o.group) == groupsShown.end();
        if (!shown) continue;
        const std::size_t indent = shownUnderItsTool(o) ? 4 : 2;
        std::string names(o.group);
        if (names.empty()) {
            // The alias stands first because it is the short or older form: "-h, --help" and
            // "/Z80, --z80".
            names = o.alias.empty() ? std::string(o.name) : std::string(o.alias) + ", " + std::string(o.name);
            if (!o.argument.empty()) names += " " + std::string(o.argument);
        }
        const std::size_t textColumn = indent + NAME_COLUMN;
        std::string entry = std::string(indent, ' ') + names;
        // Names longer than 20 characters leave no gap of two blanks before the text, so the text
        // starts on a line of its own. "--press FRAME:KEY[+KEY]" has 23 and is broken; 20
        // characters still fit, with padding of 2.
        entry += names.size() + 2 > NAME_COLUMN ? "\n" + std::string(textColumn, ' ')
                                                : std::string(textColumn - entry.size(), ' ');
        if (!o.group.empty()) {
            groupsShown.push_back(o.group);
            // The help text goes in as a single word, so fill does not break inside it. The names
            // of the members follow, with commas between them, and are broken to the family's
            // width.
            std::vector<std::string> words{std::string(o.help)};
            std::vector<std::string_view> members;
            for (const CommandLineOption& m : OPTIONS)
                if (m.group == o.group) members.push_back(m.name);
            for (std::size_t k = 0; k < members.size(); ++k)
                words.push_back(std::string(members[k]) + (k + 1 < members.size() ? "," : ""));
            out += fill(words, entry, textColumn, FAMILY_WIDTH);
            continue;
        }
        std::string_view help = o.help;
        // Splits the help text at its line breaks. At the last piece `end` is npos and substr
        // stops at the end of the text by itself; the test below then leaves the loop.
        for (std::size_t start = 0;;) {
            std::size_t end = help.find('\n', start);
            out += entry + std::string(help.substr(start, end - start)) + "\n";
            if (end == std::string_view::npos) break;
            start = end + 1;
            // From the second piece on the names are replaced by blanks, which keeps the text in
            // its column.
            entry = std::string(textColumn, ' ');
        }
    }
    return out;
}

}  // namespace

// A view of the constant table itself, so nothing is copied and the rows stay valid while the
// program runs.
std::span<const CommandLineOption> commandLineOptions() { return OPTIONS; }

// Meant for when no ROM image could be had: it turns the ranges noted by checkRomPart into
// messages. A range wholly in the ROM makes an error, one that reaches into it a warning.
RomRangeMessages romRangeMessages(const CommandLine& line) {
    RomRangeMessages m;
    for (const CommandLine::RomRange& r : line.romRanges) {
        // The first such range gives the error and later ones add nothing to it, while warnings
        // are gathered from the whole list. For 3000-4FFF the warning says that 3000-3FFF reads as
        // zeros.
        if (r.wholly && m.error.empty())
            m.error = r.named + ": a snapshot holds no ROM, only the RAM at 4000-FFFF, and no ROM image is installed "
                                "(spectrum-roms, opense-basic) or named with --rom FILE";
        else if (!r.wholly)
            m.warnings.push_back(r.named + ": a snapshot holds no ROM; " + r.from + "-3FFF reads as zeros");
    }
    return m;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const FirstLook look = firstLook(args);
    line.mode = look.mode;
    // The rest of the line is not read, so a request for help is answered even when another
    // argument is wrong.
    if (look.mode == Mode::Help || look.mode == Mode::Version) return line;
    try {
        readArguments(args, look, line);
    } catch (const CommandLineUsage& e) {
        // What the handlers stored before the mistake stays in the line, so the error has to be
        // looked at before any other field is used.
        line.error = e.message;
    }
    return line;
}

bool fileExistsAnyCase(const std::string& name) { return findFileAnyCase(name).has_value(); }

// Gives the extension that fits what is in the file. An empty result covers a file that is
// missing, cannot be read or is not recognised; the caller is not told which.
std::string snapshotExtensionByContent(const std::string& name) {
    const std::optional<std::string> path = findFileAnyCase(name);
    if (!path) return "";
    std::string error;
    // The first 32 bytes and the size; a file that cannot be read is no snapshot to tell.
    const std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(*path, &error, MAX_INPUT_FILE);
    if (!bytes) return "";
    // A file shorter than 32 bytes gives a shorter head, so the span does not reach past the bytes
    // that were read. The full size goes along as a separate argument.
    const std::size_t headSize = std::min<std::size_t>(bytes->size(), 32);
    const auto format = snapshotFormatByContent(std::span(bytes->data(), headSize), bytes->size());
    if (!format) return "";
    return *format == SnapshotFormat::Sna ? ".SNA" : ".Z80";
}

// Settles the format and the file name to look for, in a fixed order: the switch glued to the
// name, a file that exists under the name with either extension, the name with the extension
// added, and last the contents of a file without one. The disk is asked through `exists` and
// `byContent`, so the choice can be tried without real files.
SnapshotChoice chooseSnapshot(const CommandLine& line, const FileExists& exists, const FormatByContent& byContent) {
    SnapshotChoice out;
    if (line.z80Switch) out.extension = ".Z80";
    std::string name = line.name;
    if (name.empty()) return out;

    // The switch glued to the name, at its front or end, counts only when the name as
    // typed does not name a file (a folder called z80 stays a folder), and not after "--".
    if (!line.nameAsTyped && (startsWithNoCase(name, SWITCH) || endsWithNoCase(name, SWITCH)) &&
        !exists(name) && !exists(nameToLookFor(name, out.extension))) {
        // "/Z80game" and "game/z80" both become "game" with the extension .Z80. The end is tested
        // on what the first step left, so a switch on both sides is removed twice without cutting
        // too much.
        if (startsWithNoCase(name, SWITCH)) name.erase(0, SWITCH.size());
        if (endsWithNoCase(name, SWITCH)) name.erase(name.size() - SWITCH.size());
        name = trim(name);
        out.extension = ".Z80";
    }
    // Nothing but the switch was given: there is no name to look for, yet the .Z80 extension
    // chosen above is kept in the result.
    if (name.empty()) return out;

    // A file named with either extension is read in the format its name gives.
    for (const char* extension : {".SNA", ".Z80"}) {
        if (endsWithNoCase(name, extension) && exists(name)) {
            // The extension of an existing file overrules the switch, so game.sna given with --z80
            // is read as .SNA.
            out.extension = extension;
            out.candidateName = name;
            return out;
        }
    }
    // This stands as the answer unless the contents decide otherwise below. With the switch,
    // "game" is looked for as "game.Z80".
    out.candidateName = nameToLookFor(name, out.extension);
    // A file named without an extension, where nothing has the name with it.
    const std::string last = baseName(name);
    // A dot is looked for in the last part of the path alone, so a folder such as "v1.2" does not
    // count as an extension. The name with the extension wins over a bare file when both exist,
    // and the contents are read when just the bare file is there.
    if (last.find('.') == std::string::npos && !exists(out.candidateName) && exists(name)) {
        const std::string extension = byContent(name);
        if (!extension.empty()) {
            out.extension = extension;
            out.candidateName = name;
        } else {
            // The candidate name is left as it was; the message explains both failures, that the
            // file's contents fit neither format and that the name with the extension was not
            // found.
            out.problem = name + ": neither a .SNA file (49,179 bytes) nor a .Z80 file, and " +
                          toUpper(out.candidateName) + " not found";
        }
    }
    return out;
}

// Looks on the disk without regard to case. The path returned is the one found there, which may
// differ in case from the name asked for; the message shows the name in upper case.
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
    // The parts end in their own line break, so the single "\n" between two of them makes one
    // empty line.
    return synopsis() + "\n" + std::string(ABOUT) + "\n" + optionEntries() + "\n" + std::string(CLOSING);
}

std::string versionText() { return std::string("qelt ") + QELT_VERSION + "\n"; }

}  // namespace qelt

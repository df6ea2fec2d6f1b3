/*
 * Checks how the arguments of the program become a mode, a snapshot name and an error text, and
 * how that name becomes a file to open. parseCommandLine makes a CommandLine of the arguments,
 * chooseSnapshot takes it with a test for existing files and gives an extension and a candidate
 * name, and findSnapshot looks for the candidate on the disk. The choosing tests put a set of
 * names in place of the directory, while the lookup test makes files of its own. Error and warning
 * texts are compared whole, so a change of wording has to be made here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "fixtures/builders.h"
#include "fixtures/golden.h"
#include "fixtures/scratch_dir.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"

using namespace qelt;
namespace fs = std::filesystem;

// No content function is passed to chooseSnapshot here, so these cases rest on names, switches and
// the set of files. "/Z80ZAP" is no file in the set, so the switch is split off and ZAP.Z80 is
// left; "/z80game" matches /Z80GAME.SNA and stays a name.
TEST(CommandLine, Table) {
    // Files that exist, for the glued-switch rule and for names given with their extension.
    const std::set<std::string> files = {"/Z80GAME.SNA", "GAMES/Z80", "OLD/Z80.SNA", "DEMO.Z80", "SAVED.SNA"};
    // The name asked for is raised to capitals before the search, so the entries of the set must
    // be in capitals; one in small letters would never match.
    FileExists exists = [&](const std::string& n) { return files.count(toUpper(n)) > 0; };
    struct Case {
        std::vector<std::string> args;
        std::string extension;
        // Empty when the arguments name no file. The extension is decided even then: "--Z80" alone
        // still gives .Z80.
        std::string candidate;
    } cases[] = {
        {{}, ".SNA", ""},
        {{"game"}, ".SNA", "game.SNA"},
        {{"GAME"}, ".SNA", "GAME.SNA"},
        {{"Game.sna"}, ".SNA", "Game.sna"},
        {{"GAME.Z80"}, ".SNA", "GAME.Z80.SNA"},  // no such file: a bare name
        {{"/z80", "game"}, ".Z80", "game.Z80"},
        {{"GAME", "/Z80"}, ".Z80", "GAME.Z80"},
        {{"game.z80", "--z80"}, ".Z80", "game.z80"},
        {{"--Z80"}, ".Z80", ""},
        {{"/Z80ZAP"}, ".Z80", "ZAP.Z80"},
        {{"game/z80"}, ".Z80", "game.Z80"},
        {{"GAME /Z80"}, ".Z80", "GAME.Z80"},
        {{"/z80game"}, ".SNA", "/z80game.SNA"},  // /z80game.sna exists: a name, not the switch
        {{"games/z80"}, ".SNA", "games/z80.SNA"},
        {{"old/z80"}, ".SNA", "old/z80.SNA"},  // old/Z80.SNA exists (found in any case)
        {{"dir/z80/game"}, ".SNA", "dir/z80/game.SNA"},
        {{"  game  "}, ".SNA", "game.SNA"},
        {{"", "game", " "}, ".SNA", "game.SNA"},
        {{"--", "-odd"}, ".SNA", "-odd.SNA"},
        {{"--", "/Z80"}, ".SNA", "/Z80.SNA"},
        {{"--z80", "--", "/z80x"}, ".Z80", "/z80x.Z80"},
        // An existing file named with its extension is read in that format.
        {{"demo.z80"}, ".Z80", "demo.z80"},
        {{"Demo.Z80"}, ".Z80", "Demo.Z80"},
        {{"saved.sna", "/Z80"}, ".SNA", "saved.sna"},
        {{"--list", "basic", "demo"}, ".SNA", "demo.SNA"},
        {{"--list", "basic", "demo.z80"}, ".Z80", "demo.z80"},
        {{"--report", "/z80", "demo"}, ".Z80", "demo.Z80"},
        {{"--screen", "s.png", "Saved.SNA", "--z80"}, ".SNA", "Saved.SNA"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The brackets keep the arguments apart in a failure message: {"GAME /Z80"} shows as [GAME
        // /Z80], but {"GAME", "/Z80"} as [GAME][/Z80].
        for (const auto& a : c.args) shown += "[" + a + "]";
        CommandLine line = parseCommandLine(c.args);
        // Every line of this table must parse without an error, so a wrong choice below is not the
        // result of a refused command line.
        EXPECT_EQ(line.error, "") << shown;
        SnapshotChoice got = chooseSnapshot(line, exists);
        EXPECT_EQ(got.extension, c.extension) << shown;
        EXPECT_EQ(got.candidateName, c.candidate) << shown;
    }
}

// A name without an extension that names a file, with no file of that name and the extension:
// that file, in the format its content tells; a file of neither format says so.
TEST(CommandLine, FileNamedWithoutAnExtension) {
    // BOTH is there with and without the extension, and A.B already has one of its own: in these
    // two cases the bare file does not win. GONE is missing on purpose, to tell a file that is
    // absent from one of an unknown format.
    const std::set<std::string> files = {"GAME", "SAVE", "NOTES", "BOTH", "BOTH.SNA", "A.B"};
    FileExists exists = [&](const std::string& n) { return files.count(toUpper(n)) > 0; };
    // Stands in for reading the file. The empty string means neither format, which is the answer
    // for NOTES. For SAVE it answers .SNA, and that outweighs the /Z80 switch given with the name.
    FormatByContent content = [](const std::string& n) {
        return toUpper(n) == "GAME" ? ".Z80" : toUpper(n) == "SAVE" || toUpper(n) == "BOTH" ? ".SNA" : "";
    };
    struct Case {
        std::vector<std::string> args;
        // The problem is set when a bare file exists but its content is of neither format. The
        // candidate still gets the extension of the run then (notes.SNA), and a name with no file
        // at all, such as gone, leaves the problem empty.
        std::string extension, candidate, problem;
    } cases[] = {
        {{"game"}, ".Z80", "game", ""},
        {{"save", "/Z80"}, ".SNA", "save", ""},
        {{"both"}, ".SNA", "both.SNA", ""},  // both.sna is there: the rule as ever
        {{"notes"}, ".SNA", "notes.SNA",
         "notes: neither a .SNA file (49,179 bytes) nor a .Z80 file, and NOTES.SNA not found"},
        {{"a.b"}, ".SNA", "a.b.SNA", ""},  // a name with an extension is looked for with the run's
        {{"gone"}, ".SNA", "gone.SNA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const SnapshotChoice got = chooseSnapshot(parseCommandLine(c.args), exists, content);
        EXPECT_EQ(got.extension, c.extension);
        EXPECT_EQ(got.candidateName, c.candidate);
        EXPECT_EQ(got.problem, c.problem);
    }
}

// The format of a file from its size and first bytes.
TEST(CommandLine, FormatByContent) {
    // The size alone decides for .SNA: 27 bytes of registers and 49,152 bytes of RAM make 49,179.
    // The 32 zeros also give no sign of a .Z80 file, so with one byte more there is no answer.
    std::vector<std::uint8_t> head(32, 0);
    EXPECT_EQ(snapshotFormatByContent(head, 49179), SnapshotFormat::Sna);
    EXPECT_EQ(snapshotFormatByContent(head, 49180), std::nullopt);
    head[30] = 54;  // version 3: PC 0, extra header of 54
    EXPECT_EQ(snapshotFormatByContent(head, 30000), SnapshotFormat::Z80);
    // The length of the extra header goes back to zero, so that the next check rests on the
    // program counter alone.
    head[30] = 0;
    head[6] = 0x34;  // version 1: PC in the main header
    EXPECT_EQ(snapshotFormatByContent(head, 30000), SnapshotFormat::Z80);
    // Byte 6 is still set, so a longer piece would pass as version 1. With 20 bytes the main
    // header is not complete, and the function has to give up without reading past the end of the
    // span.
    EXPECT_EQ(snapshotFormatByContent(std::span(head.data(), 20), 20), std::nullopt);
}

// The mode each command line asks for, or the reason it cannot be followed.
TEST(CommandLine, ModesAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        // Checked for faulty lines as well. The first tool named keeps the mode, so "--report A
        // --list basic B" stays Report; --import is the exception and gives way to a tool, so
        // "--import x.szx --html" is Html. Help outranks Version, and both outrank a tool or an
        // unknown option before them.
        Mode mode;
        // Empty when the line can be followed. A line with several faults reports one of them: in
        // "--report A --list basic B" it is the clash of the two tools, not the second name B.
        std::string error;
    } cases[] = {
        {{"game"}, Mode::Screen, ""},
        {{"--report", "G"}, Mode::Report, ""},
        {{"--list", "basic", "G", "--no-show-codes"}, Mode::List, ""},
        {{"--udg", "u.png", "G", "--screen", "s.png"}, Mode::Pictures, ""},
        {{"--help"}, Mode::Help, ""},
        {{"game", "-h"}, Mode::Help, ""},
        {{"--frobnicate", "a", "b", "--help"}, Mode::Help, ""},
        {{"--version"}, Mode::Version, ""},
        {{"--report", "G", "--version"}, Mode::Version, ""},
        {{"--version", "--help"}, Mode::Help, ""},
        {{"--", "--help"}, Mode::Screen, ""},
        {{"-o", "--help"},
         Mode::Screen,
         "-o belongs to --import, --report, --html, --asm, --ctl and --trace"},  // a value, not the option
        {{"-x", "game"}, Mode::Screen, "unknown option -x"},
        {{"game", "--code", "8000-9000"}, Mode::Screen, "--code belongs to --report, --html and --asm"},
        {{"--bank", "3", "game"}, Mode::Screen, "--bank belongs to --import"},
        {{"game", "--no-code"}, Mode::Screen, "--no-code belongs to --report, --html and --list"},
        {{"my", "game"}, Mode::Screen, "more than one snapshot name: 'my', 'game'"},
        {{"/Z80", "PROGV3.Z80", "extra"}, Mode::Screen, "more than one snapshot name: 'PROGV3.Z80', 'extra'"},
        {{"--", "a", "b"}, Mode::Screen, "more than one snapshot name: 'a', 'b'"},
        {{"--report", "A", "B"}, Mode::Report, "unknown argument 'B'"},
        {{"--report", "A", "--report", "B"}, Mode::Report, "more than one snapshot name: 'A', 'B'"},
        {{"--report", "A", "--list", "basic", "B"}, Mode::Report, "--list cannot be combined with --report"},
        {{"--screen", "s.png", "--report", "A"}, Mode::Pictures, "--report cannot be combined with --screen"},
        {{"--list", "basic", "A", "-o", "x"},
         Mode::List,
         "-o belongs to --import, --report, --html, --asm, --ctl and --trace"},
        {{"--udg", "u.png", "A", "--no-code"},
         Mode::Pictures,
         "--no-code belongs to --report, --html and --list"},
        {{"--screen", "s.png", "A", "B"}, Mode::Pictures, "more than one snapshot name: 'A', 'B'"},
        {{"--screen", "s.png"}, Mode::Pictures, "name the snapshot to draw"},
        {{"--report", "--z80"}, Mode::Report, "--report needs a snapshot file"},
        {{"--list", "basic"}, Mode::List, "--list basic needs a snapshot file"},
        {{"--list", "pictures", "A"},
         Mode::List,
         "--list takes basic, variables, sysvars, memmap, labels or registers, not 'pictures'"},
        {{"--report", "A", "--code", "8000-"},
         Mode::Report,
         "--code takes FROM-TO (hexadecimal, such as 8000-9FFF) or desc, not '8000-'"},
        {{"--report", "A", "--frobnicate"}, Mode::Report, "unknown option --frobnicate"},
        // A snapshot name after the options that follow the tool; an option of another tool
        // names itself rather than being taken for the name.
        {{"--list", "basic", "--no-format-lines", "GAME.Z80"}, Mode::List, ""},
        {{"--asm", "--no-format-lines", "GAME.Z80"}, Mode::Asm, "--no-format-lines belongs to --report, --html and --list"},
        {{"--list", "basic", "--no-code"}, Mode::List, "--list basic needs a snapshot file"},
        {{"--report", "--no-data", "A", "B"}, Mode::Report, "unknown argument 'B'"},
        // --html takes the options of --report.
        {{"--html", "A", "--iy", "--code", "desc", "--data", "8000-9000", "--no-sysvars", "-o", "-"},
         Mode::Html,
         ""},
        {{"--html", "A", "--code", "8000-9000", "--code", "desc"}, Mode::Html, "--html takes one --code"},
        {{"--html", "A", "--report", "B"}, Mode::Html, "--report cannot be combined with --html"},
        {{"--html"}, Mode::Html, "--html needs a snapshot file"},
        {{"--import", "x.szx", "--html"}, Mode::Html, ""},
        // --import has a mode of its own, or stands in place of the snapshot of a tool.
        {{"--import", "x.szx", "--bank", "4", "-o", "x.z80"}, Mode::Import, ""},
        {{"--import", "x.szx", "--report"}, Mode::Report, ""},
        {{"--list", "basic", "--import", "x.szx"}, Mode::List, ""},
        {{"--list", "basic", "G", "--import", "x.szx"},
         Mode::List,
         "name the snapshot or --import FILE, not both"},
        {{"--import", "x.szx", "OTHER.SNA"}, Mode::Import, "name the snapshot or --import FILE, not both"},
        {{"--list", "basic", "G", "--bank", "1"}, Mode::List, "--bank belongs to --import"},
        // The machine's options go with a trace, or with a tape that --import loads for a tool.
        {{"--report", "G", "--frames", "5"}, Mode::Report, "--frames belongs to --trace, or to --import of a tape"},
        {{"--list", "basic", "G", "--press", "1:A"}, Mode::List, "--press belongs to --trace, or to --import of a tape"},
        {{"--asm", "G", "--until", "8000"}, Mode::Asm, "--until belongs to --trace, or to --import of a tape"},
        {{"--report", "--import", "t.tap", "--frames", "5"}, Mode::Report, ""},
        {{"--import", "x.szx", "-o", "-"},
         Mode::Import,
         "-o names the .Z80 file that --import writes and opens"},
        {{"--import", "x.szx", "--bank", "x"},
         Mode::Import,
         "--bank takes a page number from 0 to 63, not 'x'"},
        {{"--import"}, Mode::Import, "--import needs a file name"},
        {{"--import", "a.szx", "--import", "b.szx"}, Mode::Import, "more than one --import: 'a.szx', 'b.szx'"},
        {{"--report", "--import", "a.szx", "--import", "b.szx"},
         Mode::Report,
         "more than one --import: 'a.szx', 'b.szx'"},
    };
    for (const auto& c : cases) {
        // Prints the arguments as a list of quoted strings, so a failure shows which row of the
        // table it belongs to.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.error, c.error);
    }
}

// What the tools' options leave in the command line.
TEST(CommandLine, ToolValues) {
    // The switch stands between --report and its file here, and must be taken as a switch while A
    // is still found as the name.
    CommandLine line = parseCommandLine({"--report", "--z80", "A", "--code", "8000-9fff", "--data", "Desc",
                                         "--no-basic", "--no-labels", "-o", "-"});
    ASSERT_EQ(line.error, "");
    EXPECT_TRUE(line.z80Switch);
    EXPECT_EQ(line.name, "A");
    // Stops the test if one of these is not set, since the lines below read through them.
    ASSERT_TRUE(line.code && line.data && line.outputPath);
    // Addresses are kept as text in capitals: 9fff comes back as 9FFF.
    EXPECT_EQ(line.code->from + "-" + line.code->to, "8000-9FFF");
    // The word desc in place of a range goes into the start, in capitals, and the end is filled
    // with four blanks, the width of an address.
    EXPECT_EQ(line.data->from + "-" + line.data->to, "DESC-    ");
    EXPECT_EQ(*line.outputPath, "-");
    // The parser notes which options are to be switched off as pointers to members of
    // OutputOptions, in the order of the arguments, so the order of this list matters.
    EXPECT_EQ(line.switchedOff, (std::vector<bool OutputOptions::*>{&OutputOptions::includeBasicProgram,
                                                                    &OutputOptions::includeAddressLabels}));
    // Pictures keep the order of the command line, and a second --screen is added rather than
    // replacing the first. The snapshot name may stand between them.
    line = parseCommandLine({"--screen", "s.png", "G", "--udg", "u.png", "--screen", "t.png"});
    EXPECT_EQ(line.pictures, (std::vector<std::pair<std::string, std::string>>{
                                 {"--screen", "s.png"}, {"--udg", "u.png"}, {"--screen", "t.png"}}));
    EXPECT_EQ(parseCommandLine({"--list", "memmap", "G"}).listKind, "memmap");
}

// Ranges no tool can show: one that ends before it starts, and, without a ROM image, one
// wholly in the ROM, which a snapshot does not hold (the assembler source never covers the
// ROM). One that reaches into the ROM is taken with a warning.
TEST(CommandLine, RangesThatCannotBeMeant) {
    struct Case {
        std::vector<std::string> args;
        // Addresses are written out in four capital digits whatever was typed, so 0-d6b is
        // reported as 0000-0D6B.
        std::string error;
        // Names just the part below 4000: for 3000-4000 that is 3000-3FFF. A range of one address
        // is allowed, and 4000-4000, the first byte of RAM, gives no message.
        std::string warning;
    } cases[] = {
        {{"--report", "A", "--code", "9000-8000"}, "--code 9000-8000: the range ends before it starts (FROM-TO, FROM not above TO)", ""},
        {{"--report", "A", "--data", "ffff-0"}, "--data ffff-0: the range ends before it starts (FROM-TO, FROM not above TO)", ""},
        {{"--asm", "A", "--code", "8000-9FFF", "--code", "A000-9FFF"},
         "--code A000-9FFF: the range ends before it starts (FROM-TO, FROM not above TO)", ""},
        {{"--report", "A", "--code", "0000-3FFF"}, "--code 0000-3FFF: a snapshot holds no ROM, only the RAM at 4000-FFFF, and no ROM image is installed (spectrum-roms, opense-basic) or named with --rom FILE", ""},
        {{"--html", "A", "--data", "0-d6b"}, "--data 0000-0D6B: a snapshot holds no ROM, only the RAM at 4000-FFFF, and no ROM image is installed (spectrum-roms, opense-basic) or named with --rom FILE", ""},
        {{"--asm", "A", "--code", "1000-1000"}, "--code 1000-1000: a snapshot holds no ROM, only the RAM at 4000-FFFF", ""},
        {{"--report", "A", "--code", "0000-FFFF"}, "", "--code 0000-FFFF: a snapshot holds no ROM; 0000-3FFF reads as zeros"},
        {{"--report", "A", "--data", "3000-4000"}, "", "--data 3000-4000: a snapshot holds no ROM; 3000-3FFF reads as zeros"},
        {{"--asm", "A", "--code", "3FFF-5000"}, "", "--code 3FFF-5000: a snapshot holds no ROM; 3FFF-3FFF is left out"},
        {{"--report", "A", "--code", "4000-4000", "--data", "desc"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine line = parseCommandLine(c.args);
        // What the report and the web page say when no ROM image can be had.
        const RomRangeMessages noRom = romRangeMessages(line);
        // The parser's own error comes first; the message about the missing ROM counts only if the
        // parser had none.
        EXPECT_EQ(line.error.empty() ? noRom.error : line.error, c.error);
        std::vector<std::string> said = line.warnings;
        // Both sources are joined, so a warning given by the parser and again by romRangeMessages
        // would show up as two and fail.
        said.insert(said.end(), noRom.warnings.begin(), noRom.warnings.end());
        // An empty text in the table means no warning at all. It has to become an empty list,
        // because a list holding one empty string would not compare equal.
        const std::vector<std::string> warnings =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
        // A refused range must come without warnings, whichever of the two sources refused it.
        EXPECT_EQ(said, c.error.empty() ? warnings : std::vector<std::string>{});
    }
}

TEST(CommandLine, HelpAndVersion) {
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests for a prefix.
    EXPECT_EQ(versionText().rfind("qelt ", 0), 0u);
    EXPECT_NE(usageText().find("/Z80"), std::string::npos);
    EXPECT_EQ(noFilesMessage(".SNA"), "No .SNA files in the current directory");
    EXPECT_EQ(noFilesMessage(".Z80"), "No .Z80 files in the current directory");
}

// The usage text is made from the table: every option, and every line fits a terminal.
TEST(CommandLine, UsageComesFromTheTable) {
    const std::string usage = usageText();
    EXPECT_EQ(usage.rfind("Usage: qelt [/Z80 | --z80] [--iy] [--rom FILE] [NAME]\n", 0), 0u);
    for (const CommandLineOption& o : commandLineOptions()) {
        if (o.help.empty() && o.group.empty()) continue;  // not offered in the usage yet
        EXPECT_NE(usage.find(o.name), std::string::npos) << o.name;
        // An option that belongs to a group is looked for by the text of the group. Any other is
        // looked for by the first line of its help; without a line break, find gives npos and
        // substr takes the whole text.
        EXPECT_NE(usage.find(o.group.empty() ? o.help.substr(0, o.help.find('\n')) : o.group),
                  std::string::npos)
            << o.name;
    }
    std::istringstream lines(usage);
    for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 90u) << l;
    // The whole text is held against the stored usage.txt, so adding or rewording an option in the
    // usage means renewing that file.
    EXPECT_TRUE(qelt::testing::matchesGolden("usage.txt", usage));
}

TEST(CommandLine, FindsFilesInAnyCase) {
    const fx::ScratchDir scratch;
    const fs::path dir = scratch.path();
    fs::create_directory(dir / "Games");
    // One byte is no snapshot, yet the file is to be found: the lookup goes by name and not by
    // content.
    fx::writeBytes((dir / "Games" / "game.sna").string(), {0});
    fx::writeBytes((dir / "Games" / "Other.Z80").string(), {0});

    const std::string d = dir.string();
    struct Case {
        std::string args;
        std::string extension;  // "/Z80" or ""
        bool found;
        std::string result;  // the path found, or the message
    } cases[] = {
        {d + "/Games/GAME", "", true, d + "/Games/game.sna"},
        {d + "/Games/game.SNA", "", true, d + "/Games/game.sna"},
        {d + "/Games/other", "/Z80", true, d + "/Games/Other.Z80"},
        {d + "/games/game", "", false, ""},  // folders keep their case
        {d + "/Games/Other", "", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{c.args};
        if (!c.extension.empty()) args.push_back(c.extension);
        // With /Z80 the name Games/other becomes Games/other.Z80 and is found as Other.Z80, in the
        // spelling of the disk. Without the switch Games/Other becomes Other.SNA, and there is
        // none.
        SnapshotLookup got = findSnapshot(chooseSnapshot(parseCommandLine(args)).candidateName);
        EXPECT_EQ(got.found, c.found) << c.args;
        if (c.found) {
            EXPECT_EQ(got.path, c.result) << c.args;
        } else {
            // A failed lookup leaves the path empty, so it cannot be mistaken for a file that was
            // found.
            EXPECT_TRUE(got.path.empty()) << c.args;
        }
    }
    // The message shows the whole path in capitals, folders included, although folders are matched
    // in their own case.
    EXPECT_EQ(findSnapshot(d + "/Games/Other.SNA").message, toUpper(d) + "/GAMES/OTHER.SNA not found");
    // A folder that does not exist gives the same message as a missing file, not an error of its
    // own.
    EXPECT_EQ(findSnapshot("nowhere/Game.sna").message, "NOWHERE/GAME.SNA not found");
}

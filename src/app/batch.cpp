#include "app/batch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "annotations/annotations.h"
#include "annotations/control_file.h"
#include "app/command_line.h"
#include "files/files.h"
#include "report/assembler.h"
#include "report/report.h"
#include "screens/viewers.h"
#include "snapshot/import.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "tables/cp437.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;

struct Switch {
    const char* name;
    bool OutputOptions::*flag;
};

constexpr Switch SECTION_SWITCHES[] = {
    {"--no-memmap", &OutputOptions::includeMemoryMap},
    {"--no-sysvars", &OutputOptions::includeSystemVariables},
    {"--no-basic", &OutputOptions::includeBasicProgram},
    {"--no-format-lines", &OutputOptions::formatLines},
    {"--no-show-codes", &OutputOptions::showCodes},
    {"--no-variables", &OutputOptions::includeBasicVariables},
    {"--no-code", &OutputOptions::includeAssembly},
    {"--no-data", &OutputOptions::includeDataDumps},
    {"--no-graphics", &OutputOptions::includeUserGraphics},
    {"--no-labels", &OutputOptions::includeAddressLabels},
};

const char* const LIST_KINDS[] = {"basic", "variables", "sysvars", "memmap", "labels"};

struct Range {
    std::string from;
    std::string to;
};

struct Request {
    enum class Kind { None, Report, List, Pictures, Asm, Ctl, ImportCtl, Help } kind = Kind::None;
    std::string file;
    std::string controlFile;                                    // --import-ctl: the control file read
    std::vector<std::pair<std::string, std::string>> pictures;  // "--screen"/"--udg" and its .png
    std::string listKind;
    std::optional<Range> code;
    std::vector<Range> codeRanges;  // every --code, for --asm
    std::optional<Range> data;
    std::vector<bool OutputOptions::*> switchedOff;
    std::optional<std::string> outputPath;
    bool z80 = false;  // "/Z80" or "--z80": the file is a .Z80 snapshot, as in the screen program
    std::optional<std::string> importFile;  // "--import FILE": read through libspectrum instead
    std::optional<int> bank;                // "--bank N" with --import
};

struct UsageError {
    std::string message;
};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "desc" in any case, or FROM-TO with one to four hex digits on each side, as the range
// fields of the options screen take them.
Range parseRange(const std::string& option, const std::string& text) {
    std::string upper = toUpper(text);
    if (upper == RANGE_DESC) return {std::string(RANGE_DESC), "    "};
    auto dash = upper.find('-');
    auto part = [&](std::string digits) {
        if (digits.empty() || digits.size() > 4) throw UsageError{};
        for (char c : digits)
            if (!isHexDigit(c)) throw UsageError{};
        digits.insert(0, 4 - digits.size(), '0');
        return digits;
    };
    try {
        if (dash == std::string::npos) throw UsageError{};
        return {part(upper.substr(0, dash)), part(upper.substr(dash + 1))};
    } catch (const UsageError&) {
        throw UsageError{option + " takes FROM-TO (hexadecimal, such as 8000-9FFF) or desc, not '" + text +
                         "'"};
    }
}

Request parseArguments(const std::vector<std::string>& args) {
    Request r;
    auto isZ80Switch = [](const std::string& a) { return a == "--z80" || toUpper(a) == "/Z80"; };
    auto value = [&](std::size_t& i, const std::string& option,
                     const std::string& what) -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError{option + " needs " + what};
        return args[++i];
    };
    // The .Z80 switch counts wherever it stands, also between an option and its value.
    auto skipSwitches = [&](std::size_t& i) {
        while (i + 1 < args.size() && isZ80Switch(args[i + 1])) {
            r.z80 = true;
            ++i;
        }
    };
    // "--import FILE", anywhere, stands in place of the snapshot's name.
    const bool importing = std::find(args.begin(), args.end(), "--import") != args.end();
    auto fileValue = [&](std::size_t& i, const std::string& option) -> std::string {
        skipSwitches(i);
        if (importing) return "";
        return value(i, option, "a snapshot file");
    };
    auto setKind = [&](Request::Kind kind) {
        if (r.kind == Request::Kind::Pictures ||
            (kind == Request::Kind::Pictures && r.kind != Request::Kind::None))
            throw UsageError{"--screen and --udg cannot be combined with --report or --list"};
        if (r.kind != Request::Kind::None)
            throw UsageError{"--report, --list, --asm, --ctl and --import-ctl cannot be combined"};
        r.kind = kind;
    };
    std::vector<std::string> names;  // arguments that are no option: the snapshot of --screen/--udg
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--report") {
            setKind(Request::Kind::Report);
            r.file = fileValue(i, a);
        } else if (a == "--list") {
            setKind(Request::Kind::List);
            skipSwitches(i);
            r.listKind = value(i, a, "basic, variables, sysvars, memmap or labels");
            bool known = false;
            for (const char* kind : LIST_KINDS) known = known || r.listKind == kind;
            if (!known)
                throw UsageError{"--list takes basic, variables, sysvars, memmap or labels, not '" +
                                 r.listKind + "'"};
            r.file = fileValue(i, "--list " + r.listKind);
        } else if (a == "--asm" || a == "--ctl") {
            setKind(a == "--asm" ? Request::Kind::Asm : Request::Kind::Ctl);
            r.file = fileValue(i, a);
        } else if (a == "--import-ctl") {
            setKind(Request::Kind::ImportCtl);
            r.controlFile = value(i, a, "a control file and a snapshot file");
            r.file = fileValue(i, a + " " + r.controlFile);
        } else if (a == "--screen" || a == "--udg") {
            if (r.kind != Request::Kind::Pictures) setKind(Request::Kind::Pictures);
            r.pictures.emplace_back(a, value(i, a, "the name of a .png file"));
        } else if (a == "--help" || a == "-h") {
            r.kind = Request::Kind::Help;
            return r;
        } else if (a == "--import") {
            r.importFile = value(i, a, "a snapshot file");
        } else if (a == "--bank") {
            const std::string& text = value(i, a, "a page number");
            r.bank = parseBankNumber(text);
            if (!r.bank) throw UsageError{"--bank takes a page number from 0 to 63, not '" + text + "'"};
        } else if (a == "--code") {
            r.code = parseRange(a, value(i, a, "FROM-TO or desc"));
            r.codeRanges.push_back(*r.code);
        } else if (a == "--data") {
            r.data = parseRange(a, value(i, a, "FROM-TO or desc"));
        } else if (isZ80Switch(a)) {
            r.z80 = true;
        } else if (a == "-o") {
            r.outputPath = value(i, a, "a file name, or - for standard output");
        } else {
            bool matched = false;
            for (const Switch& s : SECTION_SWITCHES) {
                if (a != s.name) continue;
                r.switchedOff.push_back(s.flag);
                matched = true;
            }
            if (!matched) {
                if (a.empty() || a[0] == '-') throw UsageError{"unknown argument '" + a + "'"};
                names.push_back(a);
            }
        }
    }
    if (r.kind == Request::Kind::None)
        throw UsageError{
            "--report FILE, --list KIND FILE, --asm FILE, --ctl FILE or --import-ctl CTL FILE expected"};
    if (r.kind == Request::Kind::Pictures && !r.importFile) {
        if (names.empty()) throw UsageError{"name the snapshot to draw"};
        r.file = names.front();
        names.erase(names.begin());
    }
    if (r.importFile && !names.empty()) throw UsageError{"name the snapshot or --import FILE, not both"};
    if (r.bank && !r.importFile) throw UsageError{"--bank belongs to --import"};
    if (!names.empty()) throw UsageError{"unknown argument '" + names.front() + "'"};
    if (r.kind == Request::Kind::Pictures && (r.code || r.data || r.outputPath || !r.switchedOff.empty()))
        throw UsageError{"--code, --data, -o and the --no- switches belong to --report"};
    if (r.kind == Request::Kind::List && (r.code || r.data || r.outputPath))
        throw UsageError{"--code, --data and -o belong to --report"};
    bool export_ = r.kind == Request::Kind::Asm || r.kind == Request::Kind::Ctl;
    if ((export_ || r.kind == Request::Kind::ImportCtl) && (r.data || !r.switchedOff.empty()))
        throw UsageError{"--data and the --no- switches belong to --report"};
    if ((r.kind == Request::Kind::Ctl || r.kind == Request::Kind::ImportCtl) && r.code)
        throw UsageError{"--code belongs to --report and --asm"};
    if (r.kind == Request::Kind::ImportCtl && r.outputPath)
        throw UsageError{"--import-ctl writes the snapshot's description file; -o does not apply"};
    if (r.kind == Request::Kind::Report && r.codeRanges.size() > 1)
        throw UsageError{"--report takes one --code"};
    return r;
}

// The snapshot as named, found whatever the case of its name; a name with no extension is
// also tried with .SNA and .Z80. With the .Z80 switch a name not ending in .Z80 gets it.
std::optional<std::string> findSnapshotFile(std::string name, bool z80) {
    if (z80 && (name.size() < 4 || toUpper(name.substr(name.size() - 4)) != ".Z80")) name += ".Z80";
    if (auto found = findFileAnyCase(name)) return found;
    if (baseName(name).find('.') == std::string::npos) {
        for (const char* ext : {".SNA", ".Z80"})
            if (auto found = findFileAnyCase(name + ext)) return found;
    }
    return std::nullopt;
}

bool hasZ80Extension(const std::string& name) {
    return name.size() >= 4 && toUpper(name.substr(name.size() - 4)) == ".Z80";
}

// A console that is never shown and never has a key.
// All the lines in one write.
void printLines(const std::vector<std::string>& lines, std::ostream& out) {
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 1;
    std::string text;
    text.reserve(size + size / 8);
    for (const std::string& l : lines) {
        appendCp437AsUtf8(text, l);
        text += '\n';
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int toStandardOutput(const std::string& text, std::ostream& out, std::ostream& err) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return finishStandardOutput(out, err);
}

// An export to standard output ("-o -"), to the path given, or beside the snapshot.
int writeExport(const std::string& text, const std::optional<std::string>& outputPath,
                const std::string& besideSnapshot, std::ostream& out, std::ostream& err) {
    if (outputPath && *outputPath == "-") return toStandardOutput(text, out, err);
    const std::string path = outputPath ? *outputPath : besideSnapshot;
    std::string error = writeFileReplacing(path, std::string_view(text), false);
    if (!error.empty()) {
        err << "qelt: " << path << ": cannot be written: " << error << '\n';
        return EXIT_FILE;
    }
    return 0;
}

// --import-ctl: the control file's blocks and labels merged into the description file. A
// control file that is refused, or a description file that could not be read whole, leaves
// the description file as it was.
int importControlFile(const std::string& controlFile, AnnotationTables& tables, const std::string& dsc,
                      const std::string& dscProblem, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = readFile(controlFile, &error, MAX_INPUT_FILE);
    if (!bytes) {
        err << "qelt: " << controlFile << ": " << (error.empty() ? "cannot be read" : error) << '\n';
        return EXIT_FILE;
    }
    ControlFileContents contents;
    if (std::string refused = readControlFile(*bytes, contents); !refused.empty()) {
        err << "qelt: " << controlFile << ": " << refused << "; nothing imported\n";
        return EXIT_FILE;
    }
    if (!dscProblem.empty()) {
        err << "qelt: " << dsc << ": " << dscProblem << "; nothing imported\n";
        return EXIT_FILE;
    }
    std::string message = mergeControlFile(contents, tables);
    if (std::string saved = saveDescriptionFile(tables, dsc); !saved.empty()) {
        err << "qelt: " << dsc << ": " << saved << '\n';
        return EXIT_FILE;
    }
    out << dsc << ": " << message << '\n';
    return finishStandardOutput(out, err);
}

// NAME.asm or NAME.ctl beside the snapshot.
std::string exportFileName(Request::Kind kind, const std::string& snapshotFile) {
    return fileBesideSnapshot(snapshotFile, kind == Request::Kind::Asm ? "asm" : "ctl");
}

// Reads the file of --import into `app`; false (with the reason on `err`) when it cannot.
bool importInto(Document& app, const Request& r, const std::string& file, std::ostream& err) {
    ImportResult imported = importSnapshotFile(file, r.bank);
    if (!imported.snapshot) {
        err << "qelt: " << file << ": cannot be imported: " << imported.error << '\n';
        return false;
    }
    for (const std::string& note : imported.snapshot->notes) err << "qelt: " << file << ": " << note << '\n';
    useImported(app, *imported.snapshot);
    return true;
}

int run(const Request& r, std::ostream& out, int outFd, std::ostream& err) {
    const std::string& name = r.importFile ? *r.importFile : r.file;
    std::optional<std::string> file = r.importFile ? findFileAnyCase(name) : findSnapshotFile(name, r.z80);
    if (!file) {
        err << "qelt: " << name << ": not found\n";
        return EXIT_FILE;
    }
    Document app;
    app.snapshot.snapshotFileName = *file;
    app.snapshot.snapshotExtension = r.z80 || hasZ80Extension(*file) ? ".Z80" : ".SNA";
    if (r.importFile && !importInto(app, r, *file, err)) return EXIT_FILE;
    // An imported snapshot's description file and report are those of the .Z80 file an import
    // writes, as in the browser after `qelt --import`.
    const std::string named = r.importFile ? importOutputName(*file) : *file;
    LoadResult loaded = r.importFile ? LoadResult{} : loadFromSnapshot(app);
    if (loaded.outcome == LoadOutcome::Refused) {
        err << "qelt: " << *file << ": refused: " << loaded.error << '\n';
        return EXIT_FILE;
    }
    if (loaded.outcome == LoadOutcome::Failed) {
        err << "qelt: " << *file << ": " << loaded.error << '\n';
        return EXIT_FILE;
    }
    const std::string dsc = descriptionFileName(named);
    // No output may be a file the command reads: every output is checked before any is written.
    const std::vector<InputFile> inputs = {{*file, "the snapshot being read"},
                                           {dsc, "the description file being read"}};
    const bool toOut = r.kind == Request::Kind::List || (r.outputPath && *r.outputPath == "-");
    std::vector<std::string> outputs;
    for (const auto& picture : r.pictures) outputs.push_back(picture.second);
    if (r.kind == Request::Kind::Report && !toOut)
        outputs.push_back(r.outputPath ? *r.outputPath : reportFileName(named));
    if ((r.kind == Request::Kind::Asm || r.kind == Request::Kind::Ctl) && !toOut)
        outputs.push_back(r.outputPath ? *r.outputPath : exportFileName(r.kind, named));
    std::optional<std::string> clash;
    if (toOut && outFd >= 0) clash = outputReachesInput(outFd, "standard output", inputs);
    for (const std::string& path : outputs)
        if (!clash) clash = outputReachesInput(path, inputs);
    // The import writes the description file, which it reads on purpose, but never over the
    // snapshot or the control file it takes.
    if (r.kind == Request::Kind::ImportCtl && !clash)
        clash = outputReachesInput(dsc, {inputs[0], {r.controlFile, "the control file being read"}});
    if (clash) {
        err << "qelt: " << *clash << '\n';
        return EXIT_USAGE;
    }
    std::string problem = loadDescriptionFile(app.annotations, dsc);
    if (r.kind == Request::Kind::ImportCtl)
        return importControlFile(r.controlFile, app.annotations, dsc, problem, out, err);
    if (!problem.empty()) err << "qelt: warning: " << dsc << ": " << problem << '\n';

    if (r.kind == Request::Kind::Pictures) {
        int status = 0;
        for (const auto& [option, path] : r.pictures) {
            std::string error =
                option == "--screen" ? writeScreenPng(app.memory, path) : writeUdgPng(app.memory, path);
            if (!error.empty()) {
                err << "qelt: " << path << ": " << error << '\n';
                status = EXIT_FILE;
            }
        }
        return status;
    }

    OutputOptions options = defaultOutputOptions(formatMemoryMap(app.memory, app.snapshot.stackPointer));
    for (auto flag : r.switchedOff) options.*flag = false;

    if (r.kind == Request::Kind::List) {
        constexpr int WIDTH = 78;
        if (r.listKind == "basic") {
            std::int32_t prog = app.readWord(23635), vars = app.readWord(23627);
            if (prog != 0 && prog <= vars - 1)
                printLines(formatBasicProgram(app.memory, options.showCodes, options.formatLines, WIDTH), out);
        } else if (r.listKind == "variables") {
            printLines(formatBasicVariables(app.memory, WIDTH), out);
        } else if (r.listKind == "sysvars") {
            printLines(formatSystemVariables(app.memory, WIDTH), out);
        } else if (r.listKind == "memmap") {
            printLines(formatMemoryMap(app.memory, app.snapshot.stackPointer), out);
        } else {
            printLines(buildAnnotationListing(app.annotations, WIDTH - 1), out);
        }
        return finishStandardOutput(out, err);
    }

    if (r.kind == Request::Kind::Asm) {
        std::vector<CodeRange> code;
        if (r.codeRanges.empty()) code = codeDescriptionRanges(app.annotations);
        for (const Range& range : r.codeRanges) {
            if (range.from == RANGE_DESC) {
                std::vector<CodeRange> described = codeDescriptionRanges(app.annotations);
                code.insert(code.end(), described.begin(), described.end());
            } else {
                code.push_back({parseHex(range.from), parseHex(range.to)});
            }
        }
        // A .SNA's registers are in its header, which only the file itself still holds.
        std::optional<std::vector<std::uint8_t>> sna;
        if (app.snapshot.z80Header.empty()) sna = readFile(*file, nullptr, MAX_INPUT_FILE);
        SnapshotRegisters registers =
            snapshotRegisters(app.snapshot, sna ? *sna : std::vector<std::uint8_t>{}, app.memory);
        std::string source =
            buildAssemblerSource(app.memory, app.annotations, code, baseName(named), registers);
        return writeExport(source, r.outputPath, exportFileName(r.kind, named), out, err);
    }
    if (r.kind == Request::Kind::Ctl)
        return writeExport(buildControlFile(app.annotations), r.outputPath, exportFileName(r.kind, named), out,
                           err);

    if (r.code) {
        options.codeFrom = r.code->from;
        options.codeTo = r.code->to;
    }
    if (r.data) {
        options.dataFrom = r.data->from;
        options.dataTo = r.data->to;
    }
    const std::vector<std::string> memoryMap = formatMemoryMap(app.memory, app.snapshot.stackPointer);
    if (r.outputPath && *r.outputPath == "-") {
        app.snapshot.reportRunning = true;
        std::string text = buildReport(app, options, memoryMap);
        app.snapshot.reportRunning = false;
        return toStandardOutput(text, out, err);
    }
    const std::string path = r.outputPath ? *r.outputPath : reportFileName(named);
    std::string error = writeReport(app, options, memoryMap, path);
    if (!error.empty()) {
        err << "qelt: " << path << ": cannot be written: " << error << '\n';
        return EXIT_FILE;
    }
    return 0;
}

}  // namespace

int finishStandardOutput(std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return 0;
    err << "qelt: standard output: write failed\n";
    return EXIT_FILE;
}

bool isBatchCommandLine(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--report" || a == "--list" || a == "--screen" || a == "--udg" || a == "--help" ||
            a == "--asm" || a == "--ctl" || a == "--import-ctl")
            return true;
    return false;
}

int runBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int outFd) {
    Request request;
    try {
        request = parseArguments(args);
    } catch (const UsageError& e) {
        err << "qelt: " << e.message << " (qelt --help shows the usage)\n";
        return EXIT_USAGE;
    }
    if (request.kind == Request::Kind::Help) {
        out << usageText();
        return finishStandardOutput(out, err);
    }
    try {
        return run(request, out, outFd, err);
    } catch (const FatalStop& stop) {
        err << "qelt: " << stop.message << '\n';
        return EXIT_FILE;
    }
}

}  // namespace qelt

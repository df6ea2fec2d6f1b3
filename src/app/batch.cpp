#include "app/batch.h"

#include <unistd.h>

#include <algorithm>
#include "app/output.h"
#include <optional>
#include <string>
#include <vector>

#include "annotations/control_file.h"
#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "app/command_line.h"
#include "app/say.h"
#include "app/stop_keys.h"
#include "app/tape_import.h"
#include "files/beside_snapshot.h"
#include "files/files.h"
#include "machine/execution_map.h"
#include "machine/trace.h"
#include "pictures/spectrum_pictures.h"
#include "report/assembler.h"
#include "report/control_file_writer.h"
#include "report/html.h"
#include "report/report.h"
#include "snapshot/import.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tables/cp437.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;
// What a command line that asks for no tool is told.
constexpr const char* NO_TOOL =
    "--report FILE, --html FILE, --list KIND FILE, --asm FILE, --ctl FILE, --import-ctl CTL FILE or "
    "--trace FILE expected";

// All the lines in one write.
void printLines(const std::vector<std::string>& lines, Output& out) {
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 1;
    std::string text;
    text.reserve(size + size / 8);
    for (const std::string& l : lines) {
        appendCp437AsUtf8(text, l);
        text += '\n';
    }
    out.write(text);
}

int toStandardOutput(const std::string& text, Output& out, Output& err) {
    out.write(text);
    return finishStandardOutput(out, err);
}

// An export to standard output ("-o -"), to the path given, or beside the snapshot.
int writeExport(const std::string& text, const std::optional<std::string>& outputPath,
                const std::string& besideSnapshot, Output& out, Output& err) {
    if (outputPath && *outputPath == "-") return toStandardOutput(text, out, err);
    const std::string path = outputPath ? *outputPath : besideSnapshot;
    std::string error = writeFileReplacing(path, std::string_view(text), false);
    if (!error.empty()) {
        say(err) << "qelt: " << path << ": cannot be written: " << error;
        return EXIT_FILE;
    }
    return 0;
}

// --import-ctl: the control file's blocks and labels merged into the description file. The
// lines that cannot be read are named on `err` and skipped; a control file that is not
// text, or a description file that could not be read whole, leaves the description file as
// it was. The description file is read, merged into and written under the lock of its
// folder, so that what another process writes to it in between (another import, the
// browser's save) is not lost.
int importControlFile(const std::string& controlFile, AnnotationTables& tables, const std::string& dsc,
                      Output& out, Output& err) {
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(controlFile, &error, MAX_INPUT_FILE);
    if (!bytes) {
        say(err) << "qelt: " << controlFile << ": " << (error.empty() ? "cannot be read" : error);
        return EXIT_FILE;
    }
    ControlFileContents contents;
    if (std::string refused = readControlFile(*bytes, contents); !refused.empty()) {
        say(err) << "qelt: " << controlFile << ": " << refused << "; nothing imported";
        return EXIT_FILE;
    }
    const FolderLock lock(dsc);
    if (!lock.held()) {
        say(err) << "qelt: " << dsc << ": " << lock.error() << "; nothing imported";
        return EXIT_FILE;
    }
    if (std::string problem = loadDescriptionFile(tables, dsc); !problem.empty()) {
        say(err) << "qelt: " << dsc << ": " << problem << "; nothing imported";
        return EXIT_FILE;
    }
    for (const SkippedLine& line : contents.skipped)
        say(err) << "qelt: " << controlFile << ": line " << line.line << ": " << line.why << "; line skipped";
    if (contents.skippedCount > static_cast<int>(contents.skipped.size()))
        say(err) << "qelt: " << controlFile << ": "
            << contents.skippedCount - static_cast<int>(contents.skipped.size()) << " more lines skipped";
    std::string message = mergeControlFile(contents, tables);
    if (std::string saved = saveDescriptionFile(tables, dsc); !saved.empty()) {
        say(err) << "qelt: " << dsc << ": " << saved;
        return EXIT_FILE;
    }
    say(out) << dsc << ": " << message;
    return finishStandardOutput(out, err);
}

// Reads the file of --import into `document`; false (with the reason on `err`) when it cannot.
bool importInto(Document& document, const CommandLine& r, const std::string& file, Output& err) {
    // A trace takes --frames, --until and --press for its own run (a tape it traces loads as
    // it would without them), and the report and the web page take --rom for their ranges in
    // the ROM: only the other tools have no use for them but a tape's.
    const bool theToolsOwn = r.mode == Mode::Trace || ((r.mode == Mode::Report || r.mode == Mode::Html) &&
                                                       !r.frames && !r.until && r.presses.empty());
    // A tape is loaded on the machine, and the machine is what the tool works on.
    TapeOpenResult tape = openTapeFile(file);
    if (!tape.notATape) {
        if (!tape.tape) {
            say(err) << "qelt: " << file << ": cannot be imported: " << tape.error;
            return false;
        }
        const bool terminal = &err == &standardError() && ::isatty(STDERR_FILENO);
        CommandLine forTheTape = r;
        if (r.mode == Mode::Trace) {
            forTheTape.frames.reset();
            forTheTape.until.reset();
            forTheTape.presses.clear();
        }
        TapeImport loaded = loadTapeForCommand(*tape.tape, forTheTape, file, err, terminal);
        if (!loaded.loaded) return false;
        for (const std::string& line : tapeImportLines(*tape.tape, *loaded.loaded)) say(err) << line;
        ImportedSnapshot machine;
        machine.memory = loaded.loaded->memory;
        machine.registers = loaded.loaded->registers;
        useImported(document.memory, document.snapshot, machine);
        return true;
    }
    if (r.tapeOptions() && !theToolsOwn) {
        say(err) << "qelt: " << file << ": --frames, --until, --press and --rom are for tapes, and this is not one";
        return false;
    }
    ImportResult imported = importSnapshotFile(file, r.bank);
    if (!imported.snapshot) {
        say(err) << "qelt: " << file << ": cannot be imported: " << imported.error;
        return false;
    }
    for (const std::string& note : imported.snapshot->notes) say(err) << "qelt: " << file << ": " << note;
    useImported(document.memory, document.snapshot, *imported.snapshot);
    return true;
}

// A tool's snapshot once the opening step has found it, loaded it (or imported it), checked
// the outputs and read the description file.
struct Opened {
    const CommandLine& line;
    Output& out;
    Output& err;
    Document document;
    std::string named;       // the name the files beside it take theirs from
    std::string dsc;         // its description file
};

// One tool mode of the command line.
struct ToolMode {
    Mode mode;
    // Where the output goes unless -o names a file or "-": beside the snapshot, named by this;
    // nullptr for a tool that writes to standard output or to the files its options name.
    std::string (*besideSnapshot)(const std::string& named) = nullptr;
    // Writes to standard output whatever -o says.
    bool toStandardOutput = false;
    // Writes into the description file it reads (which no other tool writes).
    bool intoDescriptionFile = false;
    int (*run)(Opened& opened) = nullptr;
};

// The report's options as the command line sets them, over the defaults.
OutputOptions reportOptions(const Opened& o) {
    const CommandLine& r = o.line;
    OutputOptions options =
        defaultOutputOptions(formatMemoryMap(o.document.memory, o.document.snapshot.stackPointer));
    for (auto flag : r.switchedOff) options.*flag = false;
    options.fullDecoding = r.fullDecoding;
    return options;
}

int runImportControlFile(Opened& o) {
    return importControlFile(o.line.controlFile, o.document.annotations, o.dsc, o.out, o.err);
}

int runPictures(Opened& o) {
    PngPictureOptions picture;
    picture.scale = o.line.pictureScale;
    const std::optional<Z80Registers>& registers = o.document.snapshot.registers;
    if (o.line.pictureBorder) picture.border = registers ? registers->border : 7;
    int status = 0;
    for (const auto& [option, path] : o.line.pictures) {
        std::string error = option == "--screen" ? writeScreenPng(o.document.memory, path, picture)
                                                 : writeUdgPng(o.document.memory, path, picture);
        if (!error.empty()) {
            say(o.err) << "qelt: " << path << ": " << error;
            status = EXIT_FILE;
        }
    }
    return status;
}

int runList(Opened& o) {
    const OutputOptions options = reportOptions(o);
    const MemoryImage& memory = o.document.memory;
    Output& out = o.out;
    constexpr int WIDTH = 78;
    const std::string& kind = o.line.listKind;
    if (kind == "basic") {
        if (hasBasicProgram(memory)) {
            // All the lines in one write, made as they come: no string of its own for each.
            std::string text;
            listBasicProgram(memory, options.showCodes, options.formatLines, WIDTH,
                             [&text](std::string_view line) {
                                 appendCp437AsUtf8(text, line);
                                 text += '\n';
                             });
            out.write(text);
        }
    } else if (kind == "variables") {
        // Written as it is built: the area may hold millions of lines. A failed write ends it.
        listBasicVariables(memory, WIDTH, [&](std::string&& line) {
            out << cp437ToUtf8(line) << '\n';
            return static_cast<bool>(out);
        });
    } else if (kind == "sysvars") {
        printLines(formatSystemVariables(memory, WIDTH), out);
    } else if (kind == "memmap") {
        printLines(formatMemoryMap(memory, o.document.snapshot.stackPointer), out);
    } else if (kind == "registers") {
        printLines(formatRegisters(o.document.snapshot.registers), out);
    } else {
        printLines(buildAnnotationListing(o.document.annotations, WIDTH - 1), out);
    }
    return finishStandardOutput(out, o.err);
}

int runAsm(Opened& o) {
    const CommandLine& r = o.line;
    const AnnotationTables& annotations = o.document.annotations;
    std::vector<CodeRange> code;
    if (r.codeRanges.empty()) code = codeDescriptionRanges(annotations);
    for (const ReportRange& range : r.codeRanges) {
        if (range.from == RANGE_DESC) {
            std::vector<CodeRange> described = codeDescriptionRanges(annotations);
            code.insert(code.end(), described.begin(), described.end());
        } else {
            code.push_back({parseHex(range.from), parseHex(range.to)});
        }
    }
    const std::string name = baseName(o.named);
    const std::optional<Z80Registers>& registers = o.document.snapshot.registers;
    if (r.outputPath && *r.outputPath == "-") {
        writeAssemblerSource(o.document.memory, annotations, code, name, registers, [&o](std::string_view piece) {
            o.out.write(piece);
        });
        return finishStandardOutput(o.out, o.err);
    }
    // Written as it is made, a piece at a time.
    const std::string path = r.outputPath ? *r.outputPath : assemblerFileName(o.named);
    if (std::string error = writeAssemblerSource(o.document.memory, annotations, code, name, registers, path);
        !error.empty()) {
        say(o.err) << "qelt: " << path << ": cannot be written: " << error;
        return EXIT_FILE;
    }
    return 0;
}

// The labels SkoolKit cannot keep are said on standard error; the file still holds them, for
// --import-ctl.
// The map of --map, or nullopt when there is none or it is refused (said on `err`: the caller
// then writes nothing).
MapReading readMapOption(const Opened& o) {
    if (!o.line.mapFile) return {};
    MapReading reading = readExecutionMapFile(*o.line.mapFile);
    if (!reading.map) say(o.err) << "qelt: " << *o.line.mapFile << ": " << reading.error << "; nothing written";
    return reading;
}

int runCtl(Opened& o) {
    std::optional<std::vector<ControlBlock>> mapBlocks;
    if (o.line.mapFile) {
        const std::string& path = *o.line.mapFile;
        MapReading reading = readMapOption(o);
        if (!reading.map) return EXIT_FILE;
        mapBlocks = executionMapBlocks(o.document.memory, reading.map->counts);
        const auto ran = std::count_if(reading.map->counts.begin() + MEMORY_START, reading.map->counts.end(),
                                       [](std::uint32_t n) { return n != 0; });
        const auto code = std::count_if(mapBlocks->begin(), mapBlocks->end(), [](const ControlBlock& b) { return b.kind == 'c'; });
        say(o.err) << "qelt: " << path << ": " << reading.map->format << ", instructions at " << ran
              << " addresses of 4000-FFFF: " << code << " c blocks, " << mapBlocks->size() - static_cast<std::size_t>(code)
              << " b blocks";
    }
    const ControlFile ctl = mapBlocks ? buildControlFile(o.document.memory, o.document.annotations, *mapBlocks)
                                      : buildControlFile(o.document.memory, o.document.annotations);
    for (const LabelInsideInstruction& label : ctl.labelsInsideInstructions)
        say(o.err) << "qelt: warning: the label " << label.name << " at " << hex4(label.address)
              << " lies inside the instruction at " << hex4(label.instruction)
              << ": SkoolKit cannot keep it";
    return writeExport(ctl.text, o.line.outputPath, controlFileName(o.named), o.out, o.err);
}

// The options of the report and the web page: the report's, with the ranges of --code and
// --data.
OutputOptions pageOptions(const Opened& o) {
    const CommandLine& r = o.line;
    OutputOptions options = reportOptions(o);
    if (r.code) {
        options.codeFrom = r.code->from;
        options.codeTo = r.code->to;
    }
    if (r.data) {
        options.dataFrom = r.data->from;
        options.dataTo = r.data->to;
    }
    return options;
}

// The ROM image under the ranges of --code and --data that reach below 4000h, attached to the
// memory they are read from; without one, what romRangeMessages says. 0, or the exit status
// of a refusal already reported.
int readRomForRanges(Opened& o) {
    const CommandLine& r = o.line;
    if (r.romRanges.empty()) return 0;
    const RomLoading rom = loadRomImage(r.romFile);
    if (rom.rom) {
        o.document.memory.attachRom(std::make_shared<const MemoryImage::RomBytes>(rom.rom->bytes));
        return 0;
    }
    if (r.romFile) {
        o.err << "qelt: " << rom.error << '\n';
        return EXIT_FILE;
    }
    const RomRangeMessages m = romRangeMessages(r);
    if (!m.error.empty()) {
        o.err << "qelt: " << m.error << " (qelt --help shows the usage)\n";
        return EXIT_USAGE;
    }
    for (const std::string& w : m.warnings) o.err << "qelt: warning: " << w << '\n';
    return 0;
}

int runReport(Opened& o) {
    if (int status = readRomForRanges(o); status != 0) return status;
    const CommandLine& r = o.line;
    const OutputOptions options = pageOptions(o);
    const Document& document = o.document;
    const std::vector<std::string> memoryMap =
        formatMemoryMap(document.memory, document.snapshot.stackPointer);
    if (r.outputPath && *r.outputPath == "-") {
        // Written as it is made: the variables area alone can give tens of megabytes.
        writeReport(document, options, memoryMap, [&o](std::string_view piece) {
            o.out.write(piece);
        });
        return finishStandardOutput(o.out, o.err);
    }
    const std::string path = r.outputPath ? *r.outputPath : reportFileName(o.named);
    std::string error = writeReport(document, options, memoryMap, path);
    if (!error.empty()) {
        say(o.err) << "qelt: " << path << ": cannot be written: " << error;
        return EXIT_FILE;
    }
    return 0;
}

// --html: the page, with its pictures where PNG pictures can be made (a warning says why not).
int runHtml(Opened& o) {
    if (int status = readRomForRanges(o); status != 0) return status;
    const CommandLine& r = o.line;
    const Document& document = o.document;
    const std::vector<std::string> memoryMap =
        formatMemoryMap(document.memory, document.snapshot.stackPointer);
    std::optional<HtmlRun> run;
    if (o.line.mapFile) {
        MapReading reading = readMapOption(o);
        if (!reading.map) return EXIT_FILE;
        run = htmlRun("the map " + *o.line.mapFile, reading.map->counts);
    }
    const HtmlPictures pictures = htmlPictures(document);
    if (!pictures.missing.empty())
        say(o.err) << "qelt: warning: the page has no pictures: " << pictures.missing;
    if (r.outputPath && *r.outputPath == "-") {
        writeHtml(
            document, pageOptions(o), memoryMap, pictures,
            [&o](std::string_view piece) { o.out.write(piece); },
            run ? &*run : nullptr);
        return finishStandardOutput(o.out, o.err);
    }
    const std::string path = r.outputPath ? *r.outputPath : htmlFileName(o.named);
    if (std::string error = writeHtml(document, pageOptions(o), memoryMap, pictures, path, run ? &*run : nullptr);
        !error.empty()) {
        say(o.err) << "qelt: " << path << ": cannot be written: " << error;
        return EXIT_FILE;
    }
    return 0;
}

// --trace: the map (beside the snapshot, -o PATH or -o -), the summary on standard error,
// and with --snapshot the machine as it ended. The ROM image is read first: without one
// nothing is written.
int runTrace(Opened& o) {
    const CommandLine& r = o.line;
    const RomLoading rom = loadRomImage(r.romFile);
    if (!rom.rom) {
        say(o.err) << "qelt: " << rom.error;
        return EXIT_FILE;
    }
    RunLimits limits;
    if (r.frames)
        limits.frames = *r.frames;
    else if (r.tstates)
        limits.frames = UINT64_MAX;
    limits.tstates = r.tstates;
    limits.until = r.until;
    // Ctrl-C or Esc stops the run at the end of a frame; what ran is written all the same.
    TraceRun trace;
    {
        StopKeys keys;
        ProgressLine progress(o.err, &o.err == &standardError() && ::isatty(STDERR_FILENO));
        const std::string shown = "qelt: tracing " + o.document.snapshot.snapshotFileName + ": frame ";
        trace = traceSnapshot(*rom.rom, o.document.memory, o.document.snapshot.registers.value_or(Z80Registers{}),
                              limits, r.presses, [&](const Machine& m) {
                                  if (m.frame() % 10) return true;
                                  progress.show(shown + std::to_string(m.frame()) + " (Esc stops)");
                                  return !keys.stopRequested();
                              });
    }
    for (const std::string& line : traceSummary(trace)) say(o.err) << "qelt: " << line;
    int status = writeExport(executionMapText(*trace.counters), r.outputPath, mapFileName(o.named), o.out, o.err);
    if (r.snapshotOut) {
        std::string error = writeFileReplacing(*r.snapshotOut, encodeZ80Version3(trace.memory, trace.registers));
        if (!error.empty()) {
            say(o.err) << "qelt: " << *r.snapshotOut << ": cannot be written: " << error;
            status = EXIT_FILE;
        }
    }
    return status;
}

// The tool modes, one row each.
constexpr ToolMode TOOL_MODES[] = {
    {.mode = Mode::Report, .besideSnapshot = reportFileName, .run = runReport},
    {.mode = Mode::Html, .besideSnapshot = htmlFileName, .run = runHtml},
    {.mode = Mode::List, .toStandardOutput = true, .run = runList},
    {.mode = Mode::Asm, .besideSnapshot = assemblerFileName, .run = runAsm},
    {.mode = Mode::Ctl, .besideSnapshot = controlFileName, .run = runCtl},
    {.mode = Mode::ImportCtl, .intoDescriptionFile = true, .run = runImportControlFile},
    {.mode = Mode::Pictures, .run = runPictures},
    {.mode = Mode::Trace, .besideSnapshot = mapFileName, .run = runTrace},
};

// The opening step every tool mode shares: the snapshot found and loaded (or imported),
// every output checked against the files the command reads before anything is written, the
// description file read. 0, or the exit status of a failure already reported on `err`.
int openSnapshot(const ToolMode& tool, Opened& o, int outFd) {
    const CommandLine& r = o.line;
    Output& err = o.err;
    const SnapshotChoice choice = chooseSnapshot(r);
    if (!r.importFile && !choice.problem.empty()) {
        say(err) << "qelt: " << choice.problem;
        return EXIT_FILE;
    }
    const std::string& name = r.importFile ? *r.importFile : r.name;
    // The file imported is named as it stands; a snapshot by the rule of every mode.
    const std::string& looked = r.importFile ? name : choice.candidateName;
    std::optional<std::string> file = findFileAnyCase(looked);
    if (!file) {
        say(err) << "qelt: " << name << ": " << (exists(looked) ? "not a regular file" : "not found");
        return EXIT_FILE;
    }
    Document& document = o.document;
    document.snapshot.snapshotFileName = *file;
    document.snapshot.snapshotExtension = choice.extension;
    if (r.importFile && !importInto(document, r, *file, err)) return EXIT_FILE;
    // An imported snapshot's description file and report are those of the .Z80 file an import
    // writes, as in the browser after `qelt --import`.
    o.named = r.importFile ? importOutputName(*file) : *file;
    LoadResult loaded = r.importFile ? LoadResult{} : loadFromSnapshot(document.memory, document.snapshot);
    if (loaded.outcome == LoadOutcome::Refused) {
        say(err) << "qelt: " << *file << ": refused: " << loaded.error;
        return EXIT_FILE;
    }
    if (loaded.outcome == LoadOutcome::Failed) {
        say(err) << "qelt: " << *file << ": " << loaded.error;
        return EXIT_FILE;
    }
    o.dsc = descriptionFileName(o.named);
    // No output may be a file the command reads: every output is checked before any is written.
    std::vector<InputFile> inputs = {{*file, "the snapshot being read"},
                                     {o.dsc, "the description file being read"}};
    if (r.romFile) inputs.push_back({*r.romFile, "the ROM image being read"});
    if (r.mapFile) inputs.push_back({*r.mapFile, "the map being read"});
    const bool toOut = tool.toStandardOutput || (r.outputPath && *r.outputPath == "-");
    std::vector<std::string> outputs;
    for (const auto& picture : r.pictures) outputs.push_back(picture.second);
    if (r.snapshotOut) outputs.push_back(*r.snapshotOut);
    if (tool.besideSnapshot && !toOut)
        outputs.push_back(r.outputPath ? *r.outputPath : tool.besideSnapshot(o.named));
    std::optional<std::string> clash;
    if (toOut && outFd >= 0) clash = outputReachesInput(outFd, "standard output", inputs);
    for (const std::string& path : outputs)
        if (!clash) clash = outputReachesInput(path, inputs);
    // The import writes the description file, which it reads on purpose, but never over the
    // snapshot or the control file it takes.
    if (tool.intoDescriptionFile && !clash)
        clash = outputReachesInput(o.dsc, {inputs[0], {r.controlFile, "the control file being read"}});
    if (clash) {
        say(err) << "qelt: " << *clash;
        return EXIT_USAGE;
    }
    // A tool that writes into the description file reads it itself, under a lock.
    if (tool.intoDescriptionFile) return 0;
    if (std::string problem = loadDescriptionFile(document.annotations, o.dsc); !problem.empty())
        say(err) << "qelt: warning: " << o.dsc << ": " << problem;
    return 0;
}

int run(const CommandLine& r, Output& out, int outFd, Output& err) {
    const ToolMode* tool = nullptr;
    for (const ToolMode& row : TOOL_MODES)
        if (row.mode == r.mode) tool = &row;
    if (!tool) {
        say(err) << "qelt: " << NO_TOOL << " (qelt --help shows the usage)";
        return EXIT_USAGE;
    }
    Opened opened{r, out, err, {}, {}, {}};
    if (int status = openSnapshot(*tool, opened, outFd); status != 0) return status;
    return tool->run(opened);
}

}  // namespace

int finishStandardOutput(Output& out, Output& err) {
    out.flush();
    if (out) return 0;
    say(err) << "qelt: standard output: write failed";
    return EXIT_FILE;
}

int runBatch(const CommandLine& line, Output& out, Output& err, int outFd) {
    if (!line.error.empty()) {
        say(err) << "qelt: " << line.error << " (qelt --help shows the usage)";
        return EXIT_USAGE;
    }
    for (const std::string& warning : line.warnings) say(err) << "qelt: warning: " << warning;
    try {
        return run(line, out, outFd, err);
    } catch (const FatalStop& stop) {
        say(err) << "qelt: " << stop.message;
        return EXIT_FILE;
    }
}

int runBatch(const std::vector<std::string>& args, Output& out, Output& err, int outFd) {
    CommandLine line = parseCommandLine(args);
    switch (line.mode) {
        case Mode::Help:
            out << usageText();
            return finishStandardOutput(out, err);
        case Mode::Version:
            out << versionText();
            return finishStandardOutput(out, err);
        case Mode::Screen:
            if (line.error.empty()) line.error = NO_TOOL;
            break;
        default:
            break;
    }
    return runBatch(line, out, err, outFd);
}

}  // namespace qelt

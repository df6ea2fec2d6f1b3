#include "app/batch.h"

#include <optional>
#include <string>
#include <vector>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "annotations/control_file.h"
#include "app/command_line.h"
#include "files/beside_snapshot.h"
#include "files/files.h"
#include "report/assembler.h"
#include "report/report.h"
#include "screens/viewers.h"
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
std::string exportFileName(Mode mode, const std::string& snapshotFile) {
    return mode == Mode::Asm ? assemblerFileName(snapshotFile) : controlFileName(snapshotFile);
}

// Reads the file of --import into `app`; false (with the reason on `err`) when it cannot.
bool importInto(Document& app, const CommandLine& r, const std::string& file, std::ostream& err) {
    ImportResult imported = importSnapshotFile(file, r.bank);
    if (!imported.snapshot) {
        err << "qelt: " << file << ": cannot be imported: " << imported.error << '\n';
        return false;
    }
    for (const std::string& note : imported.snapshot->notes) err << "qelt: " << file << ": " << note << '\n';
    useImported(app.memory, app.snapshot, *imported.snapshot);
    return true;
}

int run(const CommandLine& r, std::ostream& out, int outFd, std::ostream& err) {
    const SnapshotChoice choice = chooseSnapshot(r);
    const std::string& name = r.importFile ? *r.importFile : r.name;
    // The file imported is named as it stands; a snapshot by the rule of every mode.
    const std::string& looked = r.importFile ? name : choice.candidateName;
    std::optional<std::string> file = findFileAnyCase(looked);
    if (!file) {
        err << "qelt: " << name << ": " << (exists(looked) ? "not a regular file" : "not found") << '\n';
        return EXIT_FILE;
    }
    Document app;
    app.snapshot.snapshotFileName = *file;
    app.snapshot.snapshotExtension = choice.extension;
    if (r.importFile && !importInto(app, r, *file, err)) return EXIT_FILE;
    // An imported snapshot's description file and report are those of the .Z80 file an import
    // writes, as in the browser after `qelt --import`.
    const std::string named = r.importFile ? importOutputName(*file) : *file;
    LoadResult loaded = r.importFile ? LoadResult{} : loadFromSnapshot(app.memory, app.snapshot);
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
    const bool toOut = r.mode == Mode::List || (r.outputPath && *r.outputPath == "-");
    std::vector<std::string> outputs;
    for (const auto& picture : r.pictures) outputs.push_back(picture.second);
    if (r.mode == Mode::Report && !toOut)
        outputs.push_back(r.outputPath ? *r.outputPath : reportFileName(named));
    if ((r.mode == Mode::Asm || r.mode == Mode::Ctl) && !toOut)
        outputs.push_back(r.outputPath ? *r.outputPath : exportFileName(r.mode, named));
    std::optional<std::string> clash;
    if (toOut && outFd >= 0) clash = outputReachesInput(outFd, "standard output", inputs);
    for (const std::string& path : outputs)
        if (!clash) clash = outputReachesInput(path, inputs);
    // The import writes the description file, which it reads on purpose, but never over the
    // snapshot or the control file it takes.
    if (r.mode == Mode::ImportCtl && !clash)
        clash = outputReachesInput(dsc, {inputs[0], {r.controlFile, "the control file being read"}});
    if (clash) {
        err << "qelt: " << *clash << '\n';
        return EXIT_USAGE;
    }
    std::string problem = loadDescriptionFile(app.annotations, dsc);
    if (r.mode == Mode::ImportCtl)
        return importControlFile(r.controlFile, app.annotations, dsc, problem, out, err);
    if (!problem.empty()) err << "qelt: warning: " << dsc << ": " << problem << '\n';

    if (r.mode == Mode::Pictures) {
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
    options.fullDecoding = r.fullDecoding;

    if (r.mode == Mode::List) {
        constexpr int WIDTH = 78;
        if (r.listKind == "basic") {
            if (hasBasicProgram(app.memory)) {
                // All the lines in one write, made as they come: no string of its own for each.
                std::string text;
                listBasicProgram(app.memory, options.showCodes, options.formatLines, WIDTH,
                                 [&text](std::string_view line) {
                                     appendCp437AsUtf8(text, line);
                                     text += '\n';
                                 });
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
            }
        } else if (r.listKind == "variables") {
            // Written as it is built: the area may hold millions of lines. A failed write ends it.
            listBasicVariables(app.memory, WIDTH, [&](std::string&& line) {
                out << cp437ToUtf8(line) << '\n';
                return static_cast<bool>(out);
            });
        } else if (r.listKind == "sysvars") {
            printLines(formatSystemVariables(app.memory, WIDTH), out);
        } else if (r.listKind == "memmap") {
            printLines(formatMemoryMap(app.memory, app.snapshot.stackPointer), out);
        } else {
            printLines(buildAnnotationListing(app.annotations, WIDTH - 1), out);
        }
        return finishStandardOutput(out, err);
    }

    if (r.mode == Mode::Asm) {
        std::vector<CodeRange> code;
        if (r.codeRanges.empty()) code = codeDescriptionRanges(app.annotations);
        for (const ReportRange& range : r.codeRanges) {
            if (range.from == RANGE_DESC) {
                std::vector<CodeRange> described = codeDescriptionRanges(app.annotations);
                code.insert(code.end(), described.begin(), described.end());
            } else {
                code.push_back({parseHex(range.from), parseHex(range.to)});
            }
        }
        std::string source =
            buildAssemblerSource(app.memory, app.annotations, code, baseName(named), app.snapshot.registers);
        return writeExport(source, r.outputPath, exportFileName(r.mode, named), out, err);
    }
    if (r.mode == Mode::Ctl)
        return writeExport(buildControlFile(app.annotations), r.outputPath, exportFileName(r.mode, named),
                           out, err);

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
        // Written as it is made: the variables area alone can give tens of megabytes.
        writeReport(app, options, memoryMap, [&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
        return finishStandardOutput(out, err);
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

int runBatch(const CommandLine& line, std::ostream& out, std::ostream& err, int outFd) {
    if (!line.error.empty()) {
        err << "qelt: " << line.error << " (qelt --help shows the usage)\n";
        return EXIT_USAGE;
    }
    try {
        return run(line, out, outFd, err);
    } catch (const FatalStop& stop) {
        err << "qelt: " << stop.message << '\n';
        return EXIT_FILE;
    }
}

int runBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int outFd) {
    CommandLine line = parseCommandLine(args);
    switch (line.mode) {
        case Mode::Help:
            out << usageText();
            return finishStandardOutput(out, err);
        case Mode::Version:
            out << versionText();
            return finishStandardOutput(out, err);
        case Mode::Screen:
            if (line.error.empty())
                line.error =
                    "--report FILE, --list KIND FILE, --asm FILE, --ctl FILE or --import-ctl CTL FILE "
                    "expected";
            break;
        default:
            break;
    }
    return runBatch(line, out, err, outFd);
}

}  // namespace qelt

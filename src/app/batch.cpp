#include "app/batch.h"

#include <optional>
#include <string>
#include <vector>

#include "annotations/annotations.h"
#include "app/command_line.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "report/report.h"
#include "snapshot/snapshot_io.h"
#include "spectrum/listings.h"
#include "spectrum/viewers.h"
#include "tables/cp437.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;

// A console that is never shown and never has a key.
struct BatchConsole {
    ScriptedBackend backend;
    Console console{backend};
};

void printLines(const std::vector<std::string>& lines, std::ostream& out) {
    for (const std::string& l : lines) out << cp437ToUtf8(l) << '\n';
}

int run(const CommandLine& r, std::ostream& out, std::ostream& err) {
    const SnapshotChoice choice = chooseSnapshot(r);
    std::optional<std::string> file = findFileAnyCase(choice.candidateName);
    if (!file) {
        err << "qelt: " << r.name << ": not found\n";
        return EXIT_FILE;
    }
    BatchConsole quiet;
    AppState app(quiet.console);
    app.snapshot.snapshotFileName = *file;
    app.snapshot.snapshotExtension = choice.extension;
    LoadResult loaded = loadFromSnapshot(app);
    if (loaded.outcome == LoadOutcome::Refused) {
        err << "qelt: " << *file << ": "
            << (loaded.error.empty() ? "refused: only 48K .Z80 files of version 2 or 3 are read"
                                     : loaded.error)
            << '\n';
        return EXIT_FILE;
    }
    if (loaded.outcome == LoadOutcome::Failed) {
        err << "qelt: " << *file << ": " << (loaded.error.empty() ? "cannot be read" : loaded.error) << '\n';
        return EXIT_FILE;
    }
    const std::string dsc = descriptionFileName(*file);
    std::string problem = loadDescriptionFile(app.annotations, dsc);
    if (!problem.empty()) err << "qelt: warning: " << dsc << ": " << problem << '\n';

    if (r.mode == Mode::Pictures) {
        int status = 0;
        for (const auto& [option, path] : r.pictures) {
            std::string error = option == "--screen" ? writeScreenPng(app, path) : writeUdgPng(app, path);
            if (!error.empty()) {
                err << "qelt: " << path << ": " << error << '\n';
                status = EXIT_FILE;
            }
        }
        return status;
    }

    OutputOptions options = defaultOutputOptions(formatMemoryMap(app));
    for (auto flag : r.switchedOff) options.*flag = false;

    if (r.mode == Mode::List) {
        constexpr int WIDTH = 78;
        if (r.listKind == "basic") {
            std::int32_t prog = app.readWord(23635), vars = app.readWord(23627);
            if (prog != 0 && prog <= vars - 1)
                printLines(formatBasicProgram(app, options.showCodes, options.formatLines, WIDTH), out);
        } else if (r.listKind == "variables") {
            printLines(formatBasicVariables(app, WIDTH), out);
        } else if (r.listKind == "sysvars") {
            printLines(formatSystemVariables(app, WIDTH), out);
        } else if (r.listKind == "memmap") {
            printLines(formatMemoryMap(app), out);
        } else {
            printLines(buildAnnotationListing(app.annotations, WIDTH - 1), out);
        }
        out.flush();
        return out ? 0 : EXIT_FILE;
    }

    if (r.code) {
        options.codeFrom = r.code->from;
        options.codeTo = r.code->to;
    }
    if (r.data) {
        options.dataFrom = r.data->from;
        options.dataTo = r.data->to;
    }
    const std::vector<std::string> memoryMap = formatMemoryMap(app);
    if (r.outputPath && *r.outputPath == "-") {
        app.snapshot.reportRunning = true;
        std::string text = buildReport(app, options, memoryMap);
        app.snapshot.reportRunning = false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            err << "qelt: standard output: write failed\n";
            return EXIT_FILE;
        }
        return 0;
    }
    const std::string path = r.outputPath ? *r.outputPath : reportFileName(*file);
    std::string error = writeReport(app, options, memoryMap, path);
    if (!error.empty()) {
        err << "qelt: " << path << ": cannot be written: " << error << '\n';
        return EXIT_FILE;
    }
    return 0;
}

}  // namespace

int runBatch(const CommandLine& line, std::ostream& out, std::ostream& err) {
    if (!line.error.empty()) {
        err << "qelt: " << line.error << " (qelt --help shows the usage)\n";
        return EXIT_USAGE;
    }
    try {
        return run(line, out, err);
    } catch (const FatalStop& stop) {
        err << "qelt: " << stop.message << '\n';
        return EXIT_FILE;
    }
}

int runBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine line = parseCommandLine(args);
    switch (line.mode) {
        case Mode::Help:
            out << usageText();
            return 0;
        case Mode::Version:
            out << versionText();
            return 0;
        case Mode::Screen:
            if (line.error.empty()) line.error = "--report FILE or --list KIND FILE expected";
            break;
        default:
            break;
    }
    return runBatch(line, out, err);
}

}  // namespace qelt

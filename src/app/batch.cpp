#include "app/batch.h"

#include <optional>
#include <string>
#include <vector>

#include "annotations/annotations.h"
#include "app/command_line.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "report/report.h"
#include "screens/viewers.h"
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
    enum class Kind { None, Report, List, Pictures, Help } kind = Kind::None;
    std::string file;
    std::vector<std::pair<std::string, std::string>> pictures;  // "--screen"/"--udg" and its .png
    std::string listKind;
    std::optional<Range> code;
    std::optional<Range> data;
    std::vector<bool OutputOptions::*> switchedOff;
    std::optional<std::string> outputPath;
    bool z80 = false;  // "/Z80" or "--z80": the file is a .Z80 snapshot, as in the screen program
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
    auto fileValue = [&](std::size_t& i, const std::string& option) -> const std::string& {
        skipSwitches(i);
        return value(i, option, "a snapshot file");
    };
    auto setKind = [&](Request::Kind kind) {
        if (r.kind == Request::Kind::Pictures ||
            (kind == Request::Kind::Pictures && r.kind != Request::Kind::None))
            throw UsageError{"--screen and --udg cannot be combined with --report or --list"};
        if (r.kind != Request::Kind::None) throw UsageError{"--report and --list cannot be combined"};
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
        } else if (a == "--screen" || a == "--udg") {
            if (r.kind != Request::Kind::Pictures) setKind(Request::Kind::Pictures);
            r.pictures.emplace_back(a, value(i, a, "the name of a .png file"));
        } else if (a == "--help" || a == "-h") {
            r.kind = Request::Kind::Help;
            return r;
        } else if (a == "--code") {
            r.code = parseRange(a, value(i, a, "FROM-TO or desc"));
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
    if (r.kind == Request::Kind::None) throw UsageError{"--report FILE or --list KIND FILE expected"};
    if (r.kind == Request::Kind::Pictures) {
        if (names.empty()) throw UsageError{"name the snapshot to draw"};
        r.file = names.front();
        names.erase(names.begin());
    }
    if (!names.empty()) throw UsageError{"unknown argument '" + names.front() + "'"};
    if (r.kind == Request::Kind::Pictures && (r.code || r.data || r.outputPath || !r.switchedOff.empty()))
        throw UsageError{"--code, --data, -o and the --no- switches belong to --report"};
    if (r.kind == Request::Kind::List && (r.code || r.data || r.outputPath))
        throw UsageError{"--code, --data and -o belong to --report"};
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
struct BatchConsole {
    ScriptedBackend backend;
    Console console{backend};
};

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

int run(const Request& r, std::ostream& out, int outFd, std::ostream& err) {
    std::optional<std::string> file = findSnapshotFile(r.file, r.z80);
    if (!file) {
        err << "qelt: " << r.file << ": not found\n";
        return EXIT_FILE;
    }
    BatchConsole quiet;
    AppState app(quiet.console);
    app.snapshot.snapshotFileName = *file;
    app.snapshot.snapshotExtension = r.z80 || hasZ80Extension(*file) ? ".Z80" : ".SNA";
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
    // No output may be a file the command reads: every output is checked before any is written.
    const std::vector<InputFile> inputs = {{*file, "the snapshot being read"},
                                           {dsc, "the description file being read"}};
    const bool toOut = r.kind == Request::Kind::List || (r.outputPath && *r.outputPath == "-");
    std::vector<std::string> outputs;
    for (const auto& picture : r.pictures) outputs.push_back(picture.second);
    if (r.kind == Request::Kind::Report && !toOut)
        outputs.push_back(r.outputPath ? *r.outputPath : reportFileName(*file));
    std::optional<std::string> clash;
    if (toOut && outFd >= 0) clash = outputReachesInput(outFd, "standard output", inputs);
    for (const std::string& path : outputs)
        if (!clash) clash = outputReachesInput(path, inputs);
    if (clash) {
        err << "qelt: " << *clash << '\n';
        return EXIT_USAGE;
    }
    std::string problem = loadDescriptionFile(app.annotations, dsc);
    if (!problem.empty()) err << "qelt: warning: " << dsc << ": " << problem << '\n';

    if (r.kind == Request::Kind::Pictures) {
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

    if (r.kind == Request::Kind::List) {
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

bool isBatchCommandLine(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--report" || a == "--list" || a == "--screen" || a == "--udg" || a == "--help") return true;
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
        return 0;
    }
    try {
        return run(request, out, outFd, err);
    } catch (const FatalStop& stop) {
        err << "qelt: " << stop.message << '\n';
        return EXIT_FILE;
    }
}

}  // namespace qelt

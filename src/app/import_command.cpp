#include "app/import_command.h"


#include <optional>

#include "app/batch.h"
#include "app/say.h"
#include "app/tape_import.h"
#include "files/beside_snapshot.h"
#include "files/files.h"
#include "machine/tape.h"
#include "snapshot/import.h"
#include "snapshot/import_guards.h"
#include "tables/text.h"

namespace qelt {

namespace {

constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;

// ".z80" of "dir/game.z80"; "" when the name has no extension.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// Three short lines for the note area of the main screen.
std::vector<NoteLine> browserNote(const std::string& file, const ImportedSnapshot& s) {
    std::vector<NoteLine> note = {{"Imported " + diskName(file), NOTE_DONE}};
    if (s.sixteenK) note.push_back({"16K machine: zeros from 8000h", NOTE_DONE});
    if (s.pageAtC000 >= 0)
        note.push_back(
            {"Page " + std::to_string(s.pageAtC000) + " at C000h" + (s.pagedIn ? " (paged in)" : ""),
             NOTE_DONE});
    if (!s.pagesLeftOut.empty()) {
        std::string pages;
        for (int p : s.pagesLeftOut) pages += (pages.empty() ? "" : ",") + std::to_string(p);
        std::string line = (s.pagesLeftOut.size() == 1 ? "Page " : "Pages ") + pages + " left out";
        if (line.size() > static_cast<std::size_t>(NOTE_WIDTH))
            line = std::to_string(s.pagesLeftOut.size()) + " other pages left out";
        note.push_back({line, NOTE_DONE});
    }
    return note;
}

// The kinds of file that --import reads, as the picker offers them beside the run's own.
constexpr std::string_view IMPORTED_EXTENSIONS[] = {".szx", ".z80", ".sna", ".sp", ".snp", ".zxs",
                                                     ".tap", ".tzx", ".pzx", ".csw"};

bool endsWithNoCase(const std::string& name, std::string_view ending) {
    return name.size() >= ending.size() && toUpper(name.substr(name.size() - ending.size())) == toUpper(std::string(ending));
}

}  // namespace

std::vector<std::string_view> pickedExtensions(const std::string& extension) {
    std::vector<std::string_view> out{extension};
    out.insert(out.end(), std::begin(IMPORTED_EXTENSIONS), std::end(IMPORTED_EXTENSIONS));
    return out;
}

bool pickedForImport(const std::string& name) { return !endsWithNoCase(name, ".SNA") && !endsWithNoCase(name, ".Z80"); }

ImportCommandResult runImportCommand(const CommandLine& line, Output& out, Output& err,
                                     bool errIsTerminal, const TapeLoader& loadTape) {
    if (!line.error.empty()) {
        say(err) << "qelt: " << line.error << " (qelt --help shows the usage)";
        return ImportCommandResult{EXIT_USAGE, "", {}};
    }
    auto failure = [&](const std::string& file, const std::string& message) {
        say(err) << "qelt: " << file << ": " << message;
        return ImportCommandResult{EXIT_FILE, "", {}};
    };
    const std::optional<std::string>& file = line.importFile;
    const std::optional<std::string>& output = line.outputPath;
    const std::optional<int>& bank = line.bank;

    const std::optional<std::string> found = findFileAnyCase(*file);
    if (!found) return failure(*file, exists(*file) ? "not a regular file" : "not found");
    const std::string target = output ? *output : importOutputName(*found);
    // The file imported is never written, whatever names it.
    if (auto clash = outputReachesInput(target, {{*found, "the file being imported"}})) {
        say(err) << "qelt: " << *clash << (output ? "" : " (-o names the .Z80 file to write)");
        // -o naming the input is a bad argument, as for every command; the name made from a
        // .z80 input is an existing output, which is kept.
        return {output ? EXIT_USAGE : EXIT_FILE, "", {}};
    }
    // The file written is a .Z80 and is opened as one: under another name neither qelt nor
    // any other program would read it for what it is.
    if (output && toUpper(extensionOf(*output)) != ".Z80") {
        say(err) << "qelt: -o names the .Z80 file that --import writes and opens, not '" << *output
            << "' (qelt --help shows the usage)";
        return {EXIT_USAGE, "", {}};
    }
    // An output that is there already is kept: when it holds what this import makes (an
    // earlier import of the same file), it is opened as it is; else the import says so.
    const bool earlier = !output && exists(target);
    enum class Outcome { Written, Same, Failed };
    auto writeOutput = [&](const std::vector<std::uint8_t>& bytes) {
        if (earlier) {
            const auto there = readFile(target, nullptr, MAX_INPUT_FILE);
            if (there && *there == bytes) return Outcome::Same;
            failure(target, "exists and is not replaced (-o " + target + " replaces it)");
            return Outcome::Failed;
        }
        // Made again at will from the file imported, like a report: not forced to the disk,
        // which took longer than the whole import.
        const std::string error = writeFileReplacing(target, bytes, false);
        if (error.empty()) return Outcome::Written;
        failure(target, "cannot be written: " + error);
        return Outcome::Failed;
    };
    auto sayKept = [&] { say(out) << "qelt: " << *found << ": " << target << " holds this import already; it is opened"; };

    // The file is read, unpacked and guarded once, and then opened as a tape or else imported
    // as a snapshot.
    std::string readError;
    const auto data = readRegularFile(*found, &readError, MAX_TAPE_FILE);
    if (!data) return failure(*found, "cannot be imported: " + readError);
    GuardedFile guarded = guardedFileWithLibrary(*data, *found);
    if (!guarded.error.empty()) return failure(*found, "cannot be imported: " + guarded.error);
    TapeOpenResult tape = openTape(guarded);
    if (!tape.notATape) {
        if (!tape.tape) return failure(*found, "cannot be imported: " + tape.error);
        TapeImport loaded = loadTape ? loadTape(*tape.tape, line, *found, err)
                                     : loadTapeForCommand(*tape.tape, line, *found, err, errIsTerminal);
        if (!loaded.loaded) return {loaded.status, "", {}};
        const Outcome written = writeOutput(loaded.loaded->snapshot);
        if (written == Outcome::Failed) return {EXIT_FILE, "", {}};
        if (written == Outcome::Same)
            sayKept();
        else
            say(out) << "qelt: " << *found << ": tape loaded and the machine written as " << target;
        for (const std::string& l : tapeImportLines(*tape.tape, *loaded.loaded)) say(out) << l;
        if (finishStandardOutput(out, err) != 0) return {EXIT_FILE, target, {}};
        return {0, target, tapeBrowserNote(*found, *loaded.loaded)};
    }
    if (line.tapeOptions()) {
        say(err) << "qelt: " << *found << ": --frames, --until, --press and --rom are for tapes, and this is not one"
            << " (qelt --help shows the usage)";
        return {EXIT_USAGE, "", {}};
    }
    // A snapshot is read as far as the longest the program reads.
    if (data->size() > MAX_INPUT_FILE) return failure(*found, "cannot be imported: " + tooLargeError(MAX_INPUT_FILE));
    ImportResult imported = importSnapshot(guarded, bank, baseName(target));
    if (!imported.snapshot) return failure(*found, "cannot be imported: " + imported.error);
    const ImportedSnapshot& snapshot = *imported.snapshot;
    const Outcome written = writeOutput(encodeZ80Version3(snapshot.memory, snapshot.registers));
    if (written == Outcome::Failed) return {EXIT_FILE, "", {}};
    if (written == Outcome::Same)
        sayKept();
    else
        say(out) << "qelt: " << *found << ": " << snapshot.machine << " snapshot written as " << target;
    for (const std::string& note : snapshot.notes) say(out) << "qelt: " << note;
    // The file is written; a summary that could not be said is said on the error output.
    if (finishStandardOutput(out, err) != 0) return {EXIT_FILE, target, {}};
    return {0, target, browserNote(*found, snapshot)};
}

}  // namespace qelt

#include "app/import_command.h"

#include <sys/stat.h>

#include <optional>

#include "files/files.h"
#include "snapshot/import.h"

namespace qelt {

namespace {

constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ImportCommandResult runImportCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    if (!line.error.empty()) {
        err << "qelt: " << line.error << " (qelt --help shows the usage)\n";
        return ImportCommandResult{EXIT_USAGE, ""};
    }
    auto failure = [&](const std::string& file, const std::string& message) {
        err << "qelt: " << file << ": " << message << '\n';
        return ImportCommandResult{EXIT_FILE, ""};
    };
    const std::optional<std::string>& file = line.importFile;
    const std::optional<std::string>& output = line.outputPath;
    const std::optional<int>& bank = line.bank;

    const std::optional<std::string> found = findFileAnyCase(*file);
    if (!found) return failure(*file, "not found");
    const std::string target = output ? *output : importOutputName(*found);
    // The file imported is never written, whatever names it.
    if (auto clash = outputReachesInput(target, {{*found, "the file being imported"}})) {
        err << "qelt: " << *clash << (output ? "" : " (-o names the .Z80 file to write)") << '\n';
        return {EXIT_USAGE, ""};  // as every output that would overwrite what a command reads
    }
    if (!output && exists(target))
        return failure(target, "exists and is not replaced (-o " + target + " replaces it)");

    ImportResult imported = importSnapshotFile(*found, bank, baseName(target));
    if (!imported.snapshot) return failure(*found, "cannot be imported: " + imported.error);
    const ImportedSnapshot& snapshot = *imported.snapshot;
    std::string error = writeFileReplacing(target, encodeZ80Version3(snapshot.memory, snapshot.registers));
    if (!error.empty()) return failure(target, "cannot be written: " + error);

    out << "qelt: " << *found << ": " << snapshot.machine << " snapshot written as " << target << '\n';
    for (const std::string& note : snapshot.notes) out << "qelt: " << note << '\n';
    out.flush();
    return {0, target};
}

}  // namespace qelt

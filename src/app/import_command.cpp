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

ImportCommandResult runImportCommand(const std::vector<std::string>& options, const std::string& name,
                                     std::ostream& out, std::ostream& err) {
    auto usage = [&](const std::string& message) {
        err << "qelt: " << message << " (qelt --help shows the usage)\n";
        return ImportCommandResult{EXIT_USAGE, ""};
    };
    auto failure = [&](const std::string& file, const std::string& message) {
        err << "qelt: " << file << ": " << message << '\n';
        return ImportCommandResult{EXIT_FILE, ""};
    };

    std::optional<std::string> file, output;
    std::optional<int> bank;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        const bool hasValue = i + 1 < options.size();
        if (option == "--import" && hasValue) {
            file = options[++i];
        } else if (option == "--bank" && hasValue) {
            const std::string& text = options[++i];
            bank = parseBankNumber(text);
            if (!bank) return usage("--bank takes a page number from 0 to 63, not '" + text + "'");
        } else if (option == "-o" && hasValue) {
            output = options[++i];
        } else if (option == "--import" || option == "--bank" || option == "-o") {
            return usage(option + (option == "--bank" ? " needs a page number" : " needs a file name"));
        } else {
            return usage("unknown option " + option);
        }
    }
    if (!file) return usage("--import needs a file name");
    if (!name.empty()) return usage("name the snapshot or --import FILE, not both");
    if (output && (output->empty() || *output == "-"))
        return usage("-o names the .Z80 file that --import writes and opens");

    const std::optional<std::string> found = findFileAnyCase(*file);
    if (!found) return failure(*file, "not found");
    const std::string target = output ? *output : importOutputName(*found);
    // The file imported is never written, whatever names it.
    if (auto clash = outputReachesInput(target, {{*found, "the file being imported"}})) {
        err << "qelt: " << *clash << (output ? "" : " (-o names the .Z80 file to write)") << '\n';
        return {EXIT_FILE, ""};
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

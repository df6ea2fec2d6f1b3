#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include "app/output.h"
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/import_command.h"
#include "app/say.h"
#include "app/start_up.h"
#include "app/terminal_session.h"
#include "files/files.h"
#include "snapshot/memory.h"

namespace qelt {

int runProgram(int argc, char** argv) {
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.mode) {
        case Mode::Help:
            standardOutput() << usageText();
            return finishStandardOutput(standardOutput(), standardError());
        case Mode::Version:
            standardOutput() << versionText();
            return finishStandardOutput(standardOutput(), standardError());
        case Mode::Screen:
            break;
        case Mode::Import: {
            ImportCommandResult imported =
                runImportCommand(line, standardOutput(), standardError(), ::isatty(STDERR_FILENO));
            if (imported.status != 0) return imported.status;
            // Without a terminal (a script, a pipe) the import is the whole work: the file is
            // written and said so, and there is nothing to open it on.
            if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return 0;
            // The written file is opened as `qelt /Z80 OUT` opens it.
            return runInTerminal([&](AppState& app) {
                app.document.snapshot.snapshotExtension = ".Z80";
                app.browser.fullDecoding = line.fullDecoding;
                app.romFile = line.romFile;
                return startUp(app, imported.output, imported.browserNote);
            });
        }
        default:
            return runBatch(line, standardOutput(), standardError(), STDOUT_FILENO);
    }
    if (!line.error.empty()) {
        say(standardError()) << "qelt: " << line.error << " (qelt --help shows the usage)";
        return 2;
    }

    // What keeps the screen from opening: one line on standard error, as the tools say theirs,
    // with the beep when it goes to a terminal.
    auto fail = [](const std::string& message) {
        if (::isatty(STDERR_FILENO)) standardError() << '\a';
        say(standardError()) << "qelt: " << message;
        return 1;
    };
    const SnapshotChoice choice = chooseSnapshot(line);
    std::string file;
    if (!choice.problem.empty()) return fail(choice.problem);
    if (choice.candidateName.empty()) {
        // The picker needs something to offer: a snapshot of the run's format or a file the
        // import reads.
        if (!anyFileWithExtensions(".", pickedExtensions(choice.extension))) return fail(noFilesMessage(choice.extension));
    } else {
        SnapshotLookup lookup = findSnapshot(choice.candidateName);
        if (!lookup.found) return fail(lookup.message);
        file = lookup.path;
    }
    return runInTerminal([&](AppState& app) {
        app.document.snapshot.snapshotExtension = choice.extension;
        app.browser.fullDecoding = line.fullDecoding;
        app.romFile = line.romFile;
        return startUp(app, file);
    });
}

}  // namespace qelt

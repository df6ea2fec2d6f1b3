#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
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
            std::cout << usageText();
            return finishStandardOutput(std::cout, std::cerr);
        case Mode::Version:
            std::cout << versionText();
            return finishStandardOutput(std::cout, std::cerr);
        case Mode::Screen:
            break;
        case Mode::Import: {
            ImportCommandResult imported = runImportCommand(line, std::cout, std::cerr, ::isatty(STDERR_FILENO));
            if (imported.status != 0) return imported.status;
            // The written file is opened as `qelt /Z80 OUT` opens it.
            return runInTerminal([&](AppState& app) {
                app.document.snapshot.snapshotExtension = ".Z80";
                app.browser.fullDecoding = line.fullDecoding;
                app.romFile = line.romFile;
                return startUp(app, imported.output, imported.browserNote);
            });
        }
        default:
            return runBatch(line, std::cout, std::cerr, STDOUT_FILENO);
    }
    if (!line.error.empty()) {
        say(std::cerr) << "qelt: " << line.error;
        std::cerr << usageText();
        return 2;
    }

    const SnapshotChoice choice = chooseSnapshot(line);
    std::string file;
    if (choice.candidateName.empty()) {
        // The picker needs something to offer.
        if (!anyFileWithExtensions(".", {choice.extension})) {
            std::cout << '\a';
            say(std::cout) << noFilesMessage(choice.extension);
            return 1;
        }
    } else {
        SnapshotLookup lookup = findSnapshot(choice.candidateName);
        if (!lookup.found) {
            std::cout << '\a';
            say(std::cout) << lookup.message;
            return 1;
        }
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

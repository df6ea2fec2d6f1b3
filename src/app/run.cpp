#include "app/run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/import_command.h"
#include "app/start_up.h"
#include "app/terminal_session.h"
#include "files/files.h"
#include "snapshot/memory.h"

namespace qelt {

int runProgram(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    StartupArguments start =
        parseCommandLine(args, CommandLineSyntax{{"-o", "--code", "--data", "--list", "--report", "--screen",
                                                  "--udg", "--import", "--bank"}});
    if (start.showHelp) {
        std::cout << usageText();
        return finishStandardOutput(std::cout, std::cerr);
    }
    if (start.showVersion) {
        std::cout << versionText();
        return finishStandardOutput(std::cout, std::cerr);
    }
    if (isBatchCommandLine(args)) return runBatch(args, std::cout, std::cerr, STDOUT_FILENO);
    if (std::find(start.rest.begin(), start.rest.end(), "--import") != start.rest.end()) {
        ImportCommandResult imported =
            runImportCommand(start.rest, start.candidateName, std::cout, std::cerr);
        if (imported.status != 0) return imported.status;
        // The written file is opened as `qelt /Z80 OUT` opens it.
        return runInTerminal([&](AppState& app) {
            app.snapshot.snapshotExtension = ".Z80";
            return startUp(app, imported.output);
        });
    }
    if (!start.rest.empty()) {
        std::cerr << "qelt: unknown option " << start.rest.front() << "\n" << usageText();
        return 2;
    }

    std::string file;
    if (start.candidateName.empty()) {
        // The picker needs something to offer.
        if (listFilesWithExtension(".", start.snapshotExtension).empty()) {
            std::cout << '\a' << noFilesMessage(start.snapshotExtension) << std::endl;
            return 1;
        }
    } else {
        SnapshotLookup lookup = findSnapshot(start.candidateName);
        if (!lookup.found) {
            std::cout << '\a' << lookup.message << std::endl;
            return 1;
        }
        file = lookup.path;
    }
    return runInTerminal([&](AppState& app) {
        app.snapshot.snapshotExtension = start.snapshotExtension;
        return startUp(app, file);
    });
}

}  // namespace qelt

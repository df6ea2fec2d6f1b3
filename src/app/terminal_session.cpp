#include "app/terminal_session.h"

#include <iostream>

#include <memory>

#include "platform/scripted.h"
#include "platform/terminal.h"
#include "snapshot/snapshot_io.h"
#include "tables/text.h"
#include "spectrum/viewers.h"

namespace qelt {

int runInTerminal(const std::function<int(AppState&)>& body) {
    std::unique_ptr<TerminalBackend> terminal;
    try {
        terminal = std::make_unique<TerminalBackend>();
    } catch (const std::exception& e) {
        std::cerr << "qelt: needs a terminal (" << e.what() << ")\n";
        return 1;
    }
    Console console(*terminal);
    AppState app(console);
    int status = 0;
    try {
        status = body(app);
    } catch (const FatalStop& stop) {
        // An internal error: the message goes where the user can still read it.
        terminal->close();
        std::cout << '\a' << stop.message << std::endl;
        return 1;
    } catch (const std::exception& e) {
        terminal->close();
        std::cerr << "qelt: " << e.what() << std::endl;
        return 1;
    }
    terminal->close();
    return status;
}

bool runCommandLineTool(const StartupArguments& start, int& status) {
    // --screen FILE.png and --udg FILE.png, each with its picture file, then the snapshot.
    std::vector<std::pair<std::string, std::string>> pictures;
    for (std::size_t i = 0; i < start.rest.size(); ++i) {
        const std::string& option = start.rest[i];
        if (option != "--screen" && option != "--udg") return false;
        if (i + 1 >= start.rest.size()) {
            std::cerr << "qelt: " << option << " needs the name of a .png file\n";
            status = 2;
            return true;
        }
        pictures.emplace_back(option, start.rest[++i]);
    }
    if (start.candidateName.empty()) {
        std::cerr << "qelt: name the snapshot to draw\n";
        status = 2;
        return true;
    }
    // The tools, like --report, take a name ending in .Z80 as a .Z80 file without the switch.
    std::string name = start.candidateName;
    std::string extension = start.snapshotExtension;
    if (extension == ".SNA" && name.size() > 8 && toUpper(name.substr(name.size() - 8)) == ".Z80.SNA") {
        name.resize(name.size() - 4);
        extension = ".Z80";
    }
    SnapshotLookup lookup = findSnapshot(name);
    if (!lookup.found) {
        std::cerr << "qelt: " << lookup.message << "\n";
        status = 1;
        return true;
    }
    ScriptedBackend backend;
    Console console(backend);
    AppState app(console);
    app.snapshot.snapshotExtension = extension;
    app.snapshot.snapshotFileName = lookup.path;
    LoadResult loaded = loadFromSnapshot(app);
    if (loaded.outcome != LoadOutcome::Loaded) {
        std::cerr << "qelt: " << lookup.path << ": "
                  << (loaded.outcome == LoadOutcome::Refused ? "not a 48K snapshot this program reads" : loaded.error)
                  << "\n";
        status = 1;
        return true;
    }
    status = 0;
    for (const auto& [option, path] : pictures) {
        std::string error = option == "--screen" ? writeScreenPng(app, path) : writeUdgPng(app, path);
        if (!error.empty()) {
            std::cerr << "qelt: " << path << ": " << error << "\n";
            status = 1;
        }
    }
    return true;
}

}  // namespace qelt

#include "app/start_up.h"

#include "app/import_command.h"
#include "app/main_loop.h"
#include "tui/file_picker.h"

namespace qelt {

int startUp(AppState& app, const std::string& commandLineFile, const std::vector<NoteLine>& firstNote) {
    Console& con = app.console;
    // A refused file named on the command line would be refused again at every restart, so
    // after one refusal the picker is offered instead.
    bool commandLineFileRefused = false;
    bool opened = false;
    for (;;) {
        con.setColour(7, 0);
        con.clearScreen();
        std::string file;
        if (!commandLineFile.empty() && !commandLineFileRefused) {
            file = commandLineFile;
        } else {
            std::optional<std::string> chosen =
                pickFile(con, pickedExtensions(app.document.snapshot.snapshotExtension));
            if (!chosen) {
                con.setColour(7, 0);
                con.clearScreen();
                // The file asked for could not be opened and nothing else was.
                return commandLineFileRefused && !opened ? 1 : 0;
            }
            file = *chosen;
        }
        const bool named = file == commandLineFile && !commandLineFileRefused;
        LoadSequenceResult loaded = LoadSequenceResult::Loaded;
        if (named) {
            app.document.snapshot.snapshotFileName = file;
            loaded = loadSequence(app);
        } else {
            loaded = openPickedFile(app, file) == PickedOpening::Loaded ? LoadSequenceResult::Loaded
                                                                         : LoadSequenceResult::Refused;
        }
        if (loaded == LoadSequenceResult::Refused) {
            if (named) commandLineFileRefused = true;
            continue;
        }
        if (!opened && file == commandLineFile && !firstNote.empty()) showNote(con, firstNote);
        opened = true;
        if (mainLoop(app) == MainLoopEnd::Quit) return 0;
    }
}

}  // namespace qelt

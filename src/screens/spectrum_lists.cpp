// The list screens of the system variables (key S), the memory map (key M) and the BASIC
// variables (key A).
#include "screens/spectrum_screens.h"
#include "spectrum/listings.h"
#include "spectrum/structures.h"
#include "tui/lists.h"

namespace qelt {

void showSystemVariables(AppState& app) {
    std::vector<std::string> lines = formatSystemVariables(app.document.memory, 40);
    showList(app.console, lines);
}

void showMemoryMap(AppState& app) {
    std::vector<std::string> lines = formatMemoryMap(app.document.memory, app.document.snapshot.stackPointer);
    showList(app.console, lines);
}

void showBasicVariables(AppState& app) {
    // As the BASIC lister, the screen lists no more lines than anyone could page through.
    std::vector<std::string> lines = formatBasicVariables(app.document.memory, 40, MAX_BASIC_LINES);
    showList(app.console, lines);
}

}  // namespace qelt

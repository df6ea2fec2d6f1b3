#include "app/terminal_session.h"

#include <iostream>

#include "platform/scripted.h"

namespace qelt {

int runInTerminal(const std::function<void(AppState&)>& body) {
    // The terminal presenter arrives separately; until then the program runs without keys.
    ScriptedBackend backend;
    Console console(backend);
    AppState app(console);
    try {
        body(app);
    } catch (const ScriptEnded&) {
    } catch (const FatalStop& stop) {
        std::cout << '\a' << stop.message << std::endl;
        return 1;
    }
    return 0;
}

bool runCommandLineTool(const StartupArguments&, int&) { return false; }

}  // namespace qelt

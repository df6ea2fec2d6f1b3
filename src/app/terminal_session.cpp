/*
 * Builds the terminal from settings in the environment, lends it to `body` through a Console and
 * an AppState, and turns exceptions into exit status 1. Errors are printed only after the terminal
 * is closed, because text written while the screen is open would not stay readable.
 */
#include "app/terminal_session.h"

#include <cstdlib>
#include "app/output.h"
#include <memory>

#include "app/main_loop.h"
#include "app/say.h"
#include "platform/terminal.h"

namespace qelt {

int runInTerminal(const std::function<int(AppState&)>& body) {
    std::unique_ptr<TerminalBackend> terminal;
    auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    TerminalOptions options;
    options.colours = colourModeFromEnvironment(environment);
    options.escapeWaitMs = escapeWaitFromEnvironment(environment);
    options.mouse = mouseFromEnvironment(environment);
    options.metaMode = metaModeFromEnvironment(environment);
    // Said before the screen opens: it stays readable on the terminal's main screen.
    if (const std::string warning = picturesVariableWarning(environment); !warning.empty())
        say(standardError()) << "qelt: warning: " << warning;
    try {
        terminal = std::make_unique<TerminalBackend>(options);
    } catch (const std::exception& e) {
        say(standardError()) << "qelt: needs a terminal (" << e.what() << ")";
        return 1;
    }
    // Declared after `terminal`, so that both are destroyed before the backend they were built on.
    Console console(*terminal);
    AppState app(console);
    app.mainKeys = mainKeys();
    int status = 0;
    try {
        status = body(app);
    } catch (const FatalStop& stop) {
        // An internal error: the message goes where the user can still read it.
        terminal->close();
        // Written apart from the message: say() escapes control codes, and the beep is one.
        standardError() << '\a';
        say(standardError()) << "qelt: " << stop.message;
        return 1;
    } catch (const std::exception& e) {
        terminal->close();
        say(standardError()) << "qelt: " << e.what();
        return 1;
    }
    terminal->close();
    return status;
}

}  // namespace qelt

// qelt_term_probe: holds the terminal the way qelt does and shows the keys it reads, for the
// end-to-end tests of the terminal presenter.
//   qelt_term_probe [PID_FILE]
// q ends it; g shows a graphics screen, t goes back to text; any other key is shown by the
// name of the key readKey returned ("F1", "Alt-X", "z").
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/console.h"
#include "platform/terminal.h"
#include "tables/cp437.h"

using namespace qelt;

namespace {

void drawScreen(Console& con, const std::string& lastKey, int keys) {
    con.setColour(7, 0);
    con.clearScreen();
    con.setColour(15, 1);
    con.writeAt(1, 1, utf8ToCp437("╔═ PROBE READY ═╗"));
    con.setColour(14, 4);
    con.writeAt(3, 1, "PID " + std::to_string(getpid()));
    con.setColour(10, 0);
    con.writeAt(5, 1, "KEY " + lastKey);
    con.writeAt(6, 1, "COUNT " + std::to_string(keys));
    con.setColour(7, 0);
    con.writeAt(25, 1, "q quits");
    con.showCursor(false);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        auto environment = [](const char* name) -> const char* { return std::getenv(name); };
        TerminalOptions options;
        options.colours = colourModeFromEnvironment(environment);
        options.escapeWaitMs = escapeWaitFromEnvironment(environment);
        options.mouse = mouseFromEnvironment(environment);
        TerminalBackend term(options);
        Console con(term);
        drawScreen(con, "-", 0);
        con.flush();  // shows the screen before anyone is told it is there
        if (argc > 1) {
            if (FILE* f = std::fopen(argv[1], "w")) {
                std::fprintf(f, "%d\n", static_cast<int>(getpid()));
                std::fclose(f);
            }
        }
        int keys = 0;
        for (;;) {
            const Key k = con.waitKey();
            if (k == Key::character('q')) break;
            ++keys;
            if (k == Key::character('g')) {
                con.setGraphicsMode(GraphicsMode::Cga320x200);
                con.drawRectangle(10, 10, 100, 60, 4, true);
                continue;
            }
            if (k == Key::character('t')) con.setTextMode();
            drawScreen(con, describe(k), keys);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_term_probe: %s\n", e.what());
        return 1;
    }
    return 0;
}

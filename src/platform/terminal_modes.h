// The terminal's modes while the program holds it (raw mode, the alternate screen, autowrap
// off, Alt as an ESC prefix where asked, the mouse when asked) and the signal handlers that keep them
// sound: a fatal signal, Ctrl-Z and normal exit put the terminal back as it was found, a
// continue takes the modes again, a resize or a continue wakes the main loop through a pipe.
// The terminal presenter is the one user.
#pragma once

#include <cstddef>

namespace qelt {

// Takes the terminal: keeps its settings, opens the wake-up pipe, installs the handlers and
// enters the program's modes (xterm's meta mode among them with `metaMode`). Throws
// std::logic_error when it is held already and std::runtime_error when it cannot be set up.
void takeTerminal(int input, int output, bool mouse, bool metaMode = false);
// Puts the terminal back as it was found and removes the handlers.
void giveTerminalBack();

// What the signals asked for since the last call; the modes are taken back here after a
// continue while the program was in the background.
struct TerminalSignals {
    bool resized = false;    // read the terminal's size again
    bool redrawAll = false;  // the screen's contents are not known any more
};
TerminalSignals takeTerminalSignals();

// The wake-up pipe's end that poll() waits on beside the keyboard.
int terminalWakeDescriptor();

// Whether pictures may have been placed with the kitty protocol (they are deleted when the
// terminal is left).
void noteKittyPictures(bool placed);

// Writes all `n` bytes of what the program shows (going on after a signal, giving up when the
// terminal is gone), only while the terminal is in the program's modes, with the
// signals that change them held back meanwhile: a stop never cuts into it, and none of it
// reaches the terminal once it is left (continued behind the shell, the program would draw
// on the shell's screen). False, with nothing written, when the terminal is not in them.
bool writeShown(int fd, const char* bytes, std::size_t n);

// Ends the program as a hangup does: the terminal went away.
[[noreturn]] void endAsHangup();

}  // namespace qelt

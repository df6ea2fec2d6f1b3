// The terminal presenter: shows the console model on a terminal (xterm and its kin, tmux,
// the Linux console) and reads its keys.
//
// While a TerminalBackend is open the terminal is in raw mode, on the alternate screen, with
// autowrap off, Alt sending an ESC prefix and (when asked) the mouse reported. Closing it,
// normal exit (atexit), a fatal signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL) and restoreTerminal() all put the terminal back the same way,
// always to the settings read when it was taken. Ctrl-Z (SIGTSTP) restores the terminal and
// stops; on SIGCONT the program's modes come back (once the program is in front again) and
// the next flush redraws everything. The handlers hold every other signal back while they
// run, and reach the main loop through a pipe that wakes its poll(): an idle program sleeps
// until a key or a signal comes. A terminal smaller than 80x25 shows a short message instead
// of the screen until it is large enough again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/graphics_output.h"
#include "platform/key_decoder.h"
#include "platform/terminal_environment.h"

namespace qelt {

struct TerminalOptions {
    int input = 0;   // the terminal's keyboard side
    int output = 1;  // and its screen side
    ColourMode colours = ColourMode::Ansi16;
    // Mouse reports on (SGR mode 1006, button-event tracking 1002) while the program holds the
    // terminal; they arrive as mouse keys (key::mouseEvent).
    bool mouse = false;
    // xterm's meta mode (1036: Alt sends an ESC prefix) asked for while the program holds the
    // terminal; metaModeFromEnvironment says when.
    bool metaMode = false;
    // How long a lone ESC (or a sequence broken off) waits for the rest before it counts:
    // long enough for a person to type Esc and then a key as Alt with that key.
    int escapeWaitMs = DEFAULT_ESCAPE_WAIT_MS;
    // The longest pollKey blocks when no key is waiting; -1 (the program's setting) waits
    // until a key or a signal comes, so that an idle program never wakes up. A sequence
    // half read waits only for the rest of escapeWaitMs.
    int pollWaitMs = -1;
    // The longest the terminal is given to answer the device attributes query.
    int replyWaitMs = 150;
};

// The SGR sequence that selects DOS foreground `fg` (0-15) and background `bg` (0-7):
// "ESC [ 34 ; 41 m" for blue on red; in TrueColour
// "ESC [ 38;2;0;0;170 ; 48;2;170;0;0 m".
std::string sgrColours(int fg, int bg, ColourMode mode = ColourMode::Ansi16);

// The text shown instead of the screen while the terminal is too small.
std::string terminalTooSmallMessage(int columns, int rows);
// That text broken at blanks into lines of at most `columns` characters (a word longer
// than a line is cut), at most `rows` lines.
std::vector<std::string> terminalTooSmallLines(int columns, int rows);

class TerminalBackend : public ConsoleBackend {
public:
    // Takes over the terminal. Throws std::runtime_error when the descriptors are not a
    // terminal, std::logic_error when another TerminalBackend is open.
    explicit TerminalBackend(const TerminalOptions& options = TerminalOptions());
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // Shows the model if it changed since the last flush, waits up to pollWaitMs for
    // input (or a signal) and returns one key ("" when none came; keys beyond it stay
    // queued).
    Key pollKey(const Console& console) override;
    void bell() override;
    void notes(const std::vector<Note>& notes) override;
    // Shows the model and lets `seconds` pass; keys typed meanwhile stay queued.
    void pause(const Console& console, int seconds) override;
    void modeChanged(const Console& console) override;
    // Drops one key already typed, if any; never waits.
    void discardWaitingKey() override;
    // Shows the model if it changed and returns a key already typed, or "" at once.
    Key keyDuringWork(const Console& console) override;
    // Shows the model now if anything changed since the last flush.
    void present(const Console& console) override;
    // True when pictures go out as half-block cells (pictureProtocol() decides it).
    bool picturesInCells() override { return pictureProtocol() == PictureProtocol::HalfBlocks; }

    // Puts the terminal back as it was found. The backend is finished afterwards: it shows
    // nothing more. The destructor does the same; calling it twice is harmless.
    void close();

    // The terminal's size as last read (TIOCGWINSZ).
    const TerminalGeometry& geometry() const { return geometry_; }
    // How pixel screens are sent; decided on first use (environment, else the terminal's
    // answer to the device attributes query).
    PictureProtocol pictureProtocol();
    // Asks the terminal for its device attributes and waits up to replyWaitMs for the
    // answer: Sixel when it offers sixel graphics, else HalfBlocks. Bytes of the answer
    // never reach the keys; keys typed meanwhile do.
    PictureProtocol queryPictureSupport();

private:
    using Clock = std::chrono::steady_clock;

    void write(std::string_view bytes);
    void readGeometry();
    void takeSignals();
    void invalidate();
    // Waits up to `timeoutMs` for input and feeds what arrives to the decoder.
    void readInput(int timeoutMs);
    Key takeKey();
    bool tooSmall() const { return geometry_.rows < SCREEN_ROWS || geometry_.columns < SCREEN_COLUMNS; }

    void presentText(const Console& console, std::string& out);
    void presentGraphics(const Console& console, std::string& out);
    void presentTooSmall(std::string& out);
    // Writes the cells beyond the 80x25 screen in a larger terminal.
    void blankOutside(std::string& out);
    // Writes at `at` what moves the terminal's cursor to (row, column) of the row of cells
    // `rowCells`: at most 8 bytes within the screen. Returns the end.
    char* moveTo(const Cell* rowCells, int row, int column, char* at);
    void setColours(int fg, int bg, std::string& out);

    enum class Showing { Nothing, Text, Graphics, TooSmall };

    TerminalOptions options_;
    bool open_ = false;
    TerminalGeometry geometry_;
    KeyDecoder decoder_;
    Clock::time_point lastInput_{};
    std::optional<PictureProtocol> protocol_;

    // What the terminal shows.
    Showing showing_ = Showing::Nothing;
    std::uint64_t shownVersion_ = 0;
    std::vector<Cell> shown_;
    int termRow_ = 0;  // the terminal's cursor; 0 when not known
    int termColumn_ = 0;
    int sgrForeground_ = -1;  // the colours selected; -1 when not known
    int sgrBackground_ = -1;
    int cursorVisible_ = -1;  // -1 when not known
    int cursorStyle_ = -1;
    TerminalGeometry tooSmallShownFor_{0, 0, 0, 0};
    // The bytes of the flush being made.
    std::string output_;
};

// Puts the terminal back as it was found if a TerminalBackend holds it; does nothing
// otherwise. Safe in signal handlers and on any fatal path; calling it twice is harmless.
void restoreTerminal();

}  // namespace qelt

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/palette.h"
#include "tables/cp437.h"

namespace qelt {

namespace {

// Entering: alternate screen, Alt sends ESC (xterm), no autowrap, cursor hidden until the
// first flush shows the model's, a cleared screen.
constexpr char ENTER_MODES[] = "\x1b[?1049h\x1b[?1036h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Leaving: CAN ends any sequence a signal may have cut in half; then default colours, Alt as
// the terminal had it by default, autowrap, the user's cursor shape, cursor shown, main
// screen back.
constexpr char LEAVE_MODES[] = "\x18\x1b[0m\x1b[?1036l\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
// The mouse: button-event tracking (1002: presses, releases and drags; only presses and
// the wheel mean anything here) reported in the SGR form (1006), and off again, the plain
// tracking of 1000 included.
constexpr char MOUSE_ON[] = "\x1b[?1002h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// Removes every picture the kitty protocol placed on the screen (as clearGraphicsScreen
// does, but ready for a signal handler).
constexpr char KITTY_DELETE[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
constexpr char CLEAR[] = "\x1b[0m\x1b[H\x1b[2J";

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers use atomic<int>");

// The one terminal the program holds; signal handlers and atexit reach it through here.
struct Held {
    std::atomic<int> held{0};    // a TerminalBackend is open
    std::atomic<int> active{0};  // the terminal is in the program's modes
    std::atomic<int> kitty{0};   // pictures may have been placed with the kitty protocol
    std::atomic<int> mouse{0};   // the terminal reports the mouse while in the program's modes
    // Continued while another process group had the terminal: the modes are taken back
    // from the main loop, where taking them stops the program until it is in front again.
    std::atomic<int> modesWanted{0};
    int input = -1;
    int output = -1;
    // The user's settings, read once when the terminal is taken and put back every time it
    // is left: whatever signals come, in whatever order, the terminal ends as it was found.
    termios saved{};
    // The wake-up pipe: signal handlers write a byte into it so that the main loop, blocked
    // in poll(), wakes to redraw.
    int wakeRead = -1;
    int wakeWrite = -1;
    // Set once a byte is in the pipe, so that the main loop reads the pipe only when there
    // is something in it, not once for every key.
    std::atomic<int> wakePending{0};
};
Held g;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t redrawAll = 0;

void wakeMainLoop() {
    if (g.wakeWrite < 0) return;
    char byte = 0;
    // The pipe does not block: when it is full the main loop wakes anyway.
    [[maybe_unused]] ssize_t n = ::write(g.wakeWrite, &byte, 1);
    g.wakePending.store(1);
}

void writeRaw(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // the terminal is gone; nothing more to do
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

template <std::size_t N>
void writeConstant(int fd, const char (&text)[N]) {
    writeRaw(fd, text, N - 1);
}

termios rawMode(termios t) {
    t.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
    t.c_oflag &= static_cast<tcflag_t>(~OPOST);
    // ISIG stays: Ctrl-C, Ctrl-\ and Ctrl-Z act as in any terminal program, through the
    // handlers below.
    t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
    t.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Puts the terminal into the program's modes. Async-signal-safe (used on SIGCONT).
void enterModes() {
    termios raw = rawMode(g.saved);
    tcsetattr(g.input, TCSANOW, &raw);
    writeConstant(g.output, ENTER_MODES);
    if (g.mouse.load()) writeConstant(g.output, MOUSE_ON);
    g.active.store(1);
}

// ---- signals ----

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int OTHER_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int MAX_SIGNAL = 65;
struct sigaction previous[MAX_SIGNAL];
bool installed[MAX_SIGNAL];

alignas(16) char alternateStack[64 * 1024];
bool ownAlternateStack = false;

// Every handler runs with all other signals held back, so that a stop, a continue and a
// resize never cut into each other halfway.
void setAction(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// The signals that change the terminal's state, held back while the main loop changes it.
sigset_t stateSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    return set;
}

// Holds the state signals back for as long as it lives.
class StateSignalsHeld {
public:
    StateSignalsHeld() {
        sigset_t set = stateSignals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~StateSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StateSignalsHeld(const StateSignalsHeld&) = delete;
    StateSignalsHeld& operator=(const StateSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// In front, or not a terminal that has a foreground (then nobody else has it either).
bool inForeground() {
    const pid_t front = tcgetpgrp(g.input);
    return front < 0 || front == getpgrp();
}

void onFatal(int sig) {
    restoreTerminal();
    // Hand the signal on to whoever had it before (normally the default action, so the
    // exit status says what happened).
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

void onContinue(int) {
    int e = errno;
    if (g.held.load()) {
        // In the background (continued by `bg`, or by a signal from outside while the shell
        // keeps the terminal) the terminal is not the program's to change: the main loop
        // takes it when it next shows something, which stops the program until `fg`.
        if (inForeground())
            enterModes();
        else
            g.modesWanted.store(1);
        redrawAll = 1;
        wakeMainLoop();
    }
    errno = e;
}

void onStop(int) {
    int e = errno;
    restoreTerminal();
    // Stop as the default action would. Where the stop is not carried out (a process group
    // without a shell that could continue it) the raise does nothing and the program goes on.
    setAction(SIGTSTP, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    setAction(SIGTSTP, onStop, SA_RESTART);
    errno = e;
    onContinue(SIGCONT);
}

void onResize(int) {
    resized = 1;
    wakeMainLoop();
}

bool isIgnored(int sig) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    return old.sa_handler == SIG_IGN;
}

void installHandlers() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        // A crash from a stack overflow still restores the terminal.
        stack_t ss{};
        ss.ss_sp = alternateStack;
        ss.ss_size = sizeof alternateStack;
        ownAlternateStack = sigaltstack(&ss, nullptr) == 0;
    }
    for (int sig : FATAL_SIGNALS) {
        // A signal ignored at start (nohup) stays ignored.
        bool optional = sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
        if (optional && isIgnored(sig)) continue;
        struct sigaction sa {};
        sa.sa_handler = onFatal;
        sigfillset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        installed[sig] = sigaction(sig, &sa, &previous[sig]) == 0;
    }
    for (int sig : OTHER_SIGNALS) {
        if (sig == SIGTSTP && isIgnored(sig)) continue;
        struct sigaction sa {};
        sa.sa_handler = sig == SIGTSTP ? onStop : sig == SIGCONT ? onContinue : onResize;
        sigfillset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        installed[sig] = sigaction(sig, &sa, &previous[sig]) == 0;
    }
}

void removeHandlers() {
    for (int sig = 0; sig < MAX_SIGNAL; ++sig) {
        if (!installed[sig]) continue;
        sigaction(sig, &previous[sig], nullptr);
        installed[sig] = false;
    }
    if (ownAlternateStack) {
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        ownAlternateStack = false;
    }
}

// ---- text ----

// Printable ASCII: its own glyph, in one byte.
bool isAscii(std::uint8_t code) { return code >= 0x20 && code < 0x7F; }

// The UTF-8 of every CP437 glyph, ready to append.
class GlyphTable {
public:
    GlyphTable() {
        for (int code = 0; code < 256; ++code) {
            const std::string& glyph = cp437Glyph(static_cast<std::uint8_t>(code));
            Entry& e = entries_[static_cast<std::size_t>(code)];
            e.length = static_cast<std::uint8_t>(std::min(glyph.size(), sizeof e.bytes));
            std::memcpy(e.bytes, glyph.data(), e.length);
        }
    }
    std::size_t length(std::uint8_t code) const { return entries_[code].length; }
    // Writes the glyph at `at`, which has room for three bytes; returns its end.
    char* put(char* at, std::uint8_t code) const {
        if (isAscii(code)) {
            *at = static_cast<char>(code);
            return at + 1;
        }
        const Entry& e = entries_[code];
        std::memcpy(at, e.bytes, sizeof e.bytes);
        return at + e.length;
    }

private:
    struct Entry {
        char bytes[3] = {};
        std::uint8_t length = 0;
    };
    std::array<Entry, 256> entries_{};
};

const GlyphTable& glyphTable() {
    static const GlyphTable table;
    return table;
}

// The first cell, from `from` on, where the two rows differ; SCREEN_COLUMNS when none does.
// Eight bytes at a time: a changed row usually differs in a few cells only.
int nextDifference(const Cell* a, const Cell* b, int from) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    constexpr std::size_t END = SCREEN_COLUMNS * sizeof(Cell);
    std::size_t i = static_cast<std::size_t>(from) * sizeof(Cell);
    for (; i + 8 <= END; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, pa + i, 8);
        std::memcpy(&y, pb + i, 8);
        if (const std::uint64_t d = x ^ y; d != 0) {
            const int byte = std::endian::native == std::endian::little ? std::countr_zero(d) / 8
                                                                        : std::countl_zero(d) / 8;
            return static_cast<int>((i + static_cast<std::size_t>(byte)) / sizeof(Cell));
        }
    }
    for (; i < END; ++i)
        if (pa[i] != pb[i]) return static_cast<int>(i / sizeof(Cell));
    return SCREEN_COLUMNS;
}

// ---- colours ----

// Writes the digits of `n` at `at`, which has room for 11; returns their end.
char* putNumber(char* at, int n) {
    // Rows and columns: one or two digits.
    if (n >= 0 && n < 100) {
        if (n >= 10) *at++ = static_cast<char>('0' + n / 10);
        *at++ = static_cast<char>('0' + n % 10);
        return at;
    }
    return std::to_chars(at, at + 11, n).ptr;
}

void appendNumber(std::string& out, int n) {
    char digits[11];
    out.append(digits, static_cast<std::size_t>(putNumber(digits, n) - digits));
}

// The SGR parameters of one colour of the text: "34" or "38;2;0;0;170" for blue in the
// foreground. Text backgrounds are 0-7.
void appendColour(std::string& out, int colour, bool background, ColourMode mode) {
    appendSgrColourParameters(out, background ? colour & 7 : colour & 15, background, mode);
}

// Writes the cursor move to (row, column) at `at`, which has room for 26 bytes; returns its end.
char* putCursorTo(char* at, int row, int column) {
    *at++ = '\x1b';
    *at++ = '[';
    if (row != 1 || column != 1) {
        at = putNumber(at, row);
        if (column != 1) {
            *at++ = ';';
            at = putNumber(at, column);
        }
    }
    *at++ = 'H';
    return at;
}

void appendCursorTo(std::string& out, int row, int column) {
    char sequence[32];
    out.append(sequence, static_cast<std::size_t>(putCursorTo(sequence, row, column) - sequence));
}

// Rounded up, so that a wait until `t` never ends just before it (and spins).
int millisecondsUntil(std::chrono::steady_clock::time_point t) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1'000'000));
}

void sleepMilliseconds(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Finds "ESC [ ? digits;... c" in `bytes`; returns its start and length.
bool findDeviceAttributes(const std::string& bytes, std::size_t& start, std::size_t& length) {
    for (std::size_t p = bytes.find("\x1b[?"); p != std::string::npos; p = bytes.find("\x1b[?", p + 1)) {
        std::size_t i = p + 3;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
        if (i < bytes.size() && bytes[i] == 'c') {
            start = p;
            length = i + 1 - p;
            return true;
        }
    }
    return false;
}

}  // namespace

void restoreTerminal() {
    if (!g.active.exchange(0)) return;
    int e = errno;
    writeConstant(g.output, "\x18");
    if (g.kitty.load()) writeConstant(g.output, KITTY_DELETE);
    if (g.mouse.load()) writeConstant(g.output, MOUSE_OFF);
    writeConstant(g.output, LEAVE_MODES);
    tcsetattr(g.input, TCSANOW, &g.saved);
    errno = e;
}

std::optional<PictureProtocol> pictureProtocolFromEnvironment(const char* (*getenv)(const char*)) {
    auto value = [&](const char* name) -> std::string_view {
        const char* v = getenv(name);
        return v ? std::string_view(v) : std::string_view();
    };
    std::string_view forced = value("QELT_PICTURES");
    if (forced == "sixel") return PictureProtocol::Sixel;
    if (forced == "kitty") return PictureProtocol::Kitty;
    if (forced == "blocks") return PictureProtocol::HalfBlocks;
    // tmux passes neither protocol on reliably.
    if (!value("TMUX").empty()) return PictureProtocol::HalfBlocks;
    std::string_view program = value("TERM_PROGRAM");
    if (value("TERM") == "xterm-kitty" || program == "WezTerm" || program == "ghostty" ||
        !value("KITTY_WINDOW_ID").empty())
        return PictureProtocol::Kitty;
    return std::nullopt;
}

bool deviceAttributesOfferSixel(std::string_view reply) {
    std::size_t q = reply.find('?');
    if (q != std::string_view::npos) reply.remove_prefix(q + 1);
    int value = -1;
    for (char c : reply) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000) value = 100000;
            continue;
        }
        if (value == 4) return true;
        value = -1;
        if (c != ';') break;
    }
    return value == 4;
}

int escapeWaitFromEnvironment(const char* (*getenv)(const char*)) {
    const char* v = getenv("ESCDELAY");
    std::string_view value = v ? std::string_view(v) : std::string_view();
    if (value.empty() || value.size() > 9) {
        if (value.size() > 9 && value.find_first_not_of("0123456789") == std::string_view::npos)
            return LONGEST_ESCAPE_WAIT_MS;
        return DEFAULT_ESCAPE_WAIT_MS;
    }
    int ms = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return DEFAULT_ESCAPE_WAIT_MS;
        ms = ms * 10 + (c - '0');
    }
    return std::min(ms, LONGEST_ESCAPE_WAIT_MS);
}

bool mouseFromEnvironment(const char* (*getenv)(const char*)) {
    const char* v = getenv("QELT_MOUSE");
    return !(v && std::string_view(v) == "0");
}

ColourMode colourModeFromEnvironment(const char* (*getenv)(const char*)) {
    const char* v = getenv("COLORTERM");
    std::string_view value = v ? std::string_view(v) : std::string_view();
    return value == "truecolor" || value == "24bit" ? ColourMode::TrueColour : ColourMode::Ansi16;
}

std::string sgrColours(int fg, int bg, ColourMode mode) {
    std::string out = "\x1b[";
    appendColour(out, fg, false, mode);
    out += ';';
    appendColour(out, bg, true, mode);
    out += 'm';
    return out;
}

std::string terminalTooSmallMessage(int columns, int rows) {
    return "qelt needs a terminal of at least 80x25 (now " + std::to_string(columns) + "x" +
           std::to_string(rows) + ")";
}

std::vector<std::string> terminalTooSmallLines(int columns, int rows) {
    std::vector<std::string> lines;
    if (columns < 1 || rows < 1) return lines;
    const std::string text = terminalTooSmallMessage(columns, rows);
    const std::size_t width = static_cast<std::size_t>(columns);
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        while (word.size() > width) {  // longer than a line: cut
            if (!line.empty()) lines.push_back(std::move(line));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
            line.clear();
        }
        if (line.empty())
            line = word;
        else if (line.size() + 1 + word.size() <= width)
            line += " " + word;
        else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}

TerminalBackend::TerminalBackend(const TerminalOptions& options) : options_(options) {
    if (!isatty(options_.input) || !isatty(options_.output))
        throw std::runtime_error("standard input and output must be a terminal");
    if (g.held.exchange(1)) throw std::logic_error("the terminal is already open");
    termios t{};
    int wake[2];
    if (tcgetattr(options_.input, &t) != 0 || pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        g.held.store(0);
        throw std::runtime_error("qelt cannot set up the terminal");
    }
    StateSignalsHeld hold;
    g.input = options_.input;
    g.output = options_.output;
    g.saved = t;
    g.wakeRead = wake[0];
    g.wakeWrite = wake[1];
    g.kitty.store(0);
    g.mouse.store(options_.mouse ? 1 : 0);
    g.modesWanted.store(0);
    resized = 0;
    redrawAll = 0;
    static bool atExitSet = false;
    if (!atExitSet) {
        std::atexit([] { restoreTerminal(); });
        atExitSet = true;
    }
    installHandlers();
    enterModes();
    open_ = true;
    shown_.assign(static_cast<std::size_t>(SCREEN_ROWS * SCREEN_COLUMNS), Cell{});
    readGeometry();
}

TerminalBackend::~TerminalBackend() { close(); }

void TerminalBackend::close() {
    if (!open_) return;
    open_ = false;
    // No stop or continue may come between giving the terminal back and the handlers going.
    StateSignalsHeld hold;
    g.held.store(0);  // first, so that a SIGCONT now does not take the terminal again
    restoreTerminal();
    removeHandlers();
    g.kitty.store(0);
    g.mouse.store(0);
    g.modesWanted.store(0);
    ::close(g.wakeRead);
    ::close(g.wakeWrite);
    g.wakeRead = g.wakeWrite = -1;
}

void TerminalBackend::write(std::string_view bytes) {
    if (!open_ || bytes.empty()) return;
    writeRaw(options_.output, bytes.data(), bytes.size());
}

void TerminalBackend::readGeometry() {
    winsize ws{};
    if (ioctl(options_.output, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        if (ioctl(options_.input, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    }
    geometry_.rows = ws.ws_row;
    geometry_.columns = ws.ws_col;
    geometry_.pixelWidth = ws.ws_xpixel;
    geometry_.pixelHeight = ws.ws_ypixel;
}

void TerminalBackend::takeSignals() {
    // Emptied first: a signal that comes after this wakes the next poll again, and has set
    // the flag again by then.
    if (g.wakePending.exchange(0)) {
        char bytes[64];
        while (::read(g.wakeRead, bytes, sizeof bytes) > 0) {
        }
    }
    if (g.modesWanted.exchange(0) && !g.active.load()) {
        // Taking the terminal from the background stops the program (SIGTTOU) until it is
        // in front again; its SIGCONT then finds the modes taken.
        StateSignalsHeld hold;
        if (!g.active.load()) enterModes();
    }
    if (resized) {
        resized = 0;
        readGeometry();
        invalidate();
    }
    if (redrawAll) {
        redrawAll = 0;
        invalidate();
    }
}

void TerminalBackend::invalidate() {
    showing_ = Showing::Nothing;
    termRow_ = termColumn_ = 0;
    sgrForeground_ = sgrBackground_ = -1;
    cursorVisible_ = -1;
    cursorStyle_ = -1;
}

void TerminalBackend::present(const Console& console) {
    if (!open_) return;
    takeSignals();
    // One buffer for every flush: its room, once grown, stays for the next.
    std::string& out = output_;
    out.clear();
    if (tooSmall()) {
        if (showing_ != Showing::TooSmall) presentTooSmall(out);
    } else if (console.graphicsMode() != GraphicsMode::Text) {
        if (showing_ != Showing::Graphics || console.version() != shownVersion_)
            presentGraphics(console, out);
    } else if (showing_ != Showing::Text || console.version() != shownVersion_) {
        presentText(console, out);
    }
    shownVersion_ = console.version();
    write(out);
    // A picture's bytes are not kept for the screens of text that follow.
    if (out.capacity() > 65536) out = std::string();
}

void TerminalBackend::presentTooSmall(std::string& out) {
    if (showing_ == Showing::Graphics && protocol_) out += clearGraphicsScreen(*protocol_);
    out += CLEAR;
    out += "\x1b[?25l";
    invalidate();
    // Every cell written as a blank in black, the message centred on it.
    setColours(7, 0, out);
    const std::vector<std::string> lines = terminalTooSmallLines(geometry_.columns, geometry_.rows);
    const int count = static_cast<int>(lines.size());
    const int first = (geometry_.rows - count) / 2 + 1;
    for (int row = 1; row <= geometry_.rows; ++row) {
        std::string text(static_cast<std::size_t>(std::max(0, geometry_.columns)), ' ');
        if (row >= first && row < first + count) {
            const std::string& line = lines[static_cast<std::size_t>(row - first)];
            text.replace((text.size() - line.size()) / 2, line.size(), line);
        }
        appendCursorTo(out, row, 1);
        out += text;
    }
    termRow_ = termColumn_ = 0;
    cursorVisible_ = 0;
    showing_ = Showing::TooSmall;
}

void TerminalBackend::presentGraphics(const Console& console, std::string& out) {
    PictureProtocol protocol = pictureProtocol();
    if (showing_ == Showing::Graphics) out += clearGraphicsScreen(protocol);
    out += "\x1b[?25l";
    out += CLEAR;
    TerminalGeometry geometry = geometry_;
    geometry.colours = options_.colours;
    out += renderGraphicsScreen(console, protocol, geometry);
    invalidate();
    cursorVisible_ = 0;
    showing_ = Showing::Graphics;
}

void TerminalBackend::presentText(const Console& console, std::string& out) {
    const bool full = showing_ != Showing::Text;
    if (full) {
        if (showing_ == Showing::Graphics && protocol_) out += clearGraphicsScreen(*protocol_);
        out += CLEAR;
        termRow_ = termColumn_ = 1;
        sgrForeground_ = sgrBackground_ = -1;
    }
    const GlyphTable& glyphs = glyphTable();
    // A row's bytes gather here: a cell takes at most a cursor move within the screen (8
    // bytes) and its glyph (3). Colour changes go to `out` directly.
    char bytes[SCREEN_COLUMNS * 16];
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        const Cell* row = console.rowCells(r);
        Cell* shownRow = &shown_[static_cast<std::size_t>((r - 1) * SCREEN_COLUMNS)];
        // Most rows are as they were: one comparison passes them.
        if (!full && std::memcmp(row, shownRow, SCREEN_COLUMNS * sizeof(Cell)) == 0) continue;
        char* at = bytes;
        for (int c = 0;; ++c) {
            if (!full) c = nextDifference(row, shownRow, c);
            if (c >= SCREEN_COLUMNS) break;
            const Cell& cell = row[c];
            if (termRow_ != r || termColumn_ != c + 1) at = moveTo(row, r, c + 1, at);
            if (cell.foreground != sgrForeground_ || cell.background != sgrBackground_) {
                out.append(bytes, static_cast<std::size_t>(at - bytes));
                at = bytes;
                setColours(cell.foreground, cell.background, out);
            }
            at = glyphs.put(at, cell.code);
            shownRow[c] = cell;
            // Past the last column the terminal's cursor stays there (no autowrap) or goes
            // on (a wider terminal): either way it is not worth tracking.
            termColumn_ = c + 1 < SCREEN_COLUMNS ? c + 2 : 0;
        }
        out.append(bytes, static_cast<std::size_t>(at - bytes));
    }
    if (full) blankOutside(out);
    const bool visible = console.cursorVisible();
    if (visible) {
        char move[32];
        const char* end = moveTo(console.rowCells(console.cursorRow()), console.cursorRow(),
                                 std::clamp(console.cursorColumn(), 1, SCREEN_COLUMNS), move);
        out.append(move, static_cast<std::size_t>(end - move));
        // A tall range of scan lines is a block, the usual two lines an underline; both blink
        // as a PC's cursor does.
        auto [first, last] = console.cursorShape();
        int style = last - first >= 3 ? 1 : 3;
        if (cursorStyle_ != style) {
            out += "\x1b[";
            appendNumber(out, style);
            out += " q";
            cursorStyle_ = style;
        }
    }
    if (cursorVisible_ != static_cast<int>(visible)) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursorVisible_ = visible;
    }
    showing_ = Showing::Text;
}

void TerminalBackend::blankOutside(std::string& out) {
    const int columns = geometry_.columns;
    const int rows = geometry_.rows;
    if (columns <= SCREEN_COLUMNS && rows <= SCREEN_ROWS) return;
    // Blanks in black, written out: some terminals erase to their own default background.
    setColours(7, 0, out);
    if (columns > SCREEN_COLUMNS) {
        const std::string right(static_cast<std::size_t>(columns - SCREEN_COLUMNS), ' ');
        for (int r = 1; r <= SCREEN_ROWS; ++r) {
            appendCursorTo(out, r, SCREEN_COLUMNS + 1);
            out += right;
        }
    }
    const std::string below(static_cast<std::size_t>(columns), ' ');
    for (int r = SCREEN_ROWS + 1; r <= rows; ++r) {
        appendCursorTo(out, r, 1);
        out += below;
    }
    termRow_ = termColumn_ = 0;
}

char* TerminalBackend::moveTo(const Cell* rowCells, int row, int column, char* at) {
    if (termRow_ == row && termColumn_ == column) return at;
    if (termRow_ == row && termColumn_ > 0 && column > termColumn_) {
        // Forward on the same row: rewrite the cells in between when that is shorter than a
        // cursor move and needs no colour change (they show what the model holds).
        const int gap = column - termColumn_;
        const std::size_t forward = gap == 1 ? 3 : gap < 10 ? 4 : gap < 100 ? 5 : 6;
        std::size_t fill = 0;
        bool rewrite = true;
        for (int c = termColumn_; c < column && rewrite; ++c) {
            const Cell& cell = rowCells[c - 1];
            rewrite = cell.foreground == sgrForeground_ && cell.background == sgrBackground_;
            fill += glyphTable().length(cell.code);
            rewrite = rewrite && fill <= forward;
        }
        if (rewrite) {
            for (int c = termColumn_; c < column; ++c) at = glyphTable().put(at, rowCells[c - 1].code);
        } else {
            *at++ = '\x1b';
            *at++ = '[';
            if (gap > 1) at = putNumber(at, gap);
            *at++ = 'C';
        }
    } else if (termRow_ > 0 && column == 1 && (row == termRow_ || row == termRow_ + 1)) {
        *at++ = '\r';
        if (row != termRow_) *at++ = '\n';
    } else {
        at = putCursorTo(at, row, column);
    }
    termRow_ = row;
    termColumn_ = column;
    return at;
}

void TerminalBackend::setColours(int fg, int bg, std::string& out) {
    bool f = fg != sgrForeground_;
    bool b = bg != sgrBackground_;
    if (!f && !b) return;
    out += "\x1b[";
    if (f) appendColour(out, fg, false, options_.colours);
    if (f && b) out += ';';
    if (b) appendColour(out, bg, true, options_.colours);
    out += 'm';
    sgrForeground_ = fg;
    sgrBackground_ = bg;
}

void TerminalBackend::readInput(int timeoutMs) {
    pollfd p[2] = {{options_.input, POLLIN, 0}, {g.wakeRead, POLLIN, 0}};
    int r = ::poll(p, 2, timeoutMs);
    if (r > 0) {
        bool lost = false;
        if (p[0].revents & POLLIN) {
            char buffer[4096];
            ssize_t n = ::read(options_.input, buffer, sizeof buffer);
            if (n > 0) {
                decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
                lastInput_ = Clock::now();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                lost = true;
            }
        } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lost = true;
        }
        if (lost) {
            // The terminal went away (its window was closed): end as a hangup does.
            close();
            setAction(SIGHUP, SIG_DFL, 0);
            raise(SIGHUP);
            std::_Exit(128 + SIGHUP);
        }
    }
    if (decoder_.partial() && Clock::now() - lastInput_ >= std::chrono::milliseconds(options_.escapeWaitMs))
        decoder_.expire();
}

std::string TerminalBackend::takeKey() {
    if (tooSmall()) {
        // Keys pressed while the screen cannot be seen are dropped.
        while (decoder_.hasKey()) decoder_.next();
        return {};
    }
    return decoder_.next();
}

std::string TerminalBackend::pollKey(const Console& console) {
    if (!open_) return {};
    present(console);
    if (!decoder_.hasKey()) {
        // Blocks until a key or a signal comes; only a sequence half read has a time limit.
        int wait = options_.pollWaitMs;
        if (decoder_.partial()) {
            int rest = millisecondsUntil(lastInput_ + std::chrono::milliseconds(options_.escapeWaitMs));
            wait = wait < 0 ? rest : std::min(wait, rest);
        }
        readInput(wait);
    }
    return takeKey();
}

void TerminalBackend::discardWaitingKey() {
    if (!open_) return;
    if (!decoder_.hasKey()) readInput(0);
    decoder_.next();
}

std::string TerminalBackend::keyDuringWork(const Console& console) {
    if (!open_) return {};
    present(console);
    if (!decoder_.hasKey()) readInput(0);
    return takeKey();
}

void TerminalBackend::bell() { write("\a"); }

void TerminalBackend::notes(const std::vector<Note>& notes) {
    write("\a");
    int sounding =
        static_cast<int>(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.note > 0; }));
    if (sounding > 1) {
        // A terminal has one sound: a second bell a moment later tells a tune from a beep.
        sleepMilliseconds(150);
        write("\a");
    }
}

void TerminalBackend::pause(const Console& console, int seconds) {
    present(console);
    auto until = Clock::now() + std::chrono::seconds(std::max(0, seconds));
    for (int left = millisecondsUntil(until); left > 0; left = millisecondsUntil(until)) {
        readInput(left);
        present(console);
    }
}

void TerminalBackend::modeChanged(const Console&) {
    if (showing_ != Showing::TooSmall) showing_ = Showing::Nothing;
}

PictureProtocol TerminalBackend::pictureProtocol() {
    if (!protocol_) {
        auto env =
            pictureProtocolFromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
        protocol_ = env ? *env : queryPictureSupport();
        g.kitty.store(*protocol_ == PictureProtocol::Kitty ? 1 : 0);
    }
    return *protocol_;
}

PictureProtocol TerminalBackend::queryPictureSupport() {
    write("\x1b[c");
    std::string bytes;
    auto until = Clock::now() + std::chrono::milliseconds(options_.replyWaitMs);
    PictureProtocol result = PictureProtocol::HalfBlocks;
    for (;;) {
        std::size_t start = 0;
        std::size_t length = 0;
        if (findDeviceAttributes(bytes, start, length)) {
            if (deviceAttributesOfferSixel(std::string_view(bytes).substr(start, length)))
                result = PictureProtocol::Sixel;
            bytes.erase(start, length);
            break;
        }
        int left = millisecondsUntil(until);
        if (left <= 0) break;
        pollfd p{options_.input, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0 || !(p.revents & POLLIN)) continue;
        char buffer[256];
        ssize_t n = ::read(options_.input, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    // Keys typed while waiting keep their place; an answer that comes later still decodes as
    // a reply, which the decoder drops.
    if (!bytes.empty()) {
        decoder_.feed(bytes);
        lastInput_ = Clock::now();
    }
    return result;
}

}  // namespace qelt

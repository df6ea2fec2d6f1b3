#include "platform/terminal_modes.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "platform/terminal.h"

namespace qelt {

namespace {

// Entering: alternate screen, no autowrap, cursor hidden until the first flush shows the
// model's, a cleared screen.
constexpr char ENTER_MODES[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Leaving: CAN ends any sequence a signal may have cut in half; then default colours,
// autowrap, the user's cursor shape, cursor shown, main screen back.
constexpr char LEAVE_MODES[] = "\x18\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
// xterm's meta mode: Alt sends ESC, and back to the terminal's default on leaving.
constexpr char META_ON[] = "\x1b[?1036h";
constexpr char META_OFF[] = "\x1b[?1036l";
// The mouse: button-event tracking (1002: presses, releases and drags; only presses and
// the wheel mean anything here) reported in the SGR form (1006), and off again, the plain
// tracking of 1000 included.
constexpr char MOUSE_ON[] = "\x1b[?1002h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// Removes every picture the kitty protocol placed on the screen (as clearGraphicsScreen
// does, but ready for a signal handler).
constexpr char KITTY_DELETE[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers use atomic<int>");

// The one terminal the program holds; signal handlers and atexit reach it through here.
struct Held {
    std::atomic<int> held{0};    // a TerminalBackend is open
    std::atomic<int> active{0};  // the terminal is in the program's modes
    std::atomic<int> kitty{0};   // pictures may have been placed with the kitty protocol
    std::atomic<int> mouse{0};   // the terminal reports the mouse while in the program's modes
    std::atomic<int> meta{0};    // xterm's meta mode is asked for while in the program's modes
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

void writeRawBytes(int fd, const char* p, std::size_t n) {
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
    writeRawBytes(fd, text, N - 1);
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
    if (g.meta.load()) writeConstant(g.output, META_ON);
    if (g.mouse.load()) writeConstant(g.output, MOUSE_ON);
    g.active.store(1);
}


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
        // The window may have changed size while the program was stopped, and a resize
        // then reaches only the program in front.
        resized = 1;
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

}  // namespace

bool writeShown(int fd, const char* p, std::size_t n) {
    StateSignalsHeld hold;
    if (!g.active.load()) return false;
    writeRawBytes(fd, p, n);
    return true;
}

void restoreTerminal() {
    if (!g.active.exchange(0)) return;
    int e = errno;
    writeConstant(g.output, "\x18");
    if (g.kitty.load()) writeConstant(g.output, KITTY_DELETE);
    if (g.mouse.load()) writeConstant(g.output, MOUSE_OFF);
    if (g.meta.load()) writeConstant(g.output, META_OFF);
    writeConstant(g.output, LEAVE_MODES);
    tcsetattr(g.input, TCSANOW, &g.saved);
    errno = e;
}

void takeTerminal(int input, int output, bool mouse, bool metaMode) {
    if (g.held.exchange(1)) throw std::logic_error("the terminal is already open");
    termios t{};
    int wake[2];
    if (tcgetattr(input, &t) != 0 || pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        g.held.store(0);
        throw std::runtime_error("qelt cannot set up the terminal");
    }
    StateSignalsHeld hold;
    g.input = input;
    g.output = output;
    g.saved = t;
    g.wakeRead = wake[0];
    g.wakeWrite = wake[1];
    g.kitty.store(0);
    g.mouse.store(mouse ? 1 : 0);
    g.meta.store(metaMode ? 1 : 0);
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
}

void giveTerminalBack() {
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

TerminalSignals takeTerminalSignals() {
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
    TerminalSignals signals;
    if (resized) {
        resized = 0;
        signals.resized = true;
    }
    if (redrawAll) {
        redrawAll = 0;
        signals.redrawAll = true;
    }
    return signals;
}

int terminalWakeDescriptor() { return g.wakeRead; }

void noteKittyPictures(bool placed) { g.kitty.store(placed ? 1 : 0); }

void endAsHangup() {
    setAction(SIGHUP, SIG_DFL, 0);
    raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

}  // namespace qelt

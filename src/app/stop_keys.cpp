#include "app/stop_keys.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace qelt {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

constexpr char ESC = 27;

}  // namespace

struct StopKeys::Saved {
    struct sigaction action {};
    bool terminal = false;
    termios modes{};
};

StopKeys::StopKeys() : saved_(new Saved) {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &saved_->action);
    // A program started with Ctrl-C ignored (nohup, a background job) keeps ignoring it.
    if (saved_->action.sa_handler == SIG_IGN) ::sigaction(SIGINT, &saved_->action, nullptr);
    // Keys one by one and unechoed, so that Esc comes without Enter; reads never wait.
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_->modes) == 0) {
        termios modes = saved_->modes;
        modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        modes.c_cc[VMIN] = 0;
        modes.c_cc[VTIME] = 0;
        saved_->terminal = ::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
    }
}

StopKeys::~StopKeys() {
    if (saved_->terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->modes);
    ::sigaction(SIGINT, &saved_->action, nullptr);
    delete saved_;
}

bool StopKeys::stopRequested() {
    if (interrupted) requested_ = true;
    if (!requested_ && saved_->terminal) {
        char keys[16];
        const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
        // Esc on its own: a cursor key sends it too, with more after it.
        if (n == 1 && keys[0] == ESC) requested_ = true;
    }
    return requested_;
}

void ProgressLine::show(const std::string& text) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    out_ << '\r' << text << "\x1b[K";
    out_.flush();
}

void ProgressLine::clear() {
    if (!shown_) return;
    shown_ = false;
    out_ << "\r\x1b[K";
    out_.flush();
}

}  // namespace qelt

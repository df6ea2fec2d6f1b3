// Stopping a long command-line job: while one of these lives, Ctrl-C (SIGINT) and, when
// standard input is a terminal, Esc ask the job to stop instead of ending the program. The
// terminal's modes and the signal's handler are put back as they were when it goes.
#pragma once

#include <chrono>
#include "app/output.h"
#include <string>

namespace qelt {

class StopKeys {
public:
    StopKeys();
    ~StopKeys();
    StopKeys(const StopKeys&) = delete;
    StopKeys& operator=(const StopKeys&) = delete;

    // Whether Ctrl-C or Esc has come (it stays so).
    bool stopRequested();

private:
    struct Saved;
    Saved* saved_;
    bool requested_ = false;
};

// A line of progress on a terminal, written over itself at most ten times a second; on
// anything else (a file, a pipe) nothing is written.
class ProgressLine {
public:
    ProgressLine(Output& out, bool terminal) : out_(out), terminal_(terminal) {}
    ~ProgressLine() { clear(); }
    void show(const std::string& text);
    void clear();

private:
    Output& out_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace qelt

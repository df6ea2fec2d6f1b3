// Messages of the command-line tools: one line each, on standard error (or a summary on
// standard output). File names, labels and the messages of libraries go into them as they
// come, and may hold any byte: the whole line is written with its control codes escaped
// (tables/outside_text.h), so that none of it acts on the terminal.
#pragma once

#include <string>

#include "app/output.h"
#include "tables/outside_text.h"

namespace qelt {

// Collects one line and writes it, escaped and ended, when it goes out of use:
//   say(err) << "qelt: " << file << ": cannot be read";
class Say {
public:
    explicit Say(Output& to) : to_(to) {}
    ~Say() {
        // One write: standard error writes each piece of its own.
        std::string line = escapeControls(text_.str());
        line += '\n';
        to_.write(line);
    }
    Say(const Say&) = delete;
    Say& operator=(const Say&) = delete;

    template <typename T>
    Say& operator<<(const T& value) {
        text_ << value;
        return *this;
    }

private:
    Output& to_;
    StringOutput text_;
};

inline Say say(Output& to) { return Say(to); }

}  // namespace qelt

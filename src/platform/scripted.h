// A backend for tests: keys come from a script, time and sound are only recorded. When
// the script runs out, the next key read throws ScriptEnded, which ends a screen's loop.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"

namespace qelt {

struct ScriptEnded {};

class ScriptedBackend : public ConsoleBackend {
public:
    ScriptedBackend() = default;
    // Each element is one key as readKey returns it.
    void push(const std::string& key) { keys_.push_back(key); }
    void push(const std::vector<std::string>& keys) {
        for (const auto& k : keys) keys_.push_back(k);
    }
    // Every character of `text` as one key.
    void type(const std::string& text) {
        for (char c : text) keys_.push_back(std::string(1, c));
    }
    std::size_t pending() const { return keys_.size(); }

    std::string pollKey(const Console&) override;
    std::string keyDuringWork(const Console& console) override {
        return keys_.empty() ? std::string() : pollKey(console);
    }
    void bell() override { ++beeps; }
    void notes(const std::vector<Note>& n) override {
        ++noteCalls;
        lastNotes = n;
    }
    void pause(const Console&, int seconds) override { pauses.push_back(seconds); }
    void modeChanged(const Console&) override { ++modeChanges; }
    bool picturesInCells() override { return cellPictures; }

    int beeps = 0;
    int noteCalls = 0;
    std::vector<Note> lastNotes;
    std::vector<int> pauses;
    int modeChanges = 0;
    bool cellPictures = false;  // as a terminal without pixel graphics
    // Keys read so far, and how many times "" was returned (see emptyPollsBeforeEnd).
    int keysRead = 0;
    // When > 0, the backend answers "" this many times in a row before throwing
    // ScriptEnded once the script is empty; lets a test see a polling loop go idle.
    int emptyPollsBeforeEnd = 0;

private:
    std::deque<std::string> keys_;
    int emptyPolls_ = 0;
};

}  // namespace qelt

/*
 * Turns a key into the text a person reads. Mouse events are worded first and return before the
 * modifiers are looked at; for other keys the held modifiers go in front, in the order Ctrl, Alt,
 * Shift, and the character or the table's name follows.
 */
#include "platform/keys.h"

#include <array>

namespace qelt {

namespace {

// The names of the named keys, in the order of KeyName from Enter to F12.
constexpr std::array<std::string_view, 26> NAMES = {
    "Enter", "Esc", "Backspace", "Tab", "Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Ins",
    "Del",   "F1",  "F2",        "F3",  "F4", "F5",   "F6",   "F7",    "F8",   "F9",   "F10",  "F11", "F12",
};
// Checks the count only: a name added or moved in KeyName needs the same place in NAMES.
static_assert(static_cast<int>(KeyName::F12) - static_cast<int>(KeyName::Enter) + 1 == NAMES.size());

}  // namespace

std::string describe(const Key& k) {
    if (k.empty()) return "no key";
    if (auto m = k.mouseEvent()) {
        const char* what = m->action == MouseAction::Click     ? "click"
                           : m->action == MouseAction::WheelUp ? "wheel up"
                                                               : "wheel down";
        return std::string(what) + " at " + std::to_string(m->row) + "," + std::to_string(m->column);
    }
    std::string out;
    if (k.has(Modifier::Ctrl)) out += "Ctrl-";
    if (k.has(Modifier::Alt)) out += "Alt-";
    if (k.has(Modifier::Shift)) out += "Shift-";
    if (k.name() == KeyName::Character) {
        // Unsigned, so that code 130 prints as 130 where a signed char would give -126.
        const auto c = static_cast<unsigned char>(k.character());
        if (c > 32 && c < 127) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += "Space";
        } else {
            out += "character " + std::to_string(c);
        }
        return out;
    }
    // Empty, mouse and character keys have returned by now, which leaves Enter to F12: Up is 6 and
    // Enter 2, so index 4.
    const auto at = static_cast<std::size_t>(k.name()) - static_cast<std::size_t>(KeyName::Enter);
    return out + std::string(NAMES[at]);
}

}  // namespace qelt

// The keys as readKey returns them: one character, or code 0 and the scan code.
#pragma once

#include <optional>
#include <string>

namespace qelt::key {

inline std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

inline const std::string ENTER = "\r";
inline const std::string ESC = "\x1b";
inline const std::string BACKSPACE = "\b";
inline const std::string ALT_A = extended(30);
inline const std::string ALT_X = extended(45);
inline const std::string ALT_N = extended(49);
inline const std::string F1 = extended(59);
inline const std::string F2 = extended(60);
inline const std::string F3 = extended(61);
inline const std::string F4 = extended(62);
inline const std::string F5 = extended(63);
inline const std::string F6 = extended(64);
inline const std::string F7 = extended(65);
inline const std::string F8 = extended(66);
inline const std::string F9 = extended(67);
inline const std::string F10 = extended(68);
inline const std::string HOME = extended(71);
inline const std::string UP = extended(72);
inline const std::string PGUP = extended(73);
inline const std::string LEFT = extended(75);
inline const std::string RIGHT = extended(77);
inline const std::string END = extended(79);
inline const std::string DOWN = extended(80);
inline const std::string PGDN = extended(81);
inline const std::string INS = extended(82);
inline const std::string DEL = extended(83);
inline const std::string ALT_F10 = extended(113);

// The scan code of an extended key, or -1 for an ordinary one.
inline int scanCode(const std::string& k) {
    return k.size() == 2 && k[0] == '\0' ? static_cast<unsigned char>(k[1]) : -1;
}
// A mouse event as readKey returns it: code 0, MOUSE_MARK, the action, the row and the
// column (1-255 each, counted from 1 as the screen is). Screens that do not look for it see
// a key of five characters and pass it by as they pass by any key they do not know.
inline constexpr char MOUSE_MARK = '\xff';
enum class MouseAction : unsigned char { Click = 1, WheelUp = 2, WheelDown = 3 };
struct MouseEvent {
    MouseAction action = MouseAction::Click;
    int row = 0;
    int column = 0;
    bool operator==(const MouseEvent&) const = default;
};
inline std::string mouse(MouseAction action, int row, int column) {
    auto cell = [](int v) { return static_cast<char>(v < 1 ? 1 : v > 255 ? 255 : v); };
    return std::string{'\0', MOUSE_MARK, static_cast<char>(action), cell(row), cell(column)};
}
// The mouse event that k is, or nullopt for a key.
inline std::optional<MouseEvent> mouseEvent(const std::string& k) {
    if (k.size() != 5 || k[0] != '\0' || k[1] != MOUSE_MARK) return std::nullopt;
    return MouseEvent{static_cast<MouseAction>(k[2]), static_cast<unsigned char>(k[3]),
                      static_cast<unsigned char>(k[4])};
}

// The wheel as the arrow keys (wheel up is Up, wheel down is Down), so that every page and
// list that scrolls with the arrows scrolls with the wheel; any other key as it is.
inline std::string wheelAsArrows(const std::string& k) {
    auto m = mouseEvent(k);
    if (!m || m->action == MouseAction::Click) return k;
    return extended(m->action == MouseAction::WheelUp ? 72 : 80);
}

// True when k is the letter `upper` in either case.
inline bool isLetter(const std::string& k, char upper) {
    return k.size() == 1 && (k[0] == upper || k[0] == upper + ('a' - 'A'));
}

}  // namespace qelt::key

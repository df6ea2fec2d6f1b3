// Keys. A key source (the terminal, a test's script) delivers each key in the PC's code:
// one character for an ordinary key, or code 0 and the scan code for an extended one (and
// mouse events in a code of their own, see keycode::mouse). The console turns that into a
// Key, and screens compare Keys by name: key::F4, key::UP, k.isLetter('Y'), never scan codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelt {

enum class MouseAction : std::uint8_t { Click = 1, WheelUp = 2, WheelDown = 3 };

// Where the mouse did what: row and column counted from 1 as the screen is (1-255 each).
struct MouseEvent {
    MouseAction action = MouseAction::Click;
    int row = 0;
    int column = 0;
    bool operator==(const MouseEvent&) const = default;
};

enum class KeyName : std::uint8_t {
    None,       // no key was waiting
    Character,  // an ordinary key: Key::character()
    Enter,
    Esc,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    PgUp,
    PgDn,
    Home,
    End,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    AltF10,
    Alt,    // Alt and a letter: Key::character() is the letter, in upper case
    Other,  // an extended key without a name here, kept by its scan code
    Mouse,  // a click or a turn of the wheel: Key::mouseEvent()
};

class Key {
public:
    constexpr Key() = default;
    constexpr explicit Key(KeyName name) : name_(name) {}
    static constexpr Key character(char c) { return Key(KeyName::Character, c); }
    static constexpr Key alt(char upperLetter) { return Key(KeyName::Alt, upperLetter); }
    static constexpr Key mouse(MouseAction action, int row, int column) {
        Key k(KeyName::Mouse, 0);
        k.mouse_ = {action, row < 1 ? 1 : row > 255 ? 255 : row, column < 1 ? 1 : column > 255 ? 255 : column};
        return k;
    }

    // The key for a key source's code: "" is no key, "\r" Enter, "\x1b" Esc, "\b" Backspace,
    // another single character that character, "\0" + scan code an extended key.
    static Key fromCode(std::string_view code);
    // The key source's code of the key (fromCode(k.code()) == k).
    std::string code() const;

    constexpr KeyName name() const { return name_; }
    constexpr bool empty() const { return name_ == KeyName::None; }
    // The character of an ordinary key or the letter of an Alt key; 0 for the others.
    constexpr char character() const { return character_; }
    constexpr bool isCharacter() const { return name_ == KeyName::Character; }
    // The mouse event this key is, or nullopt for a key of the keyboard.
    constexpr std::optional<MouseEvent> mouseEvent() const {
        if (name_ != KeyName::Mouse) return std::nullopt;
        return mouse_;
    }
    // True when the key is the letter `upper` in either case (command keys take both).
    constexpr bool isLetter(char upper) const {
        return name_ == KeyName::Character && (character_ == upper || character_ == upper + ('a' - 'A'));
    }

    friend constexpr bool operator==(const Key&, const Key&) = default;

private:
    constexpr Key(KeyName name, char c, std::uint8_t scan = 0) : name_(name), character_(c), scan_(scan) {}

    KeyName name_ = KeyName::None;
    char character_ = 0;
    std::uint8_t scan_ = 0;  // KeyName::Other only
    MouseEvent mouse_{};     // KeyName::Mouse only
};

namespace key {

inline constexpr Key NONE{};
inline constexpr Key ENTER{KeyName::Enter};
inline constexpr Key ESC{KeyName::Esc};
inline constexpr Key BACKSPACE{KeyName::Backspace};
inline constexpr Key UP{KeyName::Up};
inline constexpr Key DOWN{KeyName::Down};
inline constexpr Key LEFT{KeyName::Left};
inline constexpr Key RIGHT{KeyName::Right};
inline constexpr Key PGUP{KeyName::PgUp};
inline constexpr Key PGDN{KeyName::PgDn};
inline constexpr Key HOME{KeyName::Home};
inline constexpr Key END{KeyName::End};
inline constexpr Key INS{KeyName::Ins};
inline constexpr Key DEL{KeyName::Del};
inline constexpr Key F1{KeyName::F1};
inline constexpr Key F2{KeyName::F2};
inline constexpr Key F3{KeyName::F3};
inline constexpr Key F4{KeyName::F4};
inline constexpr Key F5{KeyName::F5};
inline constexpr Key F6{KeyName::F6};
inline constexpr Key F7{KeyName::F7};
inline constexpr Key F8{KeyName::F8};
inline constexpr Key F9{KeyName::F9};
inline constexpr Key F10{KeyName::F10};
inline constexpr Key F11{KeyName::F11};
inline constexpr Key F12{KeyName::F12};
inline constexpr Key ALT_F10{KeyName::AltF10};
inline constexpr Key ALT_A = Key::alt('A');
inline constexpr Key ALT_N = Key::alt('N');
inline constexpr Key ALT_X = Key::alt('X');

// A mouse event as a key, for scripts and screens: key::mouse(MouseAction::Click, 5, 12).
constexpr Key mouse(MouseAction action, int row, int column) { return Key::mouse(action, row, column); }
using qelt::MouseAction;
using qelt::MouseEvent;

}  // namespace key

// The key sources' code itself, for those that make it (the terminal's decoder) and their
// tests.
namespace keycode {

inline std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }
// The scan code of an extended key's code, or -1 for an ordinary one.
inline int scanCode(std::string_view k) {
    return k.size() == 2 && k[0] == '\0' ? static_cast<unsigned char>(k[1]) : -1;
}

inline const std::string ENTER = "\r";
inline const std::string ESC = "\x1b";
inline const std::string BACKSPACE = "\b";

// A mouse event: code 0, MOUSE_MARK, the action, the row and the column (1-255 each, counted
// from 1 as the screen is). A key source that knows no mouse never gives one.
inline constexpr char MOUSE_MARK = '\xff';
inline std::string mouse(MouseAction action, int row, int column) {
    auto cell = [](int v) { return static_cast<char>(v < 1 ? 1 : v > 255 ? 255 : v); };
    return std::string{'\0', MOUSE_MARK, static_cast<char>(action), cell(row), cell(column)};
}

}  // namespace keycode

}  // namespace qelt

// Keys. A key source (the terminal's decoder, a test's script) delivers each key as a Key:
// an ordinary character, or a named key (F4, Up, Enter ...), with the Shift, Ctrl and Alt
// held with it, or a mouse event. Screens compare Keys by name: key::F4, key::UP,
// k.isLetter('Y').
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
    Tab,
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
    Mouse,  // a click or a turn of the wheel: Key::mouseEvent()
};

// The keys held with a key.
enum class Modifier : std::uint8_t { Shift = 1, Ctrl = 2, Alt = 4 };

class Key {
public:
    constexpr Key() = default;
    constexpr explicit Key(KeyName name) : name_(name) {}
    // An ordinary key: a character of code page 437 (Shift is in it: 'A' or 'a').
    static constexpr Key character(char c) { return Key(KeyName::Character, c); }
    // Alt or Ctrl and a character, a letter in upper case ("Alt-X", "Ctrl-A"): as on the PC,
    // Shift makes no other key of them.
    static constexpr Key alt(char c) { return character(upper(c)).with(Modifier::Alt); }
    static constexpr Key ctrl(char c) { return character(upper(c)).with(Modifier::Ctrl); }
    static constexpr Key mouse(MouseAction action, int row, int column) {
        Key k(KeyName::Mouse, 0);
        k.mouse_ = {action, row < 1 ? 1 : row > 255 ? 255 : row, column < 1 ? 1 : column > 255 ? 255 : column};
        return k;
    }

    // The same key with `m` held too.
    constexpr Key with(Modifier m) const {
        Key k = *this;
        k.modifiers_ = static_cast<std::uint8_t>(k.modifiers_ | static_cast<std::uint8_t>(m));
        return k;
    }
    constexpr bool has(Modifier m) const { return (modifiers_ & static_cast<std::uint8_t>(m)) != 0; }

    constexpr KeyName name() const { return name_; }
    constexpr bool empty() const { return name_ == KeyName::None; }
    // The character of an ordinary key, also with Ctrl or Alt; 0 for the others.
    constexpr char character() const { return character_; }
    // An ordinary key typed as it is: a character without Ctrl or Alt.
    constexpr bool isCharacter() const {
        return name_ == KeyName::Character && !has(Modifier::Ctrl) && !has(Modifier::Alt);
    }
    // The mouse event this key is, or nullopt for a key of the keyboard.
    constexpr std::optional<MouseEvent> mouseEvent() const {
        if (name_ != KeyName::Mouse) return std::nullopt;
        return mouse_;
    }
    // True when the key is the letter `upper` in either case (command keys take both).
    constexpr bool isLetter(char upper) const {
        return isCharacter() && (character_ == upper || character_ == upper + ('a' - 'A'));
    }

    friend constexpr bool operator==(const Key&, const Key&) = default;

private:
    constexpr Key(KeyName name, char c) : name_(name), character_(c) {}
    static constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    KeyName name_ = KeyName::None;
    char character_ = 0;
    std::uint8_t modifiers_ = 0;  // Modifier bits
    MouseEvent mouse_{};          // KeyName::Mouse only
};

// The key as a person writes it: "a", "Enter", "Alt-F10", "Shift-Tab", "Ctrl-A", "click at
// 5,12"; a character that has no glyph of its own by its code ("character 130").
std::string describe(const Key& k);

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
inline constexpr Key TAB{KeyName::Tab};
inline constexpr Key ALT_F10 = F10.with(Modifier::Alt);
inline constexpr Key ALT_A = Key::alt('A');
inline constexpr Key ALT_N = Key::alt('N');
inline constexpr Key ALT_X = Key::alt('X');

// A mouse event as a key, for scripts and screens: key::mouse(MouseAction::Click, 5, 12).
constexpr Key mouse(MouseAction action, int row, int column) { return Key::mouse(action, row, column); }
using qelt::MouseAction;
using qelt::MouseEvent;

}  // namespace key

}  // namespace qelt

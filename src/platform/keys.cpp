/*
 * Translates between a key source's byte codes and Key values. Key::fromCode tells the forms apart
 * by length and leading zero byte, and Key::code builds the bytes again. Both read the same two
 * tables, so a changed row takes effect in both directions.
 */
#include "platform/keys.h"

namespace qelt {

namespace {

struct NamedScan {
    KeyName name;
    std::uint8_t scan;
};

// The PC's scan codes of the keys that have names.
constexpr NamedScan NAMED_SCANS[] = {
    {KeyName::F1, 59},    {KeyName::F2, 60},  {KeyName::F3, 61},      {KeyName::F4, 62},
    {KeyName::F5, 63},    {KeyName::F6, 64},  {KeyName::F7, 65},      {KeyName::F8, 66},
    {KeyName::F9, 67},    {KeyName::F10, 68}, {KeyName::F11, 133},    {KeyName::F12, 134},
    {KeyName::Home, 71},  {KeyName::Up, 72},  {KeyName::PgUp, 73},    {KeyName::Left, 75},
    {KeyName::Right, 77}, {KeyName::End, 79}, {KeyName::Down, 80},    {KeyName::PgDn, 81},
    {KeyName::Ins, 82},   {KeyName::Del, 83}, {KeyName::AltF10, 113},
};

// Alt and a letter: the scan code of the letter's key, row by row of the keyboard.
struct LetterRow {
    std::uint8_t firstScan;
    std::string_view letters;
};
constexpr LetterRow ALT_ROWS[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};

}  // namespace

Key Key::fromCode(std::string_view code) {
    if (code.size() == 1) {
        // These bytes must become named keys: equality compares the name too, so
        // Key::character('\r') would not equal key::ENTER.
        switch (code[0]) {
            case '\r':
                return key::ENTER;
            case '\x1b':
                return key::ESC;
            case '\b':
                return key::BACKSPACE;
            default:
                return character(code[0]);
        }
    }
    // The length separates a mouse code from the two-byte extended key with scan code 255, the
    // same byte as MOUSE_MARK.
    if (code.size() == 5 && code[0] == '\0' && code[1] == keycode::MOUSE_MARK) {
        const auto action = static_cast<MouseAction>(code[2]);
        if (action != MouseAction::Click && action != MouseAction::WheelUp && action != MouseAction::WheelDown)
            return {};
        // Without unsigned char a column of 200 could turn negative, and Key::mouse would clamp it
        // to 1.
        return mouse(action, static_cast<unsigned char>(code[3]), static_cast<unsigned char>(code[4]));
    }
    const int scan = keycode::scanCode(code);
    // Empty input, or longer input in no known form, gives -1 and ends as the empty key.
    if (scan < 0) return {};
    for (const NamedScan& n : NAMED_SCANS)
        if (n.scan == scan) return Key(n.name);
    // Scan 31 falls in the row starting at 30, so index 1 gives Alt and S; code() turns S back
    // into 30 + 1.
    for (const LetterRow& row : ALT_ROWS)
        if (scan >= row.firstScan && scan < row.firstScan + static_cast<int>(row.letters.size()))
            return alt(row.letters[static_cast<std::size_t>(scan - row.firstScan)]);
    return Key(KeyName::Other, 0, static_cast<std::uint8_t>(scan));
}

std::string Key::code() const {
    switch (name_) {
        case KeyName::None:
            return "";
        case KeyName::Character:
            return std::string(1, character_);
        case KeyName::Enter:
            return keycode::ENTER;
        case KeyName::Esc:
            return keycode::ESC;
        case KeyName::Backspace:
            return keycode::BACKSPACE;
        case KeyName::Other:
            return keycode::extended(scan_);
        case KeyName::Mouse:
            return keycode::mouse(mouse_.action, mouse_.row, mouse_.column);
        // A character in no row, such as a lower-case letter, has no scan code and gives "".
        case KeyName::Alt:
            for (const LetterRow& row : ALT_ROWS)
                if (auto at = row.letters.find(character_); at != std::string_view::npos)
                    return keycode::extended(row.firstScan + static_cast<int>(at));
            return "";
        default:
            for (const NamedScan& n : NAMED_SCANS)
                if (n.name == name_) return keycode::extended(n.scan);
            return "";
    }
}

}  // namespace qelt

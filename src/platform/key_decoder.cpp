#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/keys.h"
#include "tables/cp437.h"
#include "tables/utf8.h"

namespace qelt {

namespace {

constexpr unsigned char ESC = 0x1b;
// Longest control sequence or string taken as one; anything longer is junk and dropped.
constexpr std::size_t MAX_SEQUENCE = 64;
constexpr std::size_t MAX_STRING = 4096;

// The modifier bits of xterm's "1 + bits" parameter.
enum Bits { SHIFT = 1, ALT = 2, CTRL = 4 };

// What the PC makes of the keys with Shift, Ctrl and Alt: the function keys take all three,
// the cursor and editing keys Ctrl and Alt (with Shift they are the keys alone), Backspace,
// Enter, Tab and Esc Alt, Tab Shift too; of the characters, Ctrl takes the letters and Space,
// Alt the letters, the digits and these.
constexpr std::string_view ALT_CHARACTERS = "-=[];'`\\,./";
constexpr bool isFunctionKey(KeyName n) { return n >= KeyName::F1 && n <= KeyName::F12; }
constexpr bool isCursorKey(KeyName n) { return n >= KeyName::Up && n <= KeyName::Del; }
constexpr bool takesAlt(const Key& k) {
    switch (k.name()) {
        case KeyName::Character: {
            const char c = k.character();
            if (k.has(Modifier::Ctrl)) return false;
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   ALT_CHARACTERS.find(c) != std::string_view::npos;
        }
        case KeyName::Backspace:
        case KeyName::Enter:
        case KeyName::Tab:
        case KeyName::Esc:
            return true;
        default:
            return isFunctionKey(k.name()) || isCursorKey(k.name());
    }
}

// The function key n places after `first` (F1 + 4 is F5).
Key functionKey(KeyName first, int n) { return Key(static_cast<KeyName>(static_cast<int>(first) + n)); }

// An ASCII byte as a key.
Key asciiKey(unsigned char c) {
    switch (c) {
        case 127:
        case 8:
            return key::BACKSPACE;
        case 13:
        case 10:
            return key::ENTER;
        case 9:
            return key::TAB;
        case 27:
            return key::ESC;
        case 0:
            return Key::ctrl(' ');  // Ctrl-@ / Ctrl-Space
        default:
            break;
    }
    if (c < 32) return Key::ctrl(static_cast<char>(c + '@'));  // Ctrl-A ... Ctrl-_
    return Key::character(static_cast<char>(c));
}

// A Unicode character typed: ASCII as it is, others as their code page 437 code when it has
// one (é gives 130, as on a PC), else no key.
Key unicodeKey(char32_t cp) {
    if (cp < 0x80) return asciiKey(static_cast<unsigned char>(cp));
    for (int i = 128; i < 256; ++i)
        if (CP437_TO_UNICODE[static_cast<std::size_t>(i)] == cp) return Key::character(static_cast<char>(i));
    return {};
}

// Applies xterm's modifier bits to a key, as the PC would: Alt first, then Ctrl, then Shift.
Key withModifiers(const Key& k, int mods) {
    if (k.empty() || mods == 0) return k;
    if (mods & ALT) return altKey(k);
    const KeyName n = k.name();
    if (mods & CTRL) {
        if (isFunctionKey(n) || isCursorKey(n)) return k.with(Modifier::Ctrl);
        if (n != KeyName::Character) return k;
        const char c = k.character();
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Key::ctrl(c);
        if (c == ' ' || c == '@') return Key::ctrl(' ');
        return k;
    }
    if (isFunctionKey(n) || n == KeyName::Tab) return k.with(Modifier::Shift);
    if (n == KeyName::Character && k.character() >= 'a' && k.character() <= 'z')
        return Key::character(static_cast<char>(k.character() - 'a' + 'A'));
    return k;
}

// The modifier bits of an xterm modifier parameter (2 = Shift, 3 = Alt, 5 = Ctrl, ...);
// Meta counts as Alt.
int modifierBits(int parameter) {
    if (parameter < 2) return 0;
    int bits = parameter - 1;
    int mods = bits & (SHIFT | ALT | CTRL);
    if (bits & 8) mods |= ALT;
    return mods;
}

DecodedKey more() { return {0, {}}; }
DecodedKey took(std::size_t n, Key k = {}) { return {n, k}; }

struct Parameters {
    bool privateMarker = false;
    std::vector<int> values;  // -1 where a parameter is empty
    int at(std::size_t i, int fallback) const {
        return i < values.size() && values[i] >= 0 ? values[i] : fallback;
    }
};

Parameters parseParameters(std::string_view text) {
    Parameters p;
    if (!text.empty() && text[0] >= '<' && text[0] <= '?') {
        p.privateMarker = true;
        text.remove_prefix(1);
    }
    int value = -1;
    bool inSub = false;  // after ':' only the first sub-parameter counts
    for (char c : text) {
        if (c == ';') {
            p.values.push_back(value);
            value = -1;
            inSub = false;
        } else if (c == ':') {
            inSub = true;
        } else if (c >= '0' && c <= '9' && !inSub) {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 1'000'000) value = 1'000'000;
        }
    }
    p.values.push_back(value);
    return p;
}

// The key of "CSI n ~" (xterm, tmux, the Linux console and rxvt), with the Shift that rxvt
// folds into the number for F3-F10.
Key tildeKey(int n, int& extraMods) {
    extraMods = 0;
    switch (n) {
        case 1:
            return key::HOME;  // "Find" on a VT220 keyboard, Home for tmux and screen
        case 2:
            return key::INS;
        case 3:
            return key::DEL;
        case 4:
            return key::END;  // "Select"
        case 5:
            return key::PGUP;
        case 6:
            return key::PGDN;
        case 7:
            return key::HOME;  // rxvt
        case 8:
            return key::END;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(KeyName::F1, n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(KeyName::F6, n - 17);
        case 23:
            return key::F11;
        case 24:
            return key::F12;
        default:
            break;
    }
    // rxvt's shifted F3-F10.
    static constexpr std::array<int, 8> SHIFTED = {25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < SHIFTED.size(); ++i) {
        if (SHIFTED[i] == n) {
            extraMods = SHIFT;
            return functionKey(KeyName::F3, static_cast<int>(i));
        }
    }
    return {};
}

// The key named by the final byte of "CSI 1;m X" or "SS3 X" (none for other bytes).
Key letterKey(char final) {
    switch (final) {
        case 'A':
            return key::UP;
        case 'B':
            return key::DOWN;
        case 'C':
            return key::RIGHT;
        case 'D':
            return key::LEFT;
        case 'H':
            return key::HOME;
        case 'F':
            return key::END;
        case 'P':
            return key::F1;
        case 'Q':
            return key::F2;
        case 'R':
            return key::F3;
        case 'S':
            return key::F4;
        default:
            return {};
    }
}

// The key of a mouse report: button code `b` (xterm's: 0 the left button, 64 and 65 the
// wheel, 32 added for motion) at (row, column). Only a press of the left button and the
// wheel are events here; releases, motion and the other buttons mean nothing.
Key mouseKey(int b, bool press, int row, int column) {
    if (!press || (b & 32)) return {};
    if (b & 64) {
        if ((b & 3) == 0) return Key::mouse(MouseAction::WheelUp, row, column);
        if ((b & 3) == 1) return Key::mouse(MouseAction::WheelDown, row, column);
        return {};
    }
    if ((b & 3) == 0) return Key::mouse(MouseAction::Click, row, column);
    return {};
}

// ESC [ ... : a control sequence.
DecodedKey decodeCsi(std::string_view whole, bool final) {
    // A sequence longer than any key's is junk: its first MAX_SEQUENCE bytes are dropped,
    // whether they came at once or in pieces.
    const bool overlong = whole.size() > MAX_SEQUENCE;
    const std::string_view b = whole.substr(0, MAX_SEQUENCE);
    const std::size_t n = b.size();
    if (n < 3) return final ? took(n, altKey(Key::character('['))) : more();
    if (b[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (n < 4) return final ? took(n) : more();
        char c = b[3];
        return took(4, c >= 'A' && c <= 'E' ? functionKey(KeyName::F1, c - 'A') : Key{});
    }
    if (b[2] == 'M') {  // a mouse report without the SGR mode: ESC [ M, then three bytes + 32
        if (n < 6) return final ? took(n) : more();
        int button = static_cast<unsigned char>(b[3]) - 32;
        bool press = (button & 3) != 3 || (button & 64);
        return took(6, mouseKey(button, press, static_cast<unsigned char>(b[5]) - 32,
                                static_cast<unsigned char>(b[4]) - 32));
    }
    std::size_t i = 2;
    while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    const std::string_view paramText = b.substr(2, i - 2);
    Parameters params = parseParameters(paramText);
    bool intermediates = false;
    char finalByte = 0;
    while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) {
        if (b[i] == '$' && !intermediates && !params.privateMarker) {
            finalByte = '$';  // rxvt's Shift suffix
            break;
        }
        intermediates = true;
        ++i;
    }
    if (!finalByte) {
        if (i >= n) return (final || overlong) ? took(n) : more();
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x40 || c > 0x7E) return took(i);  // broken off: drop what came so far
        finalByte = static_cast<char>(c);
    }
    const std::size_t used = i + 1;
    if (!intermediates && paramText.size() > 1 && paramText[0] == '<' &&
        (finalByte == 'M' || finalByte == 'm')) {
        // SGR mouse report: ESC [ < button ; column ; row M (press) or m (release).
        return took(used, mouseKey(params.at(0, 0), finalByte == 'M', params.at(2, 0), params.at(1, 0)));
    }
    if (params.privateMarker || intermediates) return took(used);  // replies and reports

    switch (finalByte) {
        case '~':
        case '$':
        case '^':
        case '@': {
            int n0 = params.at(0, 0);
            if (finalByte == '~' && n0 == 27 && params.values.size() >= 3) {
                // xterm modifyOtherKeys: CSI 27 ; m ; code ~
                return took(used, withModifiers(unicodeKey(static_cast<char32_t>(params.at(2, 0))),
                                                modifierBits(params.at(1, 1))));
            }
            int extra = 0;
            Key k = tildeKey(n0, extra);
            int mods = extra;
            if (finalByte == '~') mods |= modifierBits(params.at(1, 1));
            if (finalByte == '$') mods |= SHIFT;
            if (finalByte == '^') mods |= CTRL;
            if (finalByte == '@') mods |= CTRL | SHIFT;
            return took(used, withModifiers(k, mods));
        }
        case 'Z':
            return took(used, key::TAB.with(Modifier::Shift));
        case 'a':
            return took(used, key::UP);  // rxvt Shift-arrows
        case 'b':
            return took(used, key::DOWN);
        case 'c':
            return took(used, key::RIGHT);
        case 'd':
            return took(used, key::LEFT);
        case 'u':  // CSI code ; m u
            return took(used, withModifiers(unicodeKey(static_cast<char32_t>(params.at(0, 0))),
                                            modifierBits(params.at(1, 1))));
        default: {
            Key k = letterKey(finalByte);
            int mods = params.values.size() >= 2 ? modifierBits(params.at(1, 1)) : 0;
            return took(used, withModifiers(k, mods));
        }
    }
}

// ESC O ... : a key in SS3 form (application cursor and keypad modes, xterm's F1-F4).
DecodedKey decodeSs3(std::string_view whole, bool final) {
    const bool overlong = whole.size() > MAX_SEQUENCE;
    const std::string_view b = whole.substr(0, MAX_SEQUENCE);
    const std::size_t n = b.size();
    std::size_t i = 2;
    while (i < n && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) ++i;
    if (i >= n) {
        if (overlong) return took(n);
        if (!final) return more();
        return took(n, n == 2 ? altKey(Key::character('O')) : Key{});
    }
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c < 0x40 || c > 0x7E) {
        // Not a sequence after all: Alt-O, then whatever follows.
        return i == 2 ? took(2, altKey(Key::character('O'))) : took(i);
    }
    Parameters params = parseParameters(b.substr(2, i - 2));
    // Old xterms put the modifier alone ("ESC O 2 P"), newer ones after "1;".
    int mods = modifierBits(params.values.size() >= 2 ? params.at(1, 1) : params.at(0, 1));
    const std::size_t used = i + 1;
    if (c == 'M') return took(used, key::ENTER);  // keypad Enter
    if (c == 'X') return took(used, Key::character('='));
    if (c >= 'j' && c <= 'y') return took(used, Key::character("*+,-./0123456789"[c - 'j']));
    if (c >= 'a' && c <= 'd') {  // rxvt Ctrl-arrows
        static constexpr std::array<Key, 4> ARROWS = {key::UP, key::DOWN, key::RIGHT, key::LEFT};
        return took(used, withModifiers(ARROWS[static_cast<std::size_t>(c - 'a')], CTRL));
    }
    return took(used, withModifiers(letterKey(static_cast<char>(c)), mods));
}

// ESC ] (OSC) and ESC _ (APC) strings, ended by BEL or ST: terminal replies, never keys.
DecodedKey decodeString(std::string_view whole, bool final) {
    const bool overlong = whole.size() > MAX_STRING;
    const std::string_view b = whole.substr(0, MAX_STRING);
    for (std::size_t i = 2; i < b.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c == 0x07 || c == 0x9C) return took(i + 1);
        if (c == ESC && i + 1 < b.size() && b[i + 1] == '\\') return took(i + 2);
    }
    if (overlong) return took(b.size());
    if (!final) return more();
    // Alt with ] or _ when nothing followed.
    return took(b.size(), b.size() == 2 ? altKey(Key::character(b[1])) : Key{});
}

bool isSequenceStart(char c) { return c == '[' || c == 'O'; }

DecodedKey decodeEscape(std::string_view b, bool final) {
    const std::size_t n = b.size();
    if (n == 1) return final ? took(1, key::ESC) : more();
    char c = b[1];
    if (c == '[') return decodeCsi(b, final);
    if (c == 'O') return decodeSs3(b, final);
    if (c == ']' || c == '_') return decodeString(b, final);
    if (c == static_cast<char>(ESC)) {
        // ESC ESC [ ...: Alt with a key sent as a sequence (rxvt); otherwise Esc pressed
        // twice.
        if (n == 2) return final ? took(1, key::ESC) : more();
        if (!isSequenceStart(b[2])) return took(1, key::ESC);
        DecodedKey inner = decodeEscape(b.substr(1), final);
        if (inner.consumed == 0) return more();
        return took(inner.consumed + 1, altKey(inner.key));
    }
    DecodedKey inner = decodeKey(b.substr(1), final);
    if (inner.consumed == 0) return more();
    return took(inner.consumed + 1, altKey(inner.key));
}

// A byte of 80h-FFh: UTF-8 text when it starts a well-formed character, else xterm's meta
// bit (Alt) on an ASCII key.
DecodedKey decodeHigh(std::string_view b, bool final) {
    const unsigned char c = static_cast<unsigned char>(b[0]);
    const std::size_t length = utf8Length(c);
    if (length > 1) {
        // The rest of a character may still be on its way.
        if (b.size() < length && !final && std::all_of(b.begin() + 1, b.end(), [](char t) {
                return (static_cast<unsigned char>(t) & 0xC0) == 0x80;
            }))
            return more();
        const Utf8Character u = utf8CharacterAt(b, 0);
        if (u.length != 0) return took(u.length, unicodeKey(u.code));
    }
    return took(1, altKey(asciiKey(c & 0x7F)));
}

}  // namespace

Key altKey(const Key& k) {
    if (!takesAlt(k)) return {};
    if (k.name() == KeyName::Character) return Key::alt(k.character());
    return Key(k.name()).with(Modifier::Alt);
}

DecodedKey decodeKey(std::string_view bytes, bool final) {
    if (bytes.empty()) return more();
    unsigned char c = static_cast<unsigned char>(bytes[0]);
    if (c == ESC) return decodeEscape(bytes, final);
    if (c >= 0x80) return decodeHigh(bytes, final);
    return took(1, asciiKey(c));
}

void KeyDecoder::feed(std::string_view bytes) {
    pending_.append(bytes);
    drain(false);
}

void KeyDecoder::expire() { drain(true); }

void KeyDecoder::drain(bool final) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        DecodedKey d = decodeKey(std::string_view(pending_).substr(pos), final);
        if (d.consumed == 0) break;
        pos += d.consumed;
        if (!d.key.empty()) keys_.push_back(d.key);
    }
    pending_.erase(0, pos);
}

Key KeyDecoder::next() {
    if (keys_.empty()) return {};
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::clear() {
    pending_.clear();
    keys_.clear();
}

}  // namespace qelt

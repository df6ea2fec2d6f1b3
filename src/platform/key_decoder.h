// Terminal input bytes to keys as readKey returns them, with Shift, Ctrl and Alt as the PC
// gives them (Alt before Ctrl before Shift; Shift-Up is Up).
//
// Understood: the sequences of xterm (normal and application cursor mode, SS3 and CSI forms,
// "CSI 1;m X" and "CSI n;m ~" modifiers, modifyOtherKeys and "CSI u" keys), tmux and screen,
// rxvt ("CSI 11~", "CSI 7~" Home, "$ ^ @" modifier finals), the Linux console ("CSI [ A" F1),
// Alt as an ESC prefix, Alt as the eighth bit (xterm's meta), and UTF-8 text. Sequences
// that mean nothing here (terminal replies such as the DA1 answer, focus events, strings) are
// swallowed whole; they never reach the program as keys.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace qelt {

struct DecodedKey {
    // Bytes taken from the front of the input; 0 when the input is the start of a
    // sequence that is not complete yet (more bytes are needed to tell).
    std::size_t consumed = 0;
    // The key, or none when the bytes taken mean no key.
    Key key;
};

// Decodes the key at the front of `bytes`. With `final` set no more bytes are coming (the
// short wait after an ESC is over): a lone ESC is the Esc key, a partial sequence is
// swallowed, and `consumed` is never 0 for non-empty input.
DecodedKey decodeKey(std::string_view bytes, bool final);

// The key with Alt held, as the PC gives it (none when the PC has no such key).
Key altKey(const Key& key);

// Keeps bytes between reads so that a sequence split across reads decodes as one key.
class KeyDecoder {
public:
    // Adds bytes read from the terminal and decodes every complete key in them.
    void feed(std::string_view bytes);
    // The wait for the rest of a sequence is over: whatever waits is decoded as it stands.
    void expire();
    // True while bytes wait for the rest of a sequence (or for the ESC wait to end).
    bool partial() const { return !pending_.empty(); }
    bool hasKey() const { return !keys_.empty(); }
    // The next decoded key, none when none is ready.
    Key next();
    // Drops every decoded key and waiting byte.
    void clear();

private:
    void drain(bool final);

    std::string pending_;
    std::deque<Key> keys_;
};

}  // namespace qelt

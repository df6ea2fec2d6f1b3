// UTF-8, read and written by one rule set everywhere in the program: the terminal's keys, file
// names, control files, console fonts and whatever text goes out.
//
// A character is well formed when its lead byte is 00h-7Fh, C2h-DFh (two bytes), E0h-EFh
// (three) or F0h-F4h (four), each byte after it is 80h-BFh, and it is neither an overlong
// form, a surrogate (D800h-DFFFh) nor above 10FFFFh. Anything else is not a character: each
// reader says what it does with such bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelt {

// The bytes a character takes by its lead byte (1-4), or 0 for a byte no character starts
// with (80h-C1h, F5h-FFh).
std::size_t utf8Length(unsigned char lead);

// A character read from text, and its length in bytes; length 0 when the bytes are not one.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};

// The well-formed character that starts at text[pos] (pos < text.size()), or length 0 when
// the bytes there are none (a stray byte, a sequence cut short, an overlong form, a surrogate,
// a code point past U+10FFFF).
Utf8Character utf8CharacterAt(std::string_view text, std::size_t pos);

// Whether the whole text is well-formed UTF-8.
bool isUtf8(std::string_view text);

// The UTF-8 encoding of one code point (below U+110000), appended or on its own.
void appendUtf8(std::string& out, char32_t codePoint);
std::string utf8Encode(char32_t codePoint);

}  // namespace qelt

// Text that comes from outside the program (file names, labels and descriptions read from
// files, the messages of a library) made safe for the place it is written to: one function
// per kind of output, so that every writer of that output uses the same rule.
#pragma once

#include <string>
#include <string_view>

namespace qelt {

// UTF-8 text for a terminal, or for one line of a text file that is read as UTF-8 (a comment
// of the assembler source): every control code (0-31, 127 and the C1 codes 80h-9Fh), every
// mark that turns the direction of the text (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), and every byte that does not belong to a whole UTF-8 character is written
// as an escape: "\x0A" for a byte, "\u202E" for a character. The rest stands as it is, so
// text without such codes comes back unchanged.
std::string escapeControls(std::string_view utf8);

// Code page 437 text for one line of the report: the control codes 0-31 and 127 written as
// "\x0A" escapes (in the report's file they would end the line or drive a terminal that
// shows it); every other code stands as it is.
std::string escapeCp437Controls(std::string_view cp437);

// Code page 437 text (a title) for a SkoolKit control file: as UTF-8, where every code has a
// visible glyph, so that no text starts a line of its own; and "#", which would start a
// SkoolKit macro (#FOR fails, #R32768 becomes a link), as "#CHR(35)", the macro of that
// character, so that SkoolKit shows the text as typed.
std::string controlFileText(std::string_view cp437);

// The marks that turn the direction of the text: U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069.
bool turnsTextDirection(char32_t c);

}  // namespace qelt
